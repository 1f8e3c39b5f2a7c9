/*
 * Checks the option pages against the configuration: what each control shows for a stored value,
 * and what Apply writes. Tables describe a page as rows of key, control kind, control text and
 * values; shown() reads a control and change() sets it, both finding it by its visible text.
 * page() takes ordinary values through the file and back, oddValues() covers values a control
 * cannot represent, and bitPages() covers the two pages whose entries are bits of one integer. All
 * tests share the global configuration and the single options dialog, so values must be stored
 * before the dialog is opened.
 */
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "folders/GroupEdit.h"
#include "message/Charsets.h"
#include "settings/ConfigDialog.h"
#include "settings/options/ConfigMenu.h"
#include "settings/options/ConfigNotices.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/ChooserFields.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// How a control shows its option.
enum class Kind {
    Check, // a check box or radio button of its own option, by text
    Switch, // an entry of a list of switches, by text
    Spin, // a spin box, by its label
    Text, // a text field, by its label
    Colour, // a colour field, by its label (0xRRGGBB)
    Font, // a font field, by its label or "#n", the page's n-th
    Group, // a group chooser, by its label or "#n" (group id)
    RadioIndex, // the index of the checked button of a group, by the first's text
    Sample, // a sound field, by its label
};

// One option of a page: where its control is, the value the test stores
// before the dialog opens (none is the default) and the value the control
// is then changed to, both in the configuration file's text form.
struct OptionRow
{
    Cfg::Key key;
    Kind kind;
    QString control;
    // In the rows of oddValues() this is the text the control has to show, which may differ from
    // the value put in the configuration.
    QString stored;
    // Left empty in the rows of oddValues(), which reads the controls without changing them.
    QString changed;
};
using Rows = QList<OptionRow>;
// Options by key, in the file's text form.
using Values = QMap<int, QString>;

// Asks the option table for the type and uses the matching getter, so tests can compare options of
// any type as text. Booleans become "true" or "false", integers plain decimal digits; text leaves
// the switch and is returned as it is.
QString valueText(Cfg::Key key)
{
    switch (configOption(key).type) {
    case ConfigType::Boolean:
        return configBool(key) ? u"true"_s : u"false"_s;
    case ConfigType::Integer:
        return QString::number(configInt(key));
    case ConfigType::Text:
        break;
    }
    return configString(key);
}

// The inverse of valueText(). Just the exact word "true" sets a boolean, and text that is not a
// number sets an integer to 0, so a misspelt table value shows up as a failed comparison later,
// not here.
void setValueText(Cfg::Key key, const QString &value)
{
    switch (configOption(key).type) {
    case ConfigType::Boolean:
        setConfigBool(key, value == u"true"_s);
        return;
    case ConfigType::Integer:
        setConfigInt(key, value.toInt());
        return;
    case ConfigType::Text:
        setConfigString(key, value);
        return;
    }
}

// The configuration written to the file and read back, as at a start.
bool storeAndReload()
{
    resetConfigSaveClock();
    // A failed save ends the expression before loading, so the caller sees false. Reading the file
    // back replaces reliance on the values in memory: an option that is set but not written
    // properly fails the next comparison.
    return saveConfig(true) && loadConfig();
}

// The control a label names: its buddy, else the first T beside it.
template<typename T>
T *besideLabel(QWidget *page, const QString &text)
{
    // "#n" counts from 0 over the page's controls of type T in findChildren() order, so "#1" is
    // the second one. It serves controls that no label names. An index past the end gives null,
    // which the callers treat as a missing control.
    if (text.startsWith(u'#')) {
        const QList<T *> all = page->findChildren<T *>();
        const int index = text.mid(1).toInt();
        return index < all.size() ? all.at(index) : nullptr;
    }
    // The text must match completely, including the & that marks the shortcut. The first label
    // that matches decides the result: the search does not go on to a later label with the same
    // text.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() != text)
            continue;
        if (auto *buddy = qobject_cast<T *>(label->buddy()))
            return buddy;
        // A buddy that is a part of the control (a colour field's button).
        for (QWidget *w = label->buddy(); w; w = w->parentWidget()) {
            // Starts at the buddy and climbs through its parents until a T is found, so a label
            // tied to an inner button still leads to the whole field.
            if (auto *control = qobject_cast<T *>(w))
                return control;
        }
        // Without a usable buddy, direct children of the label's parent are considered. Fields
        // nested deeper are left out, since they could belong to another row.
        const QList<T *> beside
                = label->parentWidget()->findChildren<T *>(Qt::FindDirectChildrenOnly);
        return beside.isEmpty() ? nullptr : beside.first();
    }
    // A check box that heads a row.
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        // Reached when no label has the text. The autosave row relies on it: its text belongs to a
        // button, yet a lookup for QSpinBox with the same text must find the number next to it.
        if (button->text() == text) {
            const QList<T *> beside
                    = button->parentWidget()->findChildren<T *>(Qt::FindDirectChildrenOnly);
            return beside.isEmpty() ? nullptr : beside.first();
        }
    }
    return nullptr;
}

// The comparison includes the & of the shortcut, and tables depend on that: on the "Sending
// Messages" page "&MIME" and "&UUCode" are the mail buttons, while "M&IME" and "UU&Code" are the
// news ones. Changing a shortcut in the dialog therefore means changing the row here.
QAbstractButton *buttonNamed(QWidget *page, const QString &text)
{
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Searches all lists of the page and takes the first entry whose whole text matches. The entry
// carries its own check state, which shown() reads and change() sets.
QListWidgetItem *switchNamed(QWidget *page, const QString &text)
{
    for (QListWidget *list : page->findChildren<QListWidget *>()) {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        if (!found.isEmpty())
            return found.first();
    }
    return nullptr;
}

// What the control of the row shows, in the option's text form; a null
// string when the control is not there.
QString shown(QWidget *page, const OptionRow &row)
{
    // Each case looks its control up afresh and returns its value in the same text form as
    // valueText(). When the lookup gives null, the case breaks out to the shared return at the
    // end. A new Kind needs a case here and one in change().
    switch (row.kind) {
    case Kind::Check:
        if (QAbstractButton *button = buttonNamed(page, row.control))
            return button->isChecked() ? u"true"_s : u"false"_s;
        break;
    case Kind::Switch:
        if (QListWidgetItem *entry = switchNamed(page, row.control))
            return entry->checkState() == Qt::Checked ? u"true"_s : u"false"_s;
        break;
    case Kind::Spin:
        if (auto *spin = besideLabel<QSpinBox>(page, row.control))
            return QString::number(spin->value());
        break;
    case Kind::Text:
        if (auto *field = besideLabel<QLineEdit>(page, row.control))
            return field->text();
        break;
    case Kind::Colour:
        // Colours compare as decimal numbers, the form rgb() produces for the tables.
        if (auto *field = besideLabel<ColourEdit>(page, row.control))
            return QString::number(field->colour());
        break;
    case Kind::Font:
        if (auto *field = besideLabel<FontEdit>(page, row.control))
            return field->font.toString();
        break;
    case Kind::Group:
        // A chooser with no group reads as 0, the id the configuration uses for "none" in these
        // rows.
        if (auto *field = besideLabel<GroupEdit>(page, row.control))
            return QString::number(field->group() ? field->group()->id() : 0);
        break;
    case Kind::RadioIndex:
        // The row names the first button just to reach its group. checkedId() is -1 when no button
        // is checked, which is what the row for an unknown receipt setting expects.
        if (QAbstractButton *first = buttonNamed(page, row.control))
            return QString::number(first->group()->checkedId());
        break;
    case Kind::Sample:
        if (auto *field = besideLabel<SampleEdit>(page, row.control))
            return field->sample();
        break;
    }
    return QString();
}

// The counterpart of shown(): sets the control to row.changed without applying it. False means the
// control was not found, not that the value was refused, so a control that limits its input is
// noticed when the applied option is compared.
bool change(QWidget *page, const OptionRow &row)
{
    const QString &value = row.changed;
    switch (row.kind) {
    case Kind::Check:
        if (QAbstractButton *button = buttonNamed(page, row.control)) {
            // Qt ignores an attempt to uncheck the checked button of an exclusive group. Such a
            // button goes off when another one of its group is checked, so a table that unchecks
            // one must also check another.
            button->setChecked(value == u"true"_s);
            return true;
        }
        break;
    case Kind::Switch:
        if (QListWidgetItem *entry = switchNamed(page, row.control)) {
            entry->setCheckState(value == u"true"_s ? Qt::Checked : Qt::Unchecked);
            return true;
        }
        break;
    case Kind::Spin:
        if (auto *spin = besideLabel<QSpinBox>(page, row.control)) {
            spin->setValue(value.toInt());
            return true;
        }
        break;
    case Kind::Text:
        if (auto *field = besideLabel<QLineEdit>(page, row.control)) {
            field->setText(value);
            return true;
        }
        break;
    case Kind::Colour:
        if (auto *field = besideLabel<ColourEdit>(page, row.control)) {
            field->setColour(value.toInt());
            return true;
        }
        break;
    case Kind::Font:
        if (auto *field = besideLabel<FontEdit>(page, row.control)) {
            QFont font;
            font.fromString(value);
            // The font is a plain member, so assigning it does not refresh the field;
            // updateDisplay() has to follow. shown() reads the member, not the displayed text.
            field->font = font;
            field->updateDisplay();
            return true;
        }
        break;
    case Kind::Group:
        if (auto *field = besideLabel<GroupEdit>(page, row.control)) {
            // The id is looked up in the store, so rows use ids of groups that exist there. The
            // mailbox row passes 0 and expects 0 to be written, that is, no group.
            field->setGroup(Group::byId(value.toInt()));
            return true;
        }
        break;
    case Kind::RadioIndex:
        if (QAbstractButton *first = buttonNamed(page, row.control)) {
            // The value must be the id of a button in the group, as the result is used without a
            // null test.
            first->group()->button(value.toInt())->setChecked(true);
            return true;
        }
        break;
    case Kind::Sample:
        if (auto *field = besideLabel<SampleEdit>(page, row.control)) {
            field->setSample(value);
            return true;
        }
        break;
    }
    return false;
}

// Builds the text through QFont itself, so it has the same form as the toString() that shown()
// returns. A font text typed by hand could differ in fields the test does not care about.
QString font(const QString &family, int size, QFont::Weight weight = QFont::Normal,
             bool italic = false)
{
    QFont font(family, size, weight, italic);
    return font.toString();
}

// Lets the tables write colours in hex although the comparison is in decimal: 0x102030 becomes
// "1056816".
QString rgb(int value)
{
    return QString::number(value);
}

// A missing group gives -1, not 0. With 0 the row would match an empty chooser and pass without
// testing a group.
int id(Group *group)
{
    return group ? group->id() : -1;
}

// Brings up the page and reads its first list, one character per entry from top to bottom: 1 for
// checked, 0 for unchecked. Position in the string is thus position in the list, and since a
// checked entry means a clear bit, a 0 stands for a bit that is set.
QString bits(ConfigDialog *dialog, const QString &page)
{
    QStringList states;
    QWidget *shownPage = dialog->showPage(page);
    auto *list = shownPage->findChild<QListWidget *>();
    for (int i = 0; i < list->count(); ++i)
        states << (list->item(i)->checkState() == Qt::Checked ? u"1"_s : u"0"_s);
    return states.join(QString());
}

} // namespace

// Both types are fetched from test data columns, which keep their values as QVariants and need
// them declared. As template specialisations these lines have to stay outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Values)

class TestOptionsPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The store comes first: the tables ask it for the inbox, outbox, sent and drafts groups,
        // whose ids become option values.
        QVERIFY(startFreshStore());
        QVERIFY(loadConfig());
        // The window notices are the dialog test's; here they do nothing.
        configNotices() = ConfigNotices{};
        // This notice returns a value, so after the reset it gets a body again: it answers true
        // and does nothing else.
        configNotices().showTrayIcons = [](bool) { return true; };
    }

    // Runs before every data row, so options a row does not mention stand at their defaults and
    // nothing written by an earlier row remains.
    void init() { resetConfigDefaults(); }

    // Runs even after a failed check has left the test early, so the next row starts with a new
    // dialog that reads the configuration again.
    void cleanup() { delete optionsDialog(); }

    // Every option of a page: the stored value shows, Apply writes it back
    // unchanged (and the file read back holds it), and each control changed
    // and applied writes its new value.
    void page_data()
    {
        // One data row per page, holding the page title and its option rows. Stored and changed
        // values usually differ for an option, so that an Apply which writes nothing fails in the
        // second half of page(). Where several colours share a page, their values differ from each
        // other, so two fields connected to each other's options are noticed.
        QTest::addColumn<QString>("title");
        QTest::addColumn<Rows>("rows");
        // Three fonts that differ in family, size, weight or slant. Pages with several font fields
        // give them different ones, which shows a mix-up between fields as well as a lost
        // attribute.
        const QString sans = font(u"Sans Serif"_s, 13, QFont::Bold);
        const QString mono = font(u"Monospace"_s, 9, QFont::Normal, true);
        const QString serif = font(u"Serif"_s, 15);

        // The printer font is found as "#1", the page's second font field; adding a font field
        // before it shifts that number. The other fonts are found through their labels. The colour
        // rows step through the text, link, signature and four quoting levels, each with its own
        // value.
        QTest::newRow("Message Display")
                << u"Message Display"_s
                << Rows{{Cfg::ReadFont, Kind::Font, u"&Default font:"_s, sans, mono},
                        {Cfg::DisplayPlainText, Kind::Check,
                         u"Don't display &rich text (HTML) if plain text available"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::DisableImageDisplay, Kind::Check,
                         u"Don't display any &images in messages"_s, u"true"_s, u"false"_s},
                        {Cfg::DisableImageFetches, Kind::Check,
                         u"Don't display images that need &fetching"_s, u"true"_s, u"false"_s},
                        {Cfg::ReadWrapText, Kind::Check, u"Automatically &word wrap plain text"_s,
                         u"false"_s, u"true"_s},
                        {Cfg::ReadUseColouring, Kind::Check,
                         u"Enable &colouring when displaying messages"_s, u"false"_s, u"true"_s},
                        {Cfg::ReadColourFG, Kind::Colour, u"&Text colour:"_s, rgb(0x102030),
                         rgb(0x0a0b0c)},
                        {Cfg::ReadColourBG, Kind::Colour, u"&Background colour:"_s, rgb(0xf0e0d0),
                         rgb(0xffffff)},
                        {Cfg::ReadColourURL, Kind::Colour, u"&URL colour:"_s, rgb(0x123456),
                         rgb(0x654321)},
                        {Cfg::ReadColourSig, Kind::Colour, u"&Signature colour:"_s, rgb(0x111111),
                         rgb(0x222222)},
                        {Cfg::ReadColourQ1, Kind::Colour, u"First level &quoting:"_s, rgb(0x010203),
                         rgb(0x030201)},
                        {Cfg::ReadColourQ2, Kind::Colour, u"S&econd level quoting:"_s,
                         rgb(0x040506), rgb(0x060504)},
                        {Cfg::ReadColourQ3, Kind::Colour, u"T&hird level quoting:"_s, rgb(0x070809),
                         rgb(0x090807)},
                        {Cfg::ReadColourQ4, Kind::Colour, u"F&ourth level quoting:"_s,
                         rgb(0x0a0b0c), rgb(0x0c0b0a)},
                        {Cfg::OverridePrinterFont, Kind::Check,
                         u"Use &alternative font when printing:"_s, u"true"_s, u"false"_s},
                        {Cfg::PrinterFont, Kind::Font, u"#1"_s, serif, sans},
                        {Cfg::PrinterHeaderFont, Kind::Font, u"Message header fo&nt:"_s, mono,
                         serif},
                        {Cfg::PrintUseColouring, Kind::Check, u"Enable co&louring when printing"_s,
                         u"true"_s, u"false"_s}};

        // The two background colours 0xeeeeee and 0xeeeeef differ by one unit. That is enough to
        // tell the fields apart, and it also shows that the colour passes through field and file
        // without rounding.
        QTest::newRow("Window Display")
                << u"Window Display"_s
                << Rows{{Cfg::SeparateWindows, Kind::Check,
                         u"Use &separate windows for group hierarchy, group viewers and messages"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::DisableMessagePane, Kind::Check,
                         u"Use a separate window for &messages only"_s, u"false"_s, u"true"_s},
                        {Cfg::AutoCloseWindows, Kind::Check,
                         u"Automatically &close group and message windows when another is opened"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::CloseAtGroupEnd, Kind::Check,
                         u"Close the message window when there are &no more unread messages in the current group"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::OverrideSystemFont, Kind::Check, u"&Use a custom font"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::AppFont, Kind::Font, u"&Font:"_s, sans, serif},
                        {Cfg::GListColourBG, Kind::Colour, u"Group &hierarchy background:"_s,
                         rgb(0xeeeeee), rgb(0xdddddd)},
                        {Cfg::GViewColourBG, Kind::Colour, u"Group &viewer background:"_s,
                         rgb(0xeeeeef), rgb(0xddddde)},
                        {Cfg::SendColourFG, Kind::Colour, u"&Send window foreground:"_s,
                         rgb(0x200000), rgb(0x300000)},
                        {Cfg::SendColourBG, Kind::Colour, u"Send window &background:"_s,
                         rgb(0xfffff0), rgb(0xfffff1)},
                        {Cfg::GroupingColourFG, Kind::Colour, u"&Grouping bar foreground:"_s,
                         rgb(0x000020), rgb(0x000030)},
                        {Cfg::GroupingColourBG, Kind::Colour, u"G&rouping bar background:"_s,
                         rgb(0xc0c0c0), rgb(0xb0b0b0)},
                        {Cfg::WindowTextColour, Kind::Colour, u"&Text foreground:"_s, rgb(0x002000),
                         rgb(0x003000)}};

        // The list of extensions is stored with a blank at its end, which has to survive the file,
        // the field and Apply. The receipt setting is an index into a button group: 2 must show as
        // the button with id 2, and is then changed to 0.
        QTest::newRow("Messages")
                << u"Messages"_s
                << Rows{{Cfg::FlagImportantMessages, Kind::Check,
                         u"&Flag messages if sender indicates them to be important"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::AnnounceNewArrivals, Kind::Check,
                         u"Show &me new messages when they arrive"_s, u"false"_s, u"true"_s},
                        {Cfg::ChimeNewMail, Kind::Check, u"&Play sounds when new messages arrive"_s,
                         u"false"_s, u"true"_s},
                        {Cfg::NewMailSample, Kind::Sample, u"Default &sound:"_s,
                         u"/usr/share/ding.wav"_s, u"/usr/share/dong.wav"_s},
                        {Cfg::SafeExtensions, Kind::Text, u"Safe attachment file e&xtensions:"_s,
                         u".txt, .png "_s, u".pdf"_s},
                        {Cfg::UseWasteBasket, Kind::Check,
                         u"Mo&ve deleted messages to the waste basket"_s, u"false"_s, u"true"_s},
                        {Cfg::UseWasteBasketForNews, Kind::Check,
                         u"Use waste basket for deleted &news"_s, u"true"_s, u"false"_s},
                        {Cfg::MarkWasteAsRead, Kind::Check,
                         u"Mark &deleted messages as read and unflagged"_s, u"false"_s, u"true"_s},
                        {Cfg::SendReadReceipts, Kind::RadioIndex,
                         u"N&ever send read receipts if requested by other people"_s, u"2"_s,
                         u"0"_s},
                        {Cfg::ReceiptsByDefault, Kind::Check,
                         u"Always re&quest read receipts when I send a message"_s, u"true"_s,
                         u"false"_s}};

        // The ids are asked of the store instead of being written as numbers, since the store
        // assigns them. The four groups are spread over the chooser rows so that neighbouring
        // choosers hold different ones.
        Group *inbox = Group::inbox();
        Group *outbox = Group::outbox();
        Group *sent = Group::sentMail();
        Group *drafts = Group::drafts();
        // "#0" is the page's first group chooser. The faded and the specific colour for read
        // messages exclude each other, as a row of oddValues() shows, so checking the first
        // already clears the second; the row that unchecks the second then finds it done.
        QTest::newRow("Groups")
                << u"Groups"_s
                << Rows{{Cfg::HideReadGroups, Kind::Check,
                         u"Don't list groups containing only &read messages"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::PromoteFlagged, Kind::Check,
                         u"List fla&gged messages before other messages"_s, u"false"_s, u"true"_s},
                        {Cfg::ExpandThreadsByDefault, Kind::Check, u"E&xpand threads by default"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::SubjectNewThread, Kind::Check,
                         u"Don't &thread together messages with different subjects"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::AutoDisplayInbox, Kind::Check,
                         u"&Automatically display Inbox on startup:"_s, u"false"_s, u"true"_s},
                        {Cfg::AutoOpenGroup, Kind::Group, u"#0"_s, QString::number(id(sent)),
                         QString::number(id(drafts))},
                        {Cfg::FadeRead, Kind::Check, u"Use a &faded colour for read messages"_s,
                         u"false"_s, u"true"_s},
                        {Cfg::FadeReadSpecific, Kind::Check,
                         u"Use a &specific colour for read messages"_s, u"true"_s, u"false"_s},
                        {Cfg::ReadFadeColour, Kind::Colour, u"&Colour to use for read messages:"_s,
                         rgb(0x808081), rgb(0x707071)},
                        {Cfg::InheritMailbox, Kind::Group, u"&Mailboxes:"_s,
                         QString::number(id(inbox)), u"0"_s},
                        {Cfg::InheritFolder, Kind::Group, u"F&olders:"_s,
                         QString::number(id(outbox)), QString::number(id(sent))},
                        {Cfg::InheritList, Kind::Group, u"Mailing &lists:"_s,
                         QString::number(id(sent)), QString::number(id(inbox))},
                        {Cfg::InheritNewsgroup, Kind::Group, u"&Newsgroups:"_s,
                         QString::number(id(drafts)), QString::number(id(outbox))}};

        // The wrap width goes to 10000, the highest value its box accepts, as oddValues() shows by
        // storing 20000. The quote prefixes end in a blank and " x " has one at both ends:
        // trimming anywhere on the way to the file would fail these rows.
        QTest::newRow("Message Editor")
                << u"Message Editor"_s
                << Rows{{Cfg::SendFont, Kind::Font, u"Default &font:"_s, mono, sans},
                        {Cfg::SendRichTextMail, Kind::Check,
                         u"Use rich text (HTML) for sending &mail"_s, u"true"_s, u"false"_s},
                        {Cfg::SendRichTextNews, Kind::Check,
                         u"Use rich text (HTML) for sending &news"_s, u"true"_s, u"false"_s},
                        {Cfg::SendWrapText, Kind::Check, u"Automatically &word wrap text"_s,
                         u"false"_s, u"true"_s},
                        {Cfg::SendWrapWidth, Kind::Spin, u"Wrap text &at:"_s, u"72"_s, u"10000"_s},
                        {Cfg::QuoteText, Kind::Check,
                         u"&Enable quoting of original message in replies"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::QuoteSigs, Kind::Check, u"&Quote signatures"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::AutoWrapCompose, Kind::Check, u"W&rap quoted text"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::SpellCheckQuotedText, Kind::Check, u"Spell chec&k quoted text"_s,
                         u"false"_s, u"true"_s},
                        {Cfg::QuotePrefix, Kind::Text, u"Prefi&x each quoted line with:"_s, u"| "_s,
                         u">> "_s},
                        {Cfg::AttributionTextPersonal, Kind::Text,
                         u"Precede personal replies with a&ttribution:"_s, u"On %d you wrote:"_s,
                         u" x "_s},
                        {Cfg::AttributionText, Kind::Text,
                         u"Precede group replies with attri&bution:"_s, u"%f schrieb:"_s,
                         QString()},
                        {Cfg::SendAutoSaveInterval, Kind::Spin,
                         u"Automatically save a &draft of edited messages every:"_s, u"300"_s,
                         u"45"_s}};

        // The encoding buttons form two exclusive groups. For mail, UUCode starts checked;
        // unchecking it has no effect by itself, and checking MIME in the next row clears it. For
        // news, checking UUCode clears yEnc in the same way, and MIME stays off throughout. The
        // comparison is made after all rows are changed, so just the final state of each group
        // counts.
        QTest::newRow("Sending Messages")
                << u"Sending Messages"_s
                << Rows{{Cfg::AutoSend, Kind::Check,
                         u"Automatically &transfer messages when sent"_s, u"false"_s, u"true"_s},
                        {Cfg::AutoAddAddresses, Kind::Check,
                         u"When replying, automatically &add addresses to the address book"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::UnflagOnReply, Kind::Check,
                         u"Automatically unfla&g messages when a reply is sent"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::KeepSentMail, Kind::Check, u"&Keep copies of sent mail"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::KeepSentNews, Kind::Check, u"Keep copies of sent &news"_s, u"false"_s,
                         u"true"_s},
                        {Cfg::KeepBouncedMail, Kind::Check, u"Keep copies of &bounced mail"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::MarkReadOnSend, Kind::Check, u"Mark sent messages as &read"_s,
                         u"false"_s, u"true"_s},
                        {Cfg::MarkReadOnSendFile, Kind::Check,
                         u"Mark &filed copies of sent messages as read"_s, u"false"_s, u"true"_s},
                        // Checking one button of a group unchecks the other, so the
                        // rows that check come before those that uncheck.
                        {Cfg::UseUUCodeForMail, Kind::Check, u"&UUCode"_s, u"true"_s, u"false"_s},
                        {Cfg::UseMIMEForMail, Kind::Check, u"&MIME"_s, u"false"_s, u"true"_s},
                        {Cfg::UseYEncForNews, Kind::Check, u"&YEnc"_s, u"true"_s, u"false"_s},
                        {Cfg::UseUUCodeForNews, Kind::Check, u"UU&Code"_s, u"false"_s, u"true"_s},
                        {Cfg::UseMIMEForNews, Kind::Check, u"M&IME"_s, u"false"_s, u"false"_s}};

        // These switches are all stored on and then turned off. The time for passphrases ends at
        // 10000, the value to which oddValues() finds 20000 reduced.
        QTest::newRow("Encryption and Signing")
                << u"Encryption and Signing"_s
                << Rows{{Cfg::SignPrivateByDefault, Kind::Check,
                         u"&Sign all private correspondence"_s, u"true"_s, u"false"_s},
                        {Cfg::SignPublicByDefault, Kind::Check,
                         u"Sign all messages sent to &public forums"_s, u"true"_s, u"false"_s},
                        {Cfg::EncryptByDefault, Kind::Check,
                         u"&Encrypt all private correspondence"_s, u"true"_s, u"false"_s},
                        {Cfg::VerifySigs, Kind::Check, u"Automatically &verify signed messages"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::AlwaysTrust, Kind::Check,
                         u"&Trust that all keys belong to their claimed owners"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::DownloadKeys, Kind::Check, u"&Download public keys automatically"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::LogGnuPGOutput, Kind::Check, u"&Log output from GnuPG"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::RememberPassphrases, Kind::Spin, u"&Remember passphrases for:"_s,
                         u"15"_s, u"10000"_s},
                        {Cfg::KeyServer, Kind::Text, u"Use &key server:"_s,
                         u"hkps://keys.example.org"_s, QString()}};

        // Several numbers are 0 before or after the change. shown() reads the value of the spin
        // box, not its text, so a box may display words for 0 without affecting the comparison.
        QTest::newRow("Transfers")
                << u"Transfers"_s
                << Rows{{Cfg::SilentTransferErrors, Kind::Check,
                         u"Indicate transfer &errors unobtrusively"_s, u"false"_s, u"true"_s},
                        {Cfg::FetchConcurrency, Kind::Spin, u"Limit &transfers to:"_s, u"0"_s,
                         u"1000"_s},
                        {Cfg::MaxSMTPRecipients, Kind::Spin,
                         u"Don't send &mail messages to more than:"_s, u"0"_s, u"7"_s},
                        {Cfg::NewNewsgroupArticles, Kind::Spin,
                         u"When &fetching a new newsgroup, fetch an initial:"_s, u"100000"_s,
                         u"3"_s},
                        {Cfg::EnableLogging, Kind::Check, u"Enable global &logging"_s, u"true"_s,
                         u"false"_s},
                        {Cfg::GlobalLogIncludesFetchers, Kind::Check,
                         u"&Include transfer logs in global log"_s, u"true"_s, u"false"_s},
                        {Cfg::FlushLogs, Kind::Check,
                         u"En&sure log updates are saved to disk immediately (slow, not recommended)"_s,
                         u"true"_s, u"false"_s},
                        {Cfg::MainLogSize, Kind::Spin,
                         u"&Do not allow global log to grow larger than:"_s, u"1000000"_s, u"0"_s},
                        {Cfg::TrimLogs, Kind::Spin,
                         u"Do &not allow transfer logs to grow larger than:"_s, u"7"_s,
                         u"1000000"_s}};

        // The port is a text field, and "eighty" must be shown and written back as it stands, so
        // the page does not check or convert it. The blanks around " spaced " must likewise be
        // kept.
        Rows advanced{{Cfg::WebProxy, Kind::Text, u"Use proxy &server for HTTP requests:"_s,
                       u"proxy.example.org"_s, u" spaced "_s},
                      {Cfg::WebProxyPort, Kind::Text, u"&Port:"_s, u"eighty"_s, u"3128"_s},
                      {Cfg::DefaultDirectory, Kind::Text, u"Default directory:"_s, u"/srv/mail"_s,
                       u"/srv/other"_s}};
        // Key and visible text of the switches; the stored and changed values are derived in the
        // loop below. The text must equal that of the list entry, with %1 standing where the
        // program's name goes.
        const std::pair<Cfg::Key, const char *> switches[] = {
                {Cfg::AutoFetch, "Automatically perform message transfers"},
                {Cfg::OpenStatusOnFetch, "Open transfer status window whenever a transfer occurs"},
                {Cfg::OpenStatusOnClick,
                 "Open transfer status window when clicking Send/Receive button"},
                {Cfg::ClearPanes, "Clear message pane when leaving groups"},
                {Cfg::FullFolderNames, "Display the full path names of folders"},
                {Cfg::StripRe, "Strip reply prefixes when displaying subjects"},
                {Cfg::SortByFirstName, "Sort contact names by first name"},
                {Cfg::CheckForUpdates, "Automatically check for new versions of %1"},
                {Cfg::RequireAllNewsgroups,
                 "Only post to servers that carry all newsgroups being posted to"},
                {Cfg::IgnoreOnlineStatus, "Ignore online status reported by the system"},
                {Cfg::AskDefaultMailClient, "Check that %1 is your default mail client on startup"},
                {Cfg::AskDefaultNewsClient, "Check that %1 is your default news client on startup"},
                {Cfg::FileInSameFolder, "File replies in the same folder as the original message"},
                {Cfg::EditHeaders, "Enable editing of headers by default"},
                {Cfg::CacheDNS, "Cache results of DNS lookups"},
                {Cfg::FlushMail,
                 "Ensure mail is saved to disk immediately after download (slow, recommended)"},
                {Cfg::FlushNews, "Ensure news is saved to disk immediately after download (slow)"},
                {Cfg::HideDuplicates, "Hide duplicate message IDs when opening groups"},
                {Cfg::CloseMessageOnReply, "Close message window when sending a reply"},
                {Cfg::IgnoreDoubleClicks, "Don't allow double-clicks to open groups and messages"},
                {Cfg::KeepMailBatches, "Keep mail batches indefinitely"},
                {Cfg::ForceQP, "Force use of quoted-printable encoding"},
                {Cfg::BrokenAttachmentNames,
                 "Use non-standard encoding of international characters in attachment names"},
                {Cfg::ASCIIRawDisplay,
                 "Filter non-ASCII characters when displaying message source"},
                {Cfg::UseSystemTray, "Indicate unread and queued mail in the system tray"},
                {Cfg::EnableDebugOptions, "Enable debug options"}};
        // Every switch stored the other way round from its default; "%1"
        // names the program.
        for (const auto &[key, text] : switches) {
            // Takes the default from the option table, so a changed default needs no change here.
            // An option with default "true" is stored as "false" and later changed to "true"; any
            // other default gives the opposite pair.
            const bool byDefault = QLatin1StringView(configOption(key).defaultText) == "true"_L1;
            QString shownText = QString::fromLatin1(text);
            // arg() is called just for texts with a place marker, since Qt prints a warning when
            // there is none to replace.
            if (shownText.contains(u"%1"_s))
                shownText = shownText.arg(productName());
            advanced.append({key, Kind::Switch, shownText, byDefault ? u"false"_s : u"true"_s,
                             byDefault ? u"true"_s : u"false"_s});
        }
        QTest::newRow("Advanced") << u"Advanced"_s << advanced;
    }

    // Runs one page through three stages: stored values show, an unchanged Apply keeps them, and
    // changed controls are written. After each writing stage the options are compared in memory
    // and again after a reload from the file. A failed check leaves the function at once, and its
    // message names the control.
    void page()
    {
        QFETCH(QString, title);
        QFETCH(Rows, rows);
        for (const OptionRow &row : std::as_const(rows))
            setValueText(row.key, row.stored);
        // Reloading before the dialog opens means the controls show values that have been through
        // the file, so a value lost in saving or parsing is found here and not blamed on the page.
        QVERIFY(storeAndReload());

        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(title);
        QVERIFY(page);
        for (const OptionRow &row : std::as_const(rows))
            QVERIFY2(shown(page, row) == row.stored,
                     qPrintable(row.control + u": "_s + shown(page, row)));

        // Nothing has been touched yet, so this Apply must write back what was loaded. It finds
        // controls that alter a value just by showing it, through rounding, trimming or a range.
        dialog->applyButton()->click();
        for (const OptionRow &row : std::as_const(rows))
            QVERIFY2(valueText(row.key) == row.stored, qPrintable(row.control));
        // The comparison above looks at the options in memory; this second round looks at what
        // reached the file. The dialog stays open meanwhile and keeps its controls.
        QVERIFY(storeAndReload());
        for (const OptionRow &row : std::as_const(rows))
            QVERIFY2(valueText(row.key) == row.stored, qPrintable(row.control));

        // All rows are changed before the one Apply below. Buttons that exclude each other need
        // this, because a state between two rows may not be one the table describes.
        for (const OptionRow &row : std::as_const(rows))
            QVERIFY2(change(page, row), qPrintable(row.control));
        dialog->applyButton()->click();
        // The message includes the value found, which separates a control that did not write from
        // one that wrote something else.
        for (const OptionRow &row : std::as_const(rows))
            QVERIFY2(valueText(row.key) == row.changed,
                     qPrintable(row.control + u": "_s + valueText(row.key)));
        QVERIFY(storeAndReload());
        for (const OptionRow &row : std::as_const(rows))
            QVERIFY2(valueText(row.key) == row.changed, qPrintable(row.control));
    }

    // Values the controls cannot show as they are: what shows, and what an
    // Apply without changes then writes.
    void oddValues_data()
    {
        // "stored" goes into the options, "shownRows" says what the controls then display and
        // "written" what the options hold after an Apply without changes. Display and result can
        // differ: a control may show a substitute while the stored value is kept, or the
        // substitute may replace it.
        QTest::addColumn<QString>("title");
        QTest::addColumn<Values>("stored");
        QTest::addColumn<Rows>("shownRows");
        QTest::addColumn<Values>("written");
        const QString receipts = u"N&ever send read receipts if requested by other people"_s;
        // No button has the id 5, so none is checked and the group reports -1. Apply must then
        // leave the 5 alone and not write the -1.
        QTest::newRow("read receipts 5")
                << u"Messages"_s << Values{{Cfg::SendReadReceipts, u"5"_s}}
                << Rows{{Cfg::SendReadReceipts, Kind::RadioIndex, receipts, u"-1"_s, {}}}
                << Values{{Cfg::SendReadReceipts, u"5"_s}};
        // With both options on, the specific colour wins: its button is checked, and Apply turns
        // the other option off.
        QTest::newRow("faded and specific")
                << u"Groups"_s
                << Values{{Cfg::FadeRead, u"true"_s}, {Cfg::FadeReadSpecific, u"true"_s}}
                << Rows{{Cfg::FadeRead,
                         Kind::Check,
                         u"Use a &faded colour for read messages"_s,
                         u"false"_s,
                         {}},
                        {Cfg::FadeReadSpecific,
                         Kind::Check,
                         u"Use a &specific colour for read messages"_s,
                         u"true"_s,
                         {}}}
                << Values{{Cfg::FadeRead, u"false"_s}, {Cfg::FadeReadSpecific, u"true"_s}};
        // The third button stands for both options being off. The key in its row is just a filler,
        // because shown() finds a control by kind and text and does not look at the key.
        QTest::newRow("same colour")
                << u"Groups"_s
                << Values{{Cfg::FadeRead, u"false"_s}, {Cfg::FadeReadSpecific, u"false"_s}}
                << Rows{{Cfg::FadeRead,
                         Kind::Check,
                         u"List read and &unread messages using the same colour"_s,
                         u"true"_s,
                         {}}}
                << Values{{Cfg::FadeRead, u"false"_s}, {Cfg::FadeReadSpecific, u"false"_s}};
        // UUCode wins when both are stored, and Apply clears MIME.
        QTest::newRow("both mail encodings")
                << u"Sending Messages"_s
                << Values{{Cfg::UseMIMEForMail, u"true"_s}, {Cfg::UseUUCodeForMail, u"true"_s}}
                << Rows{{Cfg::UseMIMEForMail, Kind::Check, u"&MIME"_s, u"false"_s, {}},
                        {Cfg::UseUUCodeForMail, Kind::Check, u"&UUCode"_s, u"true"_s, {}}}
                << Values{{Cfg::UseMIMEForMail, u"false"_s}, {Cfg::UseUUCodeForMail, u"true"_s}};
        // Neither button is checked, and Apply must not choose one: both options stay off.
        QTest::newRow("no mail encoding")
                << u"Sending Messages"_s
                << Values{{Cfg::UseMIMEForMail, u"false"_s}, {Cfg::UseUUCodeForMail, u"false"_s}}
                << Rows{{Cfg::UseMIMEForMail, Kind::Check, u"&MIME"_s, u"false"_s, {}},
                        {Cfg::UseUUCodeForMail, Kind::Check, u"&UUCode"_s, u"false"_s, {}}}
                << Values{{Cfg::UseMIMEForMail, u"false"_s}, {Cfg::UseUUCodeForMail, u"false"_s}};
        const QString autosave = u"Automatically save a &draft of edited messages every:"_s;
        // One text names two controls here, the check box and the number beside it. An interval of
        // 0 shows as an unchecked box with the number at 1, the lowest it can hold. Apply must
        // write 0 because the box is off; writing the visible 1 would switch autosave on.
        QTest::newRow("autosave off")
                << u"Message Editor"_s << Values{{Cfg::SendAutoSaveInterval, u"0"_s}}
                << Rows{{Cfg::SendAutoSaveInterval, Kind::Check, autosave, u"false"_s, {}},
                        {Cfg::SendAutoSaveInterval, Kind::Spin, autosave, u"1"_s, {}}}
                << Values{{Cfg::SendAutoSaveInterval, u"0"_s}};
        // No check box turns this 0 into "off", unlike the autosave interval. The box raises it to
        // its minimum of 1, and that is what Apply writes, so opening the page and applying
        // changes the option.
        QTest::newRow("wrap width 0")
                << u"Message Editor"_s << Values{{Cfg::SendWrapWidth, u"0"_s}}
                << Rows{{Cfg::SendWrapWidth, Kind::Spin, u"Wrap text &at:"_s, u"1"_s, {}}}
                << Values{{Cfg::SendWrapWidth, u"1"_s}};
        // The upper end works the same way: 20000 is cut to 10000 on display and written so.
        QTest::newRow("wrap width 20000")
                << u"Message Editor"_s << Values{{Cfg::SendWrapWidth, u"20000"_s}}
                << Rows{{Cfg::SendWrapWidth, Kind::Spin, u"Wrap text &at:"_s, u"10000"_s, {}}}
                << Values{{Cfg::SendWrapWidth, u"10000"_s}};
        QTest::newRow("passphrases beyond the range")
                << u"Encryption and Signing"_s << Values{{Cfg::RememberPassphrases, u"20000"_s}}
                << Rows{{Cfg::RememberPassphrases,
                         Kind::Spin,
                         u"&Remember passphrases for:"_s,
                         u"10000"_s,
                         {}}}
                << Values{{Cfg::RememberPassphrases, u"10000"_s}};
        // A default-constructed QFont is the application's font. Taking its text at run time keeps
        // the row independent of the machine's fonts.
        const QString shownFont = QFont().toString();
        // Without a stored font the field shows the application's font, and Apply writes that font
        // out although the custom font stays switched off.
        QTest::newRow("no program font")
                << u"Window Display"_s
                << Values{{Cfg::AppFont, QString()}, {Cfg::OverrideSystemFont, u"false"_s}}
                << Rows{{Cfg::AppFont, Kind::Font, u"&Font:"_s, shownFont, {}}}
                << Values{{Cfg::AppFont, shownFont}, {Cfg::OverrideSystemFont, u"false"_s}};
        // Neither 99999 nor -4 belongs to a group, so the choosers are empty and Apply replaces
        // the ids with 0.
        QTest::newRow("no group of that id")
                << u"Groups"_s
                << Values{{Cfg::AutoOpenGroup, u"99999"_s}, {Cfg::InheritList, u"-4"_s}}
                << Rows{{Cfg::AutoOpenGroup, Kind::Group, u"#0"_s, u"0"_s, {}},
                        {Cfg::InheritList, Kind::Group, u"Mailing &lists:"_s, u"0"_s, {}}}
                << Values{{Cfg::AutoOpenGroup, u"0"_s}, {Cfg::InheritList, u"0"_s}};
    }

    void oddValues()
    {
        QFETCH(QString, title);
        QFETCH(Values, stored);
        QFETCH(Rows, shownRows);
        QFETCH(Values, written);
        // The map's keys are plain ints and are cast back to option keys. Unlike page(), this test
        // puts the values straight into memory and does not go through the file.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            setValueText(Cfg::Key(it.key()), it.value());
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(title);
        for (const OptionRow &row : std::as_const(shownRows))
            QVERIFY2(shown(page, row) == row.stored,
                     qPrintable(row.control + u": "_s + shown(page, row)));
        dialog->applyButton()->click();
        // Just the listed options are compared, so a row has to name each option whose value
        // matters, including those that should stay as they were.
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QCOMPARE(valueText(Cfg::Key(it.key())), it.value());
    }

    // The two pages of bits: an entry is checked while its bit is clear;
    // Apply changes the bits with an entry and keeps every other.
    void bitPages_data()
    {
        QTest::addColumn<QString>("title");
        // The option key travels as an int, for which no further metatype is needed, and
        // bitPages() casts it back.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("states");
        // The 13 warning bits that have an entry, written in the order of the entries. The
        // single-bit rows bear this out at both ends: 0x40000 clears the first position of the
        // string and 0x2000000 the last. A new entry needs its bit here and one more character in
        // each string for the page.
        const int warnings = 0x40000 | 0x200000 | 0x1000000 | 0x100000 | 0x4000000 | 0x20 | 0x10000
                | 0x10000000 | 0x8000000 | 0x800000 | 0x100 | 0x200 | 0x2000000;
        // The 21 confirmation bits, likewise in the order of the entries: 0x8000 is the first, and
        // 0x2 the eighteenth, which is where the row for deleting folders has its 0.
        const int confirmations = 0x8000 | 0x4000 | 0x2000 | 0x1 | 0x20000 | 0x800000 | 0x8 | 0x4
                | 0x10 | 0x800 | 0x400 | 0x1000 | 0x200 | 0x100 | 0x80 | 0x40 | 0x20 | 0x2 | 0x40000
                | 0x80000 | 0x100000;
        QTest::newRow("no warning off")
                << u"Netiquette"_s << int(Cfg::DisabledWarnings) << 0 << u"1111111111111"_s;
        QTest::newRow("every warning off")
                << u"Netiquette"_s << int(Cfg::DisabledWarnings) << warnings << u"0000000000000"_s;
        QTest::newRow("no subject")
                << u"Netiquette"_s << int(Cfg::DisabledWarnings) << 0x2000000 << u"1111111111110"_s;
        // 0x1 and 0x40000000 have no entry on the page, so just 0x40000 shows, as the unchecked
        // first entry. The other two must still be in the option after Apply.
        QTest::newRow("unknown warnings kept")
                << u"Netiquette"_s << int(Cfg::DisabledWarnings) << (0x1 | 0x40000000 | 0x40000)
                << u"0111111111111"_s;
        QTest::newRow("no question off") << u"Confirmations"_s << int(Cfg::DisabledConfirmations)
                                         << 0 << u"111111111111111111111"_s;
        QTest::newRow("every question off") << u"Confirmations"_s << int(Cfg::DisabledConfirmations)
                                            << confirmations << u"000000000000000000000"_s;
        QTest::newRow("deleting folders") << u"Confirmations"_s << int(Cfg::DisabledConfirmations)
                                          << 0x2 << u"111111111111111110111"_s;
        // The same for questions: 0x1000000 and 0x20000000 have no entry, and 0x8000 unchecks the
        // first.
        QTest::newRow("unknown questions kept")
                << u"Confirmations"_s << int(Cfg::DisabledConfirmations)
                << (0x1000000 | 0x20000000 | 0x8000) << u"011111111111111111111"_s;
    }

    void bitPages()
    {
        QFETCH(QString, title);
        QFETCH(int, key);
        QFETCH(int, value);
        QFETCH(QString, states);
        setConfigInt(Cfg::Key(key), value);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QCOMPARE(bits(dialog, title), states);
        // An Apply without changes must give back the exact number, including bits that no entry
        // shows. Rebuilding the option from the entries alone would lose those.
        dialog->applyButton()->click();
        QCOMPARE(configInt(Cfg::Key(key)), value);

        // Every entry turned over: each listed bit flips, the rest stay.
        auto *list = dialog->showPage(title)->findChild<QListWidget *>();
        // Inverts each entry from its present state, so listed bits that were set are cleared and
        // clear ones are set in a single Apply.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *entry = list->item(i);
            const bool on = entry->checkState() == Qt::Checked;
            entry->setCheckState(on ? Qt::Unchecked : Qt::Checked);
        }
        dialog->applyButton()->click();
        // XOR leaves the bits that differ. For the row storing 0x2000000, that bit goes off and
        // the other 12 listed ones come on, so 13 bits differ, one per entry. In the rows with
        // unknown bits those cancel out, because they are the same on both sides.
        const int turned = configInt(Cfg::Key(key));
        // The bits that changed are exactly the listed ones.
        QCOMPARE(qPopulationCount(quint32(turned ^ value)), list->count());
        // The expected display after turning over is the row's string with each 0 and 1 exchanged,
        // for example 1111111111110 becomes 0000000000001.
        QString turnedStates = states;
        for (QChar &state : turnedStates)
            state = state == u'1' ? u'0' : u'1';
        QCOMPARE(bits(dialog, title), turnedStates);
        // Applying a second time without touching an entry must not flip or drop anything: writing
        // the option has to set the bits from the entries, not toggle them.
        dialog->applyButton()->click();
        QCOMPARE(configInt(Cfg::Key(key)), turned);
    }

    // The composer's character set shows by name and is written as its
    // number.
    void characterSet()
    {
        setConfigInt(Cfg::CharacterSet, 4);
        showOptionsDialog(nullptr);
        ConfigDialog *dialog = optionsDialog();
        QWidget *page = dialog->showPage(u"Message Editor"_s);
        auto *field = besideLabel<QLineEdit>(page, u"Default character set:"_s);
        // The null test comes first, so a label that is not found fails the check instead of
        // crashing in isReadOnly(). The field has to be read-only because its text is a name,
        // while the option is a number.
        QVERIFY(field && field->isReadOnly());
        // The expected name comes from charsetName() instead of being spelt out, so the test
        // checks that the field and the table agree.
        QCOMPARE(field->text(), charsetName(4));
        dialog->applyButton()->click();
        // Apply has to give back the number 4 although the field holds a name.
        QCOMPARE(configInt(Cfg::CharacterSet), 4);
    }
};

// The class has Q_OBJECT inside a .cpp file, so moc's output for it must be included after the
// class, as the last line does; without it the test would not link.
QUILLOMAR_TEST_MAIN(TestOptionsPages)
#include "tst_OptionsPages.moc"
