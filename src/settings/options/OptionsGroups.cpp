// The "Groups" page: which groups are listed and how, the group opened at
// start-up, how read messages look, and which group's settings new groups
// take over.

#include "settings/ConfigDialog.h"

#include "folders/GroupEdit.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQGroupBox.h"
#include "widgets/kQHBoxWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

// Builds the page from stored options and keeps the widgets needed later in members. The
// read-message buttons are the intricate part: two options are shown as three exclusive choices,
// so the checked button is settled first and the colour field's enabled state is taken from it
// afterwards. The start-up group field follows its check box in the same way. The inheritance
// fields are made in one loop from a table of labels and options.
void ConfigDialog::buildGroupsPage()
{
    QBoxLayout *page = addPage(tr("Groups"), 30);

    auto *display = new kQGroupBox(tr("Group Display"));
    addCheckBox(display, tr("Don't list groups containing only &read messages"),
                Cfg::HideReadGroups);
    addCheckBox(display, tr("List fla&gged messages before other messages"), Cfg::PromoteFlagged);
    addCheckBox(display, tr("E&xpand threads by default"), Cfg::ExpandThreadsByDefault);
    addCheckBox(display, tr("Don't &thread together messages with different subjects"),
                Cfg::SubjectNewThread);
    m_autoDisplayInbox = new QCheckBox(tr("&Automatically display Inbox on startup:"), display);
    bindButton(m_autoDisplayInbox, Cfg::AutoDisplayInbox);
    // setChecked doesn't emit clicked, so setting the box from code doesn't run the slot.
    connect(m_autoDisplayInbox, &QCheckBox::clicked, this, &ConfigDialog::slotAutoInboxClicked);
    m_autoOpenGroup = groupField(Cfg::AutoOpenGroup, {}, display);
    // Read after bindButton has loaded the option, so the field starts out usable only when the
    // box is checked.
    m_autoOpenGroup->setEnabled(m_autoDisplayInbox->isChecked());
    addRow(display, {{m_autoDisplayInbox, 0}, {m_autoOpenGroup, 1}});
    page->addWidget(display);

    auto *readColour = new kQButtonGroupBox(true, tr("Distinguishing Read and Unread Messages"));
    connect(readColour, qOverload<int>(&kQButtonGroupBox::buttonClicked), this,
            &ConfigDialog::slotFadeReadChanged);
    auto *same = new QRadioButton(tr("List read and &unread messages using the same colour"),
                                  readColour);
    auto *faded = new QRadioButton(tr("Use a &faded colour for read messages"), readColour);
    m_fadeReadSpecific
            = new QRadioButton(tr("Use a &specific colour for read messages"), readColour);
    // The specific colour wins over the faded one when both are set; the
    // buttons' own states are what Apply writes to the two options.
    m_buttons.append({faded, Cfg::FadeRead});
    // The button for the same colour isn't listed, as it has no option: while it is checked the
    // other two are unchecked, and both options are written as false.
    m_buttons.append({m_fadeReadSpecific, Cfg::FadeReadSpecific});
    // With both options set, only the specific button ends up checked, so Apply then clears
    // FadeRead.
    if (configBool(Cfg::FadeReadSpecific))
        m_fadeReadSpecific->setChecked(true);
    else if (configBool(Cfg::FadeRead))
        faded->setChecked(true);
    else
        same->setChecked(true);
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(same),
                                    static_cast<QAbstractButton *>(faded), m_fadeReadSpecific})
        readColour->addButton(button);
    auto *colourRow = new kQHBoxWidget(readColour);
    m_readFadeColour = colourField(Cfg::ReadFadeColour, colourRow);
    m_readFadeColour->setEnabled(m_fadeReadSpecific->isChecked());
    connect(m_readFadeColour, &ColourEdit::colourChanged, this,
            &ConfigDialog::slotWindowColoursChanged);
    colourRow->addWidget(
            buddyLabel(tr("&Colour to use for read messages:"), m_readFadeColour, colourRow));
    colourRow->addWidget(m_readFadeColour);
    // An empty label with stretch 1 takes the spare width and keeps the field next to its label.
    colourRow->addWidget(new QLabel(colourRow), 1);
    readColour->contentLayout()->addWidget(colourRow);
    page->addWidget(readColour);

    auto *inheritance = new kQGroupBox(tr("Group Default Option Inheritance"));
    auto *grid = new kQGridWidget(2, inheritance);
    // Inbox, mailbox, IMAP mailbox, folder, IMAP folder, mailing list,
    // newsgroup.
    const QList<int> types{1, 2, 80, 65, 81, 88, 97};
    // QT_TR_NOOP only marks the text for translation; tr(label) in the loop looks it up.
    const std::pair<const char *, Cfg::Key> rows[]
            = {{QT_TR_NOOP("&Mailboxes:"), Cfg::InheritMailbox},
               {QT_TR_NOOP("F&olders:"), Cfg::InheritFolder},
               {QT_TR_NOOP("Mailing &lists:"), Cfg::InheritList},
               {QT_TR_NOOP("&Newsgroups:"), Cfg::InheritNewsgroup}};
    for (const auto &[label, key] : rows) {
        // The field is made before its label, which needs it as buddy; the grid then takes them
        // label first, two to a row.
        GroupEdit *field = groupField(key, types, grid);
        grid->addWidget(buddyLabel(tr(label), field, grid));
        grid->addWidget(field);
    }
    inheritance->addWidget(grid);
    page->addWidget(inheritance);
}
