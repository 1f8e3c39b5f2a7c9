/*
 * Builds the options dialog and moves values between its controls and the configuration. The
 * helpers that create a control for an option load it from its Cfg key and append the pair to a
 * list by kind; applyControls walks these lists to write the values back, so a page builder needs
 * no saving code for such a control. The slots for edits adjust dependent controls or set change
 * flags, which notifyWindows turns into notices once the values are written.
 */
#include "settings/ConfigDialog.h"

#include "app/Config.h"
#include "app/ProductInfo.h"
#include "folders/GroupEdit.h"
#include "settings/options/ConfigMenu.h"
#include "settings/options/ConfigMenuItem.h"
#include "settings/options/ConfigNotices.h"
#include "store/Group.h"
#include "widgets/kQCheckableListWidgetItem.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQGroupBox.h"
#include "widgets/kQHBoxWidget.h"
#include "widgets/kQListWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// A plain pointer that does not clear itself: the dialog's destructor has to reset it through
// releaseOptionsDialog, or showOptionsDialog would use a deleted dialog.
ConfigDialog *s_optionsDialog = nullptr;
} // namespace

ConfigDialog::ConfigDialog(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_menu = new ConfigMenu(this);
    m_pages = new QStackedWidget(this);
    row->addWidget(m_menu, 0);
    row->addWidget(m_pages, 1);
    layout->addLayout(row, 1);
    // Connected before any page exists, so each later change of the current entry, including the
    // first selection below, also switches the page.
    connect(m_menu, &QTreeWidget::currentItemChanged, this, &ConfigDialog::slotMenuItemClicked);

    // The builders need m_menu and m_pages, which addPage fills. They must also run before the
    // list's width is taken from its size hint, since the titles are added here.
    buildMessageDisplayPage();
    buildWindowDisplayPages();
    buildMessageEditorPage();
    buildSendingPages();
    buildGroupsPage();
    buildCalendarPage();
    buildNetiquettePages();
    buildTransfersPages();

    // Every title whole, without a scroll bar.
    m_menu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_menu->setMinimumWidth(m_menu->sizeHint().width());
    if (m_menu->topLevelItemCount() > 0)
        m_menu->setCurrentItem(m_menu->topLevelItem(0));
    m_pages->setCurrentIndex(0);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_okButton = new QPushButton(tr("OK"), this);
    m_applyButton = new QPushButton(tr("Apply"), this);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_applyButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &ConfigDialog::slotOKButtonPressed);
    connect(m_applyButton, &QPushButton::clicked, this, &ConfigDialog::slotApplyButtonPressed);
    // Rejecting writes nothing, so edits made since the last Apply are lost with the dialog.
    connect(m_cancelButton, &QPushButton::clicked, this, &ConfigDialog::reject);

    setWindowTitle(tr("%1 Options").arg(productName()));
}

ConfigDialog::~ConfigDialog()
{
    releaseOptionsDialog(this);
}

DirectoryChooser &ConfigDialog::directoryChooser()
{
    // One chooser is shared by all dialogs and lives until the program ends. It is returned by
    // reference, so a replacement assigned through it stays in force for later dialogs.
    static DirectoryChooser chooser;
    return chooser;
}

// ---- page registration and controls ----

QBoxLayout *ConfigDialog::addPage(const QString &title, int order)
{
    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(page);
    // The entry carries its page, and slotMenuItemClicked gets it back through page(); list order
    // and stack order therefore need not agree.
    new ConfigMenuItem(m_menu, title, page, order);
    return layout;
}

QWidget *ConfigDialog::addRow(kQGroupBox *box, const QList<std::pair<QWidget *, int>> &widgets)
{
    auto *row = new kQHBoxWidget(box);
    for (const auto &[widget, stretch] : widgets) {
        // The helpers create their widgets with the group box as parent; here they move into the
        // row, which owns them from then on.
        widget->setParent(row);
        row->addWidget(widget, stretch);
    }
    box->addWidget(row);
    return row;
}

QLabel *ConfigDialog::buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // An ampersand shortcut in the label's text moves the focus to the buddy.
    label->setBuddy(buddy);
    return label;
}

QCheckBox *ConfigDialog::addCheckBox(kQGroupBox *box, const QString &text, Cfg::Key key)
{
    auto *check = new QCheckBox(text, box);
    // The option is loaded before the caller receives the box, so a slot the caller connects
    // afterwards does not take the initial state for an edit.
    bindButton(check, key);
    box->addWidget(check);
    return check;
}

void ConfigDialog::bindButton(QAbstractButton *button, Cfg::Key key)
{
    button->setChecked(configBool(key));
    m_buttons.append({button, key});
}

QSpinBox *ConfigDialog::spinBox(Cfg::Key key, int minimum, int maximum, int step, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    // The range has to come before the value. A new QSpinBox allows 0 to 99, so a stored 300 would
    // be cut to 99 even if maximum is 1000.
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    // Out of range values show clamped and are written so.
    spin->setValue(configInt(key));
    m_spinBoxes.append({spin, key});
    return spin;
}

QSpinBox *ConfigDialog::addSpinRow(kQGroupBox *box, const QString &label, Cfg::Key key, int minimum,
                                   int maximum, int step, const QString &unit, int spinStretch,
                                   int unitStretch)
{
    // The spin box is created before its label, although it stands to the right of it, because the
    // label needs it as its buddy.
    QSpinBox *spin = spinBox(key, minimum, maximum, step, box);
    addRow(box,
           {{buddyLabel(label, spin, box), 0},
            {spin, spinStretch},
            {new QLabel(unit, box), unitStretch}});
    return spin;
}

QLineEdit *ConfigDialog::textField(Cfg::Key key, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    // With the cursor at the start, a text longer than the field shows its beginning instead of
    // its end.
    field->setCursorPosition(0);
    m_textFields.append({field, key});
    return field;
}

QLineEdit *ConfigDialog::addTextRow(kQGroupBox *box, const QString &label, Cfg::Key key,
                                    const QString &text)
{
    QLineEdit *field = textField(key, text, box);
    addRow(box, {{buddyLabel(label, field, box), 0}, {field, 1}});
    return field;
}

ColourEdit *ConfigDialog::colourField(Cfg::Key key, QWidget *parent)
{
    auto *field = new ColourEdit(configInt(key), parent);
    m_colourFields.append({field, key});
    return field;
}

void ConfigDialog::addColourGrid(kQGroupBox *box, const QList<ColourRow> &colours,
                                 void (ConfigDialog::*slot)())
{
    // Four columns hold two pairs of label and field per row: five colours fill two rows and put
    // the last pair alone in a third.
    auto *grid = new kQGridWidget(4, box);
    for (const ColourRow &row : colours) {
        ColourEdit *field = colourField(row.key, grid);
        grid->addWidget(buddyLabel(tr(row.label), field, grid));
        grid->addWidget(field);
        // Connected after colourField has loaded the value, so only later changes set the flags
        // behind slot.
        connect(field, &ColourEdit::colourChanged, this, slot);
    }
    box->addWidget(grid);
}

FontEdit *ConfigDialog::fontField(Cfg::Key key, QWidget *parent)
{
    auto *field = new FontEdit(parent);
    QFont font;
    // An empty or unreadable text leaves the default font.
    const QString text = configString(key);
    // The result is ignored on purpose. Apply writes the font's full text, so an option that was
    // empty holds the default font's description afterwards.
    if (!text.isEmpty())
        (void)font.fromString(text);
    field->font = font;
    field->updateDisplay();
    m_fontFields.append({field, key});
    return field;
}

GroupEdit *ConfigDialog::groupField(Cfg::Key key, const QList<int> &types, QWidget *parent)
{
    auto *field = types.isEmpty() ? new GroupEdit(true, parent, false)
                                  : new GroupEdit(true, types, parent, false);
    field->setGroup(Group::byId(configInt(key)));
    field->updateDisplay();
    m_groupFields.append({field, key});
    return field;
}

kQListWidget *ConfigDialog::switchList(kQGroupBox *box)
{
    auto *list = new kQListWidget(box);
    // Entries stay in the order in which they are added.
    list->setSortingEnabled(false);
    list->setMinimumWidth(300);
    box->addWidget(list, 1);
    return list;
}

kQCheckableListWidgetItem *ConfigDialog::addSwitch(kQListWidget *list, const QString &text,
                                                   Cfg::Key key)
{
    auto *entry = new kQCheckableListWidgetItem(list, text);
    entry->setChecked(configBool(key));
    m_switches.append({entry, key});
    return entry;
}

void ConfigDialog::addBitList(kQGroupBox *box, Cfg::Key key, const QList<BitEntry> &entries)
{
    kQListWidget *list = switchList(box);
    const int value = configInt(key);
    for (const BitEntry &bit : entries) {
        auto *entry = new kQCheckableListWidgetItem(list, tr(bit.text));
        // The sense is inverted: a set bit unchecks its entry. With a stored value of 5 and
        // entries for bits 1, 2 and 4, only the entry for 2 is checked.
        entry->setChecked((value & bit.bit) == 0);
        m_bits.append({entry, key, bit.bit});
    }
}

// The title is compared with the text shown in the list, so it must be in the language of the
// interface; the first match wins.
QWidget *ConfigDialog::showPage(const QString &title)
{
    for (int i = 0; i < m_menu->topLevelItemCount(); ++i) {
        if (m_menu->topLevelItem(i)->text(0) == title) {
            // The change signal runs slotMenuItemClicked before this call returns, so the stack
            // already shows the new page on the next line.
            m_menu->setCurrentItem(m_menu->topLevelItem(i));
            return m_pages->currentWidget();
        }
    }
    return nullptr;
}

// ---- slots ----

void ConfigDialog::slotMenuItemClicked(QTreeWidgetItem *item)
{
    // The item is null when the list has no current entry. The cast then gives null too, and the
    // page on show stays.
    auto *entry = dynamic_cast<ConfigMenuItem *>(item);
    if (entry && entry->page())
        m_pages->setCurrentWidget(entry->page());
}

void ConfigDialog::slotOKButtonPressed()
{
    // Apply has to come first: accept closes the dialog, which is set to delete itself on closing.
    slotApplyButtonPressed();
    accept();
}

void ConfigDialog::slotWindowColoursChanged()
{
    m_groupListColoursChanged = true;
    m_groupViewerColoursChanged = true;
    m_sendWindowColoursChanged = true;
}

void ConfigDialog::slotDisplaySettingsChanged()
{
    m_displayChanged = true;
    // Send windows depend on these settings as well as on the window colours. Both slots set the
    // same flag, so changing both still sends one notice.
    m_sendWindowColoursChanged = true;
}

void ConfigDialog::slotMainWindowSettingsChanged()
{
    m_mainWindowChanged = true;
}

void ConfigDialog::slotSeparateWindows()
{
    // The two options exclude each other, but both may be off. If unchecking the other box runs
    // its slot, that slot finds its box off and leaves this one alone, so the exchange ends there.
    if (m_separateWindows->isChecked())
        m_disableMessagePane->setChecked(false);
    m_layoutChanged = true;
}

void ConfigDialog::slotDisableMessagePane()
{
    if (m_disableMessagePane->isChecked())
        m_separateWindows->setChecked(false);
    m_layoutChanged = true;
}

void ConfigDialog::slotOverrideSystemFontClicked()
{
    // The font field can be edited only while the override is on. Its value is still written by
    // Apply when disabled, because applyControls tests the enabled state for spin boxes alone.
    m_appFont->setEnabled(m_overrideSystemFont->isChecked());
    m_mainWindowChanged = true;
}

void ConfigDialog::slotOverridePrinterFontClicked()
{
    m_printerFont->setEnabled(m_overridePrinterFont->isChecked());
}

void ConfigDialog::slotFadeReadChanged()
{
    m_readFadeColour->setEnabled(m_fadeReadSpecific->isChecked());
    m_mainWindowChanged = true;
}

void ConfigDialog::slotAutoInboxClicked()
{
    m_autoOpenGroup->setEnabled(m_autoDisplayInbox->isChecked());
}

void ConfigDialog::slotChimeNewMailClicked()
{
    m_newMailSample->setEnabled(m_chimeNewMail->isChecked());
}

void ConfigDialog::slotAutoSaveClicked(bool on)
{
    m_autoSaveInterval->setEnabled(on);
}

// ---- Apply ----

void ConfigDialog::slotApplyButtonPressed()
{
    // The order matters: the bound controls are written first, then the page steps run, and the
    // windows are told only after that, so that they read the new values. Saving comes last and
    // takes in the results of all the steps before it.
    applyControls();
    applyMessagesPage();
    applyMessageEditor();
    applyCalendar();
    applySystemTray();
    applyDictionaryLanguage();
    notifyWindows();
    // What the user confirmed is on the disk now (force: past the pause
    // between timer saves), not at the next periodic save.
    (void)saveConfig(true);
}

// Copies each bound control into its option, changed or not. Spin boxes are tested with
// isEnabledTo(this), which disregards the state of the dialog itself: a disabled dialog does not
// turn its numbers into 0.
void ConfigDialog::applyControls()
{
    for (const auto &[button, key] : std::as_const(m_buttons))
        setConfigBool(key, button->isChecked());
    for (const auto &[entry, key] : std::as_const(m_switches))
        setConfigBool(key, entry->isChecked());
    // A spin box another control switched off stands for 0.
    for (const auto &[spin, key] : std::as_const(m_spinBoxes))
        setConfigInt(key, spin->isEnabledTo(this) ? spin->value() : 0);
    for (const auto &[field, key] : std::as_const(m_textFields))
        setConfigString(key, field->text());
    for (const auto &[field, key] : std::as_const(m_colourFields))
        setConfigInt(key, field->colour());
    for (const auto &[field, key] : std::as_const(m_fontFields))
        setConfigString(key, field->font.toString());
    for (const auto &[field, key] : std::as_const(m_groupFields)) {
        // A field without a group is stored as id 0.
        Group *group = field->group();
        setConfigInt(key, group ? group->id() : 0);
    }
    // Only the bits with an entry change: the others belong to questions
    // and warnings this dialog does not list, and stay as they are.
    QMap<Cfg::Key, std::pair<int, int>> bits; // key -> (mask, set)
    for (const BoundBit &bit : std::as_const(m_bits)) {
        // A new key starts with mask and set both 0, and entries sharing a key add up. With
        // entries for bits 1 and 4 and only the first unchecked, mask becomes 5 and set 1.
        auto &[mask, set] = bits[bit.key];
        mask |= bit.bit;
        if (!bit.entry->isChecked())
            set |= bit.bit;
    }
    // The option is read afresh, so unlisted bits changed since the page was built survive. With
    // mask 5 and set 1, a stored 12 keeps its 8, loses its 4 and gains 1, giving 9.
    for (auto it = bits.cbegin(); it != bits.cend(); ++it)
        setConfigInt(it.key(), (configInt(it.key()) & ~it->first) | it->second);
}

void ConfigDialog::notifyWindows()
{
    const ConfigNotices &notices = configNotices();
    // Each flag is cleared before its notice, so a second Apply (or one the
    // notice itself causes) repeats none of them.
    if (std::exchange(m_layoutChanged, false))
        sendConfigNotice(notices.rebuildMainWindow);
    // The notices are independent: when several flags are set, each one is sent, with the rebuild
    // of the main window first.
    if (std::exchange(m_mainWindowChanged, false))
        sendConfigNotice(notices.refreshMainWindowFonts);
    if (std::exchange(m_displayChanged, false))
        sendConfigNotice(notices.refreshMessageViewers);
    if (std::exchange(m_groupListColoursChanged, false))
        sendConfigNotice(notices.recolourGroupLists);
    if (std::exchange(m_groupViewerColoursChanged, false))
        sendConfigNotice(notices.recolourGroupViewers);
    if (std::exchange(m_sendWindowColoursChanged, false))
        sendConfigNotice(notices.refreshSendWindows);
}

// ---- the single dialog ----

void showOptionsDialog(QWidget *parent)
{
    // Closing the dialog destroys it and clears the pointer, so the next call builds a new one
    // that loads the current options.
    if (!s_optionsDialog)
        s_optionsDialog = new ConfigDialog(parent);
    s_optionsDialog->show();
}

ConfigDialog *optionsDialog()
{
    return s_optionsDialog;
}

void releaseOptionsDialog(ConfigDialog *dialog)
{
    if (s_optionsDialog == dialog)
        s_optionsDialog = nullptr;
}

QString configQuotePrefix()
{
    // Read from the configuration on each call, as in the functions below, so an applied change
    // shows at the next call.
    return configString(Cfg::QuotePrefix);
}

QString configAttributionText()
{
    return configString(Cfg::AttributionText);
}

QString configAttributionTextPersonal()
{
    return configString(Cfg::AttributionTextPersonal);
}

QString configSafeExtensions()
{
    return configString(Cfg::SafeExtensions);
}

QString configKeyServer()
{
    return configString(Cfg::KeyServer);
}

QString configDictionaryLanguage()
{
    return configString(Cfg::DictionaryLanguage);
}
