/*
 * Checks how settings stored as text turn into integer lists, rectangles, toolbar layouts and
 * fonts, and that the options dialog exists once at a time. The reading tests put raw text under a
 * configuration key, fetch it through a typed accessor and compare; the round-trip tests start
 * from the typed value and look at the stored text as well. Configuration, application font and
 * options dialog are shared by the whole process, so init resets the first, cleanup deletes the
 * last, and the font test restores the font itself.
 */
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "app/ProductInfo.h"
#include "settings/ConfigDialog.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using IntList = QList<int>;

namespace {
// One row ties a named accessor to the window and bar it stands for, and to the two keys it may
// read.
struct ToolbarAccessor
{
    QString (*accessor)();
    ToolbarWindow window;
    ToolbarBar bar;
    Cfg::Key key;
    // Read while `key` is empty. The four windows share it for a given bar: the Main bar rows, for
    // example, name ToolbarGroupList.
    Cfg::Key fallback;
};

// The named accessors against the keys they must read, written out by hand
// so that a slip in the generated names or the key table shows up.
const ToolbarAccessor toolbarAccessors[] = {
        {toolbarLayoutMainMain, ToolbarWindow::Main, ToolbarBar::Main, Cfg::ToolbarMainMain,
         Cfg::ToolbarGroupList},
        {toolbarLayoutGroupListMain, ToolbarWindow::GroupList, ToolbarBar::Main,
         Cfg::ToolbarGroupListMain, Cfg::ToolbarGroupList},
        {toolbarLayoutGroupViewMain, ToolbarWindow::GroupView, ToolbarBar::Main,
         Cfg::ToolbarGroupViewMain, Cfg::ToolbarGroupList},
        {toolbarLayoutMessageViewMain, ToolbarWindow::MessageView, ToolbarBar::Main,
         Cfg::ToolbarMessageViewMain, Cfg::ToolbarGroupList},
        {toolbarLayoutMainGroup, ToolbarWindow::Main, ToolbarBar::Group, Cfg::ToolbarMainGroup,
         Cfg::ToolbarGroupView},
        {toolbarLayoutGroupListGroup, ToolbarWindow::GroupList, ToolbarBar::Group,
         Cfg::ToolbarGroupListGroup, Cfg::ToolbarGroupView},
        {toolbarLayoutGroupViewGroup, ToolbarWindow::GroupView, ToolbarBar::Group,
         Cfg::ToolbarGroupViewGroup, Cfg::ToolbarGroupView},
        {toolbarLayoutMessageViewGroup, ToolbarWindow::MessageView, ToolbarBar::Group,
         Cfg::ToolbarMessageViewGroup, Cfg::ToolbarGroupView},
        {toolbarLayoutMainMessage, ToolbarWindow::Main, ToolbarBar::Message,
         Cfg::ToolbarMainMessage, Cfg::ToolbarMessageView},
        {toolbarLayoutGroupListMessage, ToolbarWindow::GroupList, ToolbarBar::Message,
         Cfg::ToolbarGroupListMessage, Cfg::ToolbarMessageView},
        {toolbarLayoutGroupViewMessage, ToolbarWindow::GroupView, ToolbarBar::Message,
         Cfg::ToolbarGroupViewMessage, Cfg::ToolbarMessageView},
        {toolbarLayoutMessageViewMessage, ToolbarWindow::MessageView, ToolbarBar::Message,
         Cfg::ToolbarMessageViewMessage, Cfg::ToolbarMessageView},
};
} // namespace

class TestConfigValues : public QObject
{
    Q_OBJECT

private slots:
    // QTest finds these two by name and runs them around each test function, and around each data
    // row where there are rows.
    void init();
    void cleanup();

    // QTest pairs a test with its rows by the _data suffix, so both names must change together.
    void intListFromText_data();
    void intListFromText();
    void intListRoundTrip_data();
    void intListRoundTrip();

    void rectFromKey_data();
    void rectFromKey();
    void rectRoundTrip_data();
    void rectRoundTrip();

    void toolbarLayouts_data();
    void toolbarLayouts();
    void toolbarDefaultsOfMainWindow();

    void readFontFromText_data();
    void readFontFromText();
    void applicationFontChoice_data();
    void applicationFontChoice();
    void printerFontChoice_data();
    void printerFontChoice();

    void optionsDialogExistsOnce();
    void optionsDialogForgottenWhenClosed();
    void staleDialogDoesNotForgetCurrent();
};

void TestConfigValues::init()
{
    // Without this, text written by one row would still be there for the next, and
    // toolbarDefaultsOfMainWindow would not see the defaults.
    resetConfigDefaults();
}

void TestConfigValues::cleanup()
{
    // Deleting null does nothing, so tests that open no dialog pass through here too. After a test
    // that stopped early this removes the dialog left open.
    delete optionsDialog();
    QVERIFY(!optionsDialog());
}

// Empty pieces are dropped, but a piece that is not a whole decimal int stays in the list as 0. So
// "3,,7," has two entries and "a,4" also has two, the first being 0.
void TestConfigValues::intListFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<IntList>("expected");

    QTest::newRow("empty key") << QString() << IntList{};
    QTest::newRow("empty piece and trailing comma dropped")
            << QStringLiteral("3,,7,") << IntList{3, 7};
    QTest::newRow("letter counts as zero") << QStringLiteral("a,4") << IntList{0, 4};
    QTest::newRow("signs") << QStringLiteral("-12,+3") << IntList{-12, 3};
    QTest::newRow("fraction is not whole") << QStringLiteral("1.5,2") << IntList{0, 2};
    QTest::newRow("hex is not decimal") << QStringLiteral("0x10") << IntList{0};
    // The number is beyond the largest 32-bit int, 2147483647. It becomes 0 instead of being
    // clamped or wrapped, and the 1 after it is still read.
    QTest::newRow("overflow counts as zero") << QStringLiteral("99999999999,1") << IntList{0, 1};
    QTest::newRow("only commas") << QStringLiteral(",,,") << IntList{};
}

void TestConfigValues::intListFromText()
{
    QFETCH(QString, text);
    QFETCH(IntList, expected);

    // The same text takes three routes that must agree: the bare parser, the typed read of the
    // key, and the named accessor for that key.
    QCOMPARE(parseIntList(text), expected);
    setConfigString(Cfg::GroupTabs, text);
    QCOMPARE(configIntList(Cfg::GroupTabs), expected);
    QCOMPARE(groupTabs(), expected);
}

void TestConfigValues::intListRoundTrip_data()
{
    QTest::addColumn<IntList>("list");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << IntList{} << QString();
    QTest::newRow("one") << IntList{42} << QStringLiteral("42");
    QTest::newRow("several without blanks")
            << IntList{1, -2, 0, 300} << QStringLiteral("1,-2,0,300");
}

void TestConfigValues::intListRoundTrip()
{
    QFETCH(IntList, list);
    QFETCH(QString, text);

    setConfigIntList(Cfg::GroupTabs, list);
    // The stored text is checked before the list is read back, so that matching mistakes in
    // writing and reading cannot cancel out.
    QCOMPARE(configString(Cfg::GroupTabs), text);
    QCOMPARE(configIntList(Cfg::GroupTabs), list);
    // Storing must mark the configuration as changed, for the empty list too.
    QVERIFY(isConfigDirty());
}

// The order is left, top, width, height, and exactly four numbers must remain once empty pieces
// are dropped. "10,,20,300,200," still has four; three or five give the null rectangle instead of
// a partly filled one.
void TestConfigValues::rectFromKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("four numbers") << QStringLiteral("10,20,300,200") << QRect(10, 20, 300, 200);
    QTest::newRow("empty piece among them")
            << QStringLiteral("10,,20,300,200,") << QRect(10, 20, 300, 200);
    QTest::newRow("three numbers") << QStringLiteral("10,20,300") << QRect();
    QTest::newRow("five numbers") << QStringLiteral("10,20,300,200,5") << QRect();
    QTest::newRow("empty key") << QString() << QRect();
    QTest::newRow("letter counts as zero")
            << QStringLiteral("x,20,300,200") << QRect(0, 20, 300, 200);
}

void TestConfigValues::rectFromKey()
{
    QFETCH(QString, text);
    QFETCH(QRect, expected);

    setConfigString(Cfg::WindowSizeCalendar, text);
    const QRect rect = configRect(Cfg::WindowSizeCalendar);
    QCOMPARE(rect, expected);
    QCOMPARE(rect.isNull(), expected.isNull());
}

void TestConfigValues::rectRoundTrip_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");

    // The last two numbers are width and height, not the far corner: QRect::right() is 309 here,
    // yet the text holds 300.
    QTest::newRow("plain") << QRect(10, 20, 300, 200) << QStringLiteral("10,20,300,200");
    // A window on a screen left of or above the main one has negative coordinates, so the signs
    // must survive both directions.
    QTest::newRow("negative left and top")
            << QRect(-1280, -40, 640, 480) << QStringLiteral("-1280,-40,640,480");
}

void TestConfigValues::rectRoundTrip()
{
    QFETCH(QRect, rect);
    QFETCH(QString, text);

    setConfigRect(Cfg::WindowSizeCalendar, rect);
    QCOMPARE(configString(Cfg::WindowSizeCalendar), text);
    QCOMPARE(configRect(Cfg::WindowSizeCalendar), rect);
}

void TestConfigValues::toolbarLayouts_data()
{
    // Carries an index into toolbarAccessors; the test looks the entry up again.
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(toolbarAccessors)); ++row) {
        const ToolbarAccessor &a = toolbarAccessors[row];
        // Named after the configuration option, so a failure report tells which key is affected.
        QTest::newRow(configOption(a.key).name) << row;
    }
}

void TestConfigValues::toolbarLayouts()
{
    QFETCH(int, row);
    const ToolbarAccessor &a = toolbarAccessors[row];

    QCOMPARE(toolbarLayoutKey(a.window, a.bar), a.key);

    // Own key empty: the base layout, following later changes to it.
    setConfigString(a.key, QString());
    setConfigString(a.fallback, QStringLiteral("base"));
    QCOMPARE(a.accessor(), QStringLiteral("base"));

    // Own key set: it wins over the base.
    setConfigString(a.key, QStringLiteral("own"));
    QCOMPARE(a.accessor(), QStringLiteral("own"));
    QCOMPARE(toolbarLayout(a.window, a.bar), QStringLiteral("own"));

    // No other window's key leaks into this one.
    for (const ToolbarAccessor &other : toolbarAccessors) {
        // Entries are told apart by address, which works because both references point into the
        // same array. Rows of the same bar share the fallback and read "base" here; rows of the
        // other bars read the default of their own fallback. "own" must show up in none of them.
        if (&other != &a)
            QCOMPARE(other.accessor(), configString(other.fallback));
    }
}

// Relies on nothing having been written since init. The comparison is exact, blanks and letter
// case included.
void TestConfigValues::toolbarDefaultsOfMainWindow()
{
    QCOMPARE(toolbarLayoutMainMain(), QStringLiteral("MN L t sAd"));
    QCOMPARE(toolbarLayoutMainGroup(), QStringLiteral("VC D G Ug RrFf"));
    QCOMPARE(toolbarLayoutMainMessage(), QStringLiteral("p<>n"));
}

// Three forms are accepted: a family, a family with a size, and the full QFont::toString() text.
// Anything else gives the default font as a whole: "Serif,9,x" yields neither Serif nor 9.
void TestConfigValues::readFontFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");

    // Taken at run time, because the default family and size depend on the machine.
    const QFont defaults;
    QTest::newRow("default setting")
            << QStringLiteral("Courier New,8") << QStringLiteral("Courier New") << 8;
    // toString() writes many more fields than two, so a reader that took just family and size
    // would reject this row.
    QFont bold(QStringLiteral("Liberation Serif"), 11);
    bold.setBold(true);
    QTest::newRow("full toString form")
            << bold.toString() << QStringLiteral("Liberation Serif") << 11;
    QTest::newRow("family only keeps default size")
            << QStringLiteral("Serif") << QStringLiteral("Serif") << defaults.pointSize();
    QTest::newRow("empty gives default") << QString() << defaults.family() << defaults.pointSize();
    QTest::newRow("wrong field count gives default")
            << QStringLiteral("Serif,9,x") << defaults.family() << defaults.pointSize();
    QTest::newRow("empty family gives default")
            << QStringLiteral(",12") << defaults.family() << defaults.pointSize();
}

void TestConfigValues::readFontFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pointSize);

    setConfigString(Cfg::ReadFont, text);
    const QFont font = readFont();
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSize(), pointSize);
}

// The setting counts only if the override is on and its text can be read; the other rows expect
// the current application font.
void TestConfigValues::applicationFontChoice_data()
{
    QTest::addColumn<bool>("override");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromSetting");

    QTest::newRow("override off") << false << QStringLiteral("Serif,14") << false;
    QTest::newRow("override on, empty text") << true << QString() << false;
    QTest::newRow("override on, font given") << true << QStringLiteral("Serif,14") << true;
    QTest::newRow("override on, unreadable text") << true << QStringLiteral("Serif,14,x") << false;
}

void TestConfigValues::applicationFontChoice()
{
    QFETCH(bool, override);
    QFETCH(QString, text);
    QFETCH(bool, fromSetting);

    // Differs from "Serif,14" in family and size, so the result shows which source it came from.
    const QFont current(QStringLiteral("Monospace"), 17);
    const QFont saved = QApplication::font();
    QApplication::setFont(current);
    setConfigBool(Cfg::OverrideSystemFont, override);
    setConfigString(Cfg::AppFont, text);
    const QFont font = applicationFont();
    // Put back before the first comparison: a failing QCOMPARE returns at once and would leave
    // Monospace 17 as the application font for later tests.
    QApplication::setFont(saved);

    if (fromSetting) {
        QCOMPARE(font.family(), QStringLiteral("Serif"));
        QCOMPARE(font.pointSize(), 14);
    } else {
        QCOMPARE(font.family(), current.family());
        QCOMPARE(font.pointSize(), 17);
    }
}

// Same rows as for the application font, but the fallback is the reading font.
void TestConfigValues::printerFontChoice_data()
{
    QTest::addColumn<bool>("override");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromSetting");

    QTest::newRow("override off") << false << QStringLiteral("Serif,14") << false;
    QTest::newRow("override on, empty text uses reading font") << true << QString() << false;
    QTest::newRow("override on, font given") << true << QStringLiteral("Serif,14") << true;
    QTest::newRow("override on, unreadable text") << true << QStringLiteral("Serif,14,x") << false;
}

void TestConfigValues::printerFontChoice()
{
    QFETCH(bool, override);
    QFETCH(QString, text);
    QFETCH(bool, fromSetting);

    // Fixes the fallback at Courier New 8, so it cannot be confused with Serif 14 from the printer
    // setting.
    setConfigString(Cfg::ReadFont, QStringLiteral("Courier New,8"));
    setConfigBool(Cfg::OverridePrinterFont, override);
    setConfigString(Cfg::PrinterFont, text);
    const QFont font = printerFont();

    QCOMPARE(font.family(), fromSetting ? QStringLiteral("Serif") : QStringLiteral("Courier New"));
    QCOMPARE(font.pointSize(), fromSetting ? 14 : 8);
}

void TestConfigValues::optionsDialogExistsOnce()
{
    // `first` becomes the dialog's parent and so deletes it when the function ends; cleanup then
    // finds no dialog.
    QWidget first;
    QWidget second;
    QVERIFY(!optionsDialog());

    showOptionsDialog(&first);
    QPointer<ConfigDialog> dialog = optionsDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &first);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("%1 Options").arg(productName()));
    QCOMPARE(dialog->okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Apply"));
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog->okButton()->isDefault());

    // A hidden dialog still exists, so the next call has to show it again. It keeps its first
    // parent even though another one is passed.
    dialog->hide();
    showOptionsDialog(&second);
    QCOMPARE(optionsDialog(), dialog.data());
    QCOMPARE(dialog->parentWidget(), &first);
    QVERIFY(dialog->isVisible());
    QCOMPARE(first.findChildren<ConfigDialog *>().size(), 1);
    QVERIFY(second.findChildren<ConfigDialog *>().isEmpty());
}

void TestConfigValues::optionsDialogForgottenWhenClosed()
{
    for (const char *button : {"OK", "Cancel"}) {
        showOptionsDialog(nullptr);
        // The guarded pointer turns null when the dialog is destroyed; a plain pointer would
        // dangle after the click.
        QPointer<ConfigDialog> dialog = optionsDialog();
        QVERIFY(dialog);

        // `button` is a C string, so == would compare addresses instead of text.
        QPushButton *press
                = qstrcmp(button, "OK") == 0 ? dialog->okButton() : dialog->cancelButton();
        press->click();
        // Deletion may wait for the event loop, which this retrying check keeps running. The
        // button's text serves as the failure message.
        QTRY_VERIFY2(!dialog, button); // closing deletes it
        QVERIFY(!optionsDialog());

        showOptionsDialog(nullptr);
        QVERIFY(optionsDialog());
        // The next pass must start without a dialog, or it would press a button on this one.
        delete optionsDialog();
    }
}

void TestConfigValues::staleDialogDoesNotForgetCurrent()
{
    showOptionsDialog(nullptr);
    ConfigDialog *current = optionsDialog();
    // A dialog made directly is not the one showOptionsDialog keeps track of, so its destruction
    // must leave that record alone. Clearing the record whenever some ConfigDialog dies would fail
    // here.
    delete new ConfigDialog;
    QCOMPARE(optionsDialog(), current);
}

// The moc include has to follow because a class with Q_OBJECT is declared in this source file and
// not in a header.
QUILLOMAR_TEST_MAIN(TestConfigValues)
#include "tst_ConfigValues.moc"
