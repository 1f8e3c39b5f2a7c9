/*
 * Renders the main window's menu bar as plain text and compares it with stored golden text for
 * several window kinds and key schemes. The other tests look actions up by object name and check
 * their texts, shortcuts, presence or toolbar eligibility. Configuration, the shortcut file and
 * the static shortcut map outlive a single window, so they are reset before each test. Settings a
 * test depends on are written before the window under test is built.
 */
#include "mainwindow/MainWindow.h"

#include "app/Config.h"
#include "store/Group.h"
#include "support/GoldenFile.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One line per menu entry, indented by depth: the text, the object name in
// brackets and the shortcut; "---" for a separator; a submenu's entries
// follow its title.
void dumpMenu(const QMenu *menu, int depth, QByteArray &out)
{
    for (const QAction *item : menu->actions()) {
        out += QByteArray(depth * 2, ' ');
        // Separators are finished here, so they never get a name, a shortcut or a submenu.
        if (item->isSeparator()) {
            out += "---\n";
            continue;
        }
        out += item->text().toUtf8();
        if (!item->objectName().isEmpty())
            out += " [" + item->objectName().toUtf8() + ']';
        // PortableText keeps the output the same on every platform and in every locale, which a
        // golden file needs.
        if (!item->shortcut().isEmpty())
            out += "  " + item->shortcut().toString(QKeySequence::PortableText).toUtf8();
        if (item->isCheckable())
            out += "  (checkable)";
        out += '\n';
        if (item->menu())
            dumpMenu(item->menu(), depth + 1, out);
    }
}

// Top-level titles start at column zero and carry only their text; their entries start at depth 1,
// which is two spaces in.
QByteArray menuStructure(MainWindow *window)
{
    QByteArray out;
    for (const QAction *top : window->menuBar()->actions()) {
        if (top->isSeparator()) {
            out += "---\n";
            continue;
        }
        out += top->text().toUtf8() + '\n';
        if (top->menu())
            dumpMenu(top->menu(), 1, out);
    }
    return out;
}

// The caller owns the window. "folder" and "main" use the same constructor and differ only in
// SeparateWindows, which is written on every call so that no earlier kind's value lingers. An
// unknown kind yields a main window.
MainWindow *makeWindow(const QString &kind)
{
    setConfigBool(Cfg::SeparateWindows, kind == "folder"_L1);
    if (kind == "group"_L1)
        return new MainWindow(Group::inbox());
    if (kind == "message"_L1)
        return new MainWindow(Group::inbox(), 1);
    return new MainWindow;
}

} // namespace

class TestMainWindowMenus : public QObject
{
    Q_OBJECT

private slots:
    // If this check fails, Qt Test runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(startFreshStore());
    }

    // Qt Test calls this before every test function and every data row. Both the file and the
    // in-memory map are emptied, so keys left in either cannot reach the next window.
    void init()
    {
        resetConfigDefaults();
        QFile::remove(MainWindow::shortcutFilePath());
        MainWindow::shortcutMap().clear();
    }

    // Entries, order, object names and each default scheme's keys, per
    // window kind.
    void structurePerKindAndScheme_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("scheme");
        // Four kinds times four schemes give 16 rows, such as "folder window, linux keys".
        for (const char *kind : {"main", "folder", "group", "message"}) {
            for (const char *scheme : {"classic", "linux", "windows", "macosx"})
                QTest::addRow("%s window, %s keys", kind, scheme)
                        << QString::fromLatin1(kind) << QString::fromLatin1(scheme);
        }
    }

    void structurePerKindAndScheme()
    {
        QFETCH(QString, kind);
        QFETCH(QString, scheme);
        setConfigString(Cfg::DefaultKeymap, scheme);
        std::unique_ptr<MainWindow> window(makeWindow(kind));
        // Each row has its own golden case, for example "folder-linux".
        const GoldenCase golden(u"mainwindow/data/menus"_s, kind + u'-' + scheme);
        QUILLOMAR_COMPARE_GOLDEN(golden, menuStructure(window.get()));
    }

    // The junk pair has names of its own, so both pairs take keys.
    void junkEntriesHaveTheirOwnNames()
    {
        setConfigBool(Cfg::SupportIMAPJunkFlags, true);
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        QCOMPARE(window->action(u"MarkReplied"_s)->text(), u"Mark as &Replied"_s);
        QCOMPARE(window->action(u"MarkJunk"_s)->text(), u"Mark as Junk"_s);
        QCOMPARE(window->action(u"MarkNotJunk"_s)->text(), u"Unmark as Junk"_s);
        window->setShortcut(u"MarkReplied"_s, QKeySequence(u"Alt+1"_s));
        window->setShortcut(u"MarkJunk"_s, QKeySequence(u"Alt+2"_s));
        // Both keys are read only after both were set, so a second assignment that displaced the
        // first would show up here.
        QCOMPARE(window->action(u"MarkReplied"_s)->shortcut(), QKeySequence(u"Alt+1"_s));
        QCOMPARE(window->action(u"MarkJunk"_s)->shortcut(), QKeySequence(u"Alt+2"_s));
    }

    // Relies on init() having restored the default for SupportIMAPJunkFlags.
    void withoutJunkFlagsNoJunkEntries()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        QVERIFY(!window->action(u"MarkJunk"_s));
        QVERIFY(!menuStructure(window.get()).contains("[MarkJunk]"));
    }

    // The setting changes between the two constructions, and each window is checked only against
    // the value it was built with.
    void diagnosticEntryOnlyWithDebugOptions()
    {
        std::unique_ptr<MainWindow> plain(makeWindow(u"main"_s));
        QVERIFY(!plain->action(u"GenerateDebug"_s));
        setConfigBool(Cfg::EnableDebugOptions, true);
        std::unique_ptr<MainWindow> debug(makeWindow(u"main"_s));
        QVERIFY(debug->action(u"GenerateDebug"_s));
    }

    // Toggle actions that sit in no menu still reach the toolbars.
    void togglesOutsideMenusAreToolbarEligible()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        const QByteArray menus = menuStructure(window.get());
        for (const char *name : {"ToggleRead", "ToggleFlagged", "ToggleLocked"}) {
            QVERIFY(window->action(QLatin1String(name)));
            // The brackets match a whole object name, so a longer name or an entry's text cannot
            // count as a hit.
            QVERIFY(!menus.contains(QByteArray(QByteArray("[") + name + ']')));
            bool offered = false;
            for (const ToolBarAction &pair : window->toolBarActions())
                offered = offered || pair.first == window->action(QLatin1String(name));
            // Passing the name makes a failure say which toggle was missing.
            QVERIFY2(offered, name);
        }
    }

    void lockTextsFollowTheOutbox()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        window->showGroup(Group::outbox(), 0);
        QCOMPARE(window->action(u"LockMessage"_s)->text(), u"&Hold Message"_s);
        QCOMPARE(window->action(u"UnlockMessage"_s)->text(), u"Relea&se Message"_s);
        // Switching the same window back shows that the texts follow the current group and are not
        // fixed at construction.
        window->showGroup(Group::inbox(), 0);
        QCOMPARE(window->action(u"LockMessage"_s)->text(), u"&Lock Message"_s);
        QCOMPARE(window->action(u"UnlockMessage"_s)->text(), u"Unloc&k Message"_s);
    }
};

QUILLOMAR_TEST_MAIN(TestMainWindowMenus)
#include "tst_MainWindowMenus.moc"
