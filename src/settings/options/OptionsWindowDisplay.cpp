// The "Window Display" page (window arrangement, program font, window
// colours) and the "Messages" page (arrivals, attachments, waste basket,
// read receipts).

#include "settings/ConfigDialog.h"

#include "widgets/ChooserFields.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGroupBox.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

// Builds two pages from stored options. Check boxes, colours and fonts go through helpers that
// take the option's key; the sound sample and the read-receipt choice don't, so their widgets are
// kept in members and applyMessagesPage writes them. A field that depends on a check box takes its
// first enabled state from it once that is loaded, and later clicks go to a slot. The pages must
// be built before applyMessagesPage runs.
void ConfigDialog::buildWindowDisplayPages()
{
    QBoxLayout *page = addPage(tr("Window Display"), 20);

    auto *windows = new kQGroupBox(tr("Window Display"));
    m_separateWindows = addCheckBox(
            windows, tr("Use &separate windows for group hierarchy, group viewers and messages"),
            Cfg::SeparateWindows);
    // Uses clicked rather than toggled: setChecked doesn't emit it, so code that changes this box
    // doesn't set off the slot.
    connect(m_separateWindows, &QCheckBox::clicked, this, &ConfigDialog::slotSeparateWindows);
    m_disableMessagePane = addCheckBox(windows, tr("Use a separate window for &messages only"),
                                       Cfg::DisableMessagePane);
    connect(m_disableMessagePane, &QCheckBox::clicked, this, &ConfigDialog::slotDisableMessagePane);
    addCheckBox(windows,
                tr("Automatically &close group and message windows when another is opened"),
                Cfg::AutoCloseWindows);
    addCheckBox(windows,
                tr("Close the message window when there are &no more unread messages in the "
                   "current group"),
                Cfg::CloseAtGroupEnd);
    m_overrideSystemFont = addCheckBox(windows, tr("&Use a custom font"), Cfg::OverrideSystemFont);
    connect(m_overrideSystemFont, &QCheckBox::clicked, this,
            &ConfigDialog::slotOverrideSystemFontClicked);
    m_appFont = fontField(Cfg::AppFont, windows);
    // The helper has loaded the check box by now, so the custom font starts out editable only when
    // it is in use.
    m_appFont->setEnabled(m_overrideSystemFont->isChecked());
    connect(m_appFont, &FontEdit::fontChanged, this, &ConfigDialog::slotMainWindowSettingsChanged);
    addRow(windows, {{buddyLabel(tr("&Font:"), m_appFont, windows), 0}, {m_appFont, 1}});
    page->addWidget(windows);

    auto *colours = new kQGroupBox(tr("Window Colours"));
    // Changes to each colour listed here go to one slot, the last argument.
    addColourGrid(colours,
                  {{QT_TR_NOOP("Group &hierarchy background:"), Cfg::GListColourBG},
                   {QT_TR_NOOP("Group &viewer background:"), Cfg::GViewColourBG},
                   {QT_TR_NOOP("&Send window foreground:"), Cfg::SendColourFG},
                   {QT_TR_NOOP("Send window &background:"), Cfg::SendColourBG},
                   {QT_TR_NOOP("&Grouping bar foreground:"), Cfg::GroupingColourFG},
                   {QT_TR_NOOP("G&rouping bar background:"), Cfg::GroupingColourBG},
                   {QT_TR_NOOP("&Text foreground:"), Cfg::WindowTextColour}},
                  &ConfigDialog::slotWindowColoursChanged);
    page->addWidget(colours);

    // The variable now names the second page, so both boxes of the first have to be added by this
    // point.
    page = addPage(tr("Messages"), 40);

    auto *arrivals = new kQGroupBox(tr("New Arrivals"));
    addCheckBox(arrivals, tr("&Flag messages if sender indicates them to be important"),
                Cfg::FlagImportantMessages);
    addCheckBox(arrivals, tr("Show &me new messages when they arrive"), Cfg::AnnounceNewArrivals);
    m_chimeNewMail
            = addCheckBox(arrivals, tr("&Play sounds when new messages arrive"), Cfg::ChimeNewMail);
    connect(m_chimeNewMail, &QCheckBox::clicked, this, &ConfigDialog::slotChimeNewMailClicked);
    // Made from the stored string with no option key given, which is why applyMessagesPage writes
    // it back itself.
    m_newMailSample = new SampleEdit(configString(Cfg::NewMailSample), arrivals);
    m_newMailSample->setEnabled(m_chimeNewMail->isChecked());
    addRow(arrivals,
           {{buddyLabel(tr("Default &sound:"), m_newMailSample, arrivals), 0},
            {m_newMailSample, 1}});
    page->addWidget(arrivals);

    auto *attachments = new kQGroupBox(tr("Attachments"));
    // The list only adds to what opens without a question: the attachment
    // opener refuses programs, scripts and desktop entries whatever it holds.
    addTextRow(attachments, tr("Safe attachment file e&xtensions:"), Cfg::SafeExtensions,
               configSafeExtensions());
    page->addWidget(attachments);

    auto *waste = new kQGroupBox(tr("Waste Basket"));
    addCheckBox(waste, tr("Mo&ve deleted messages to the waste basket"), Cfg::UseWasteBasket);
    addCheckBox(waste, tr("Use waste basket for deleted &news"), Cfg::UseWasteBasketForNews);
    addCheckBox(waste, tr("Mark &deleted messages as read and unflagged"), Cfg::MarkWasteAsRead);
    page->addWidget(waste);

    auto *receipts = new kQButtonGroupBox(true, tr("Read Receipts"));
    // The stored number is the index of the choice: 0 never, 1 ask, 2 always. Reordering the texts
    // would change what stored values mean.
    const int sendReceipts = configInt(Cfg::SendReadReceipts);
    const char *const choices[]
            = {QT_TR_NOOP("N&ever send read receipts if requested by other people"),
               QT_TR_NOOP("&Ask me whenever a read receipt is requested"),
               QT_TR_NOOP("Al&ways send read receipts when requested")};
    for (int i = 0; i < 3; ++i) {
        auto *choice = new QRadioButton(tr(choices[i]), receipts);
        // Any other stored value shows no choice and stays until one is made.
        choice->setChecked(sendReceipts == i);
        receipts->addButton(choice);
        // The id is made equal to the option's value, so checkedId can be stored as it is. Ids
        // that Qt hands out itself are negative, and applyMessagesPage would take those for no
        // choice.
        receipts->buttonGroup()->setId(choice, i);
    }
    m_readReceipts = receipts->buttonGroup();
    // Not added to the button group, so it can be set independently of the three exclusive
    // choices.
    auto *byDefault
            = new QCheckBox(tr("Always re&quest read receipts when I send a message"), receipts);
    bindButton(byDefault, Cfg::ReceiptsByDefault);
    // Positions 0 to 2 hold the radio buttons, so 3 puts the box right after them.
    receipts->contentLayout()->insertWidget(3, byDefault);
    page->addWidget(receipts);
}

// Takes the sample from its field and the receipts value from the group's checked id, relying on
// the ids set while building.
void ConfigDialog::applyMessagesPage()
{
    // Kept and written also while the sound is switched off.
    setConfigString(Cfg::NewMailSample, m_newMailSample->sample());
    // No choice (a stored value other than 0, 1 or 2) writes nothing.
    const int chosen = m_readReceipts->checkedId();
    // checkedId is -1 when no button is checked. A stored 5 checks none of the three, so it is
    // still 5 afterwards; picking the second button writes 1.
    if (chosen >= 0)
        setConfigInt(Cfg::SendReadReceipts, chosen);
}
