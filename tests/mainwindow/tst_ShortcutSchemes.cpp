/*
 * Checks where a main window's keys come from: the built-in scheme named by the DefaultKeymap
 * setting, the shortcut file, and a static shortcut map that windows in one process share. The
 * table tests look at the schemes directly, while the others build a MainWindow and read keys back
 * from its actions, from the map or from the saved file. Because a window takes up its keys while
 * it is constructed, the setting, the file and the map have to be in the wanted state before that
 * point.
 */
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShortcutSchemes.h"

#include "app/Config.h"
#include "app/SystemUtils.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/ShortcutFile.h"

#include <QFile>
#include <QSet>
#include <QShortcut>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Qt Test runs initTestCase once, and init before each test function and again before each data
// row, so rows cannot pass keys to one another. keyOf stays outside the slots section, otherwise
// it could be taken for a test. It dereferences the action it looks up, so it needs a name that
// exists.
class TestShortcutSchemes : public QObject
{
    Q_OBJECT

    static QKeySequence keyOf(MainWindow &window, const char *name)
    {
        return window.action(QLatin1String(name))->shortcut();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
    }

    void init()
    {
        // Both stores of user keys have to go: the map is static and outlives the windows of the
        // previous test, and a leftover file would override the scheme. After the reset the keymap
        // is Windows, which the tests that set no keymap rely on when they expect Ctrl+M for
        // TransferAll.
        resetConfigDefaults();
        QFile::remove(MainWindow::shortcutFilePath());
        MainWindow::shortcutMap().clear();
    }

    void schemeSizesAndNoSharedKeys_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<int>("entries");
        // The counts are exact, so adding or removing a scheme entry means changing its number
        // here too.
        QTest::newRow("classic") << 0 << 65;
        QTest::newRow("linux") << 1 << 41;
        QTest::newRow("windows") << 2 << 39;
        QTest::newRow("macosx") << 3 << 29;
    }

    void schemeSizesAndNoSharedKeys()
    {
        QFETCH(int, scheme);
        QFETCH(int, entries);
        const auto list = shortcutScheme(scheme);
        QCOMPARE(list.size(), entries);
        QSet<QKeySequence> keys;
        for (const auto &entry : list) {
            // A sequence can be non-empty and still hold Key_unknown, as happens when its text
            // names no key Qt knows, so both conditions are tested.
            QVERIFY2(!entry.second.isEmpty() && entry.second[0].key() != Qt::Key_unknown,
                     qPrintable(entry.first));
            // Checked before the insert, so the second of two entries with the same key fails and
            // is the one named in the message.
            QVERIFY2(!keys.contains(entry.second), qPrintable(entry.first));
            keys.insert(entry.second);
        }
    }

    void keymapNames_data()
    {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<int>("scheme");
        QTest::newRow("the default, Windows") << u"Windows"_s << 2;
        QTest::newRow("linux in capitals") << u"LINUX"_s << 1;
        QTest::newRow("classic") << u"classic"_s << 0;
        QTest::newRow("macosx") << u"MacOSX"_s << 3;
        // An unknown name gives -1 rather than falling back to a scheme; the "emacs" row of the
        // next table shows that a window then leaves Reply without a key.
        QTest::newRow("a name of no scheme") << u"emacs"_s << -1;
    }

    void keymapNames()
    {
        QFETCH(QString, keymap);
        QFETCH(int, scheme);
        QCOMPARE(shortcutSchemeIndex(keymap), scheme);
    }

    void defaultsReachTheActions_data()
    {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("windows: TransferAll") << u"Windows"_s << u"TransferAll"_s << u"Ctrl+M"_s;
        QTest::newRow("windows: Forward") << u"Windows"_s << u"Forward"_s << u"Ctrl+F"_s;
        QTest::newRow("windows: FindText") << u"Windows"_s << u"FindText"_s << u"Ctrl+Shift+F"_s;
        QTest::newRow("windows: EditMessage keeps Ctrl+T")
                << u"Windows"_s << u"EditMessage"_s << u"Ctrl+T"_s;
        QTest::newRow("classic: SendMail") << u"classic"_s << u"SendMail"_s << u"Ctrl+Shift+M"_s;
        QTest::newRow("classic: TransferAll") << u"classic"_s << u"TransferAll"_s << u"F9"_s;
        QTest::newRow("classic: threading on Ctrl+T")
                << u"classic"_s << u"ToggleThreading"_s << u"Ctrl+T"_s;
        QTest::newRow("linux in capitals: DeleteMessage")
                << u"LINUX"_s << u"DeleteMessage"_s << u"Del"_s;
        // In Qt's key names "Enter" is the keypad key and "Return" the main one, so Alt+Return
        // would not compare equal.
        QTest::newRow("linux: Properties on keypad Enter")
                << u"linux"_s << u"Properties"_s << u"Alt+Enter"_s;
        QTest::newRow("no such scheme: nothing") << u"emacs"_s << u"Reply"_s << QString();
    }

    void defaultsReachTheActions()
    {
        QFETCH(QString, keymap);
        QFETCH(QString, action);
        QFETCH(QString, key);
        setConfigString(Cfg::DefaultKeymap, keymap);
        MainWindow window;
        QCOMPARE(window.action(action)->shortcut(), QKeySequence(key));
    }

    // Ctrl+T has one owner: the registered threading action, never a
    // second hard-wired shortcut, and its key can be changed like any.
    void ctrlTHasOneConfigurableOwner()
    {
        setConfigString(Cfg::DefaultKeymap, u"linux"_s);
        MainWindow window;
        int owners = 0;
        for (const QAction *item : window.findChildren<QAction *>())
            owners += item->shortcut() == QKeySequence(u"Ctrl+T"_s) ? 1 : 0;
        QCOMPARE(owners, 1);
        QVERIFY(window.findChildren<QShortcut *>().isEmpty());
        window.setShortcut(u"ToggleThreading"_s, QKeySequence(u"Alt+T"_s));
        QCOMPARE(keyOf(window, "ToggleThreading"), QKeySequence(u"Alt+T"_s));
        QCOMPARE(MainWindow::shortcutMap().value(u"ToggleThreading"_s), QKeySequence(u"Alt+T"_s));
    }

    void firstRunWritesTheSchemeToTheFile()
    {
        {
            // The inner scope destroys the window before the file is read, so the check rests on
            // what was saved and not on live state.
            MainWindow window;
            window.saveWindowState();
        }
        QMap<QString, QKeySequence> written;
        QVERIFY(readShortcutFile(MainWindow::shortcutFilePath(), written));
        QCOMPARE(written.value(u"TransferAll"_s), QKeySequence(u"Ctrl+M"_s));
        // 39 is the size of the Windows scheme; the file may hold more names, but not fewer.
        QVERIFY(written.size() >= 39);
    }

    void fileOverridesTheDefaultsOnlyWhereItNamesAnAction()
    {
        QVERIFY(writeShortcutFile(MainWindow::shortcutFilePath(),
                                  {{u"Reply"_s, QKeySequence(u"Alt+Y"_s)}}));
        setConfigString(Cfg::DefaultKeymap, u"classic"_s);
        MainWindow window;
        QCOMPARE(keyOf(window, "Reply"), QKeySequence(u"Alt+Y"_s));
        QCOMPARE(keyOf(window, "TransferAll"), QKeySequence(u"F9"_s));
    }

    void emptyFileFallsBackToTheDefaults()
    {
        QVERIFY(writeTextFile(MainWindow::shortcutFilePath(), QString()));
        MainWindow window;
        QCOMPARE(keyOf(window, "TransferAll"), QKeySequence(u"Ctrl+M"_s));
    }

    // The editor's OK writes the file at once; a window built afterwards,
    // which applies the defaults again, keeps the user's key.
    void editedKeysAreSavedOnOkAndSurviveAnotherWindow()
    {
        MainWindow first;
        QMetaObject::invokeMethod(first.action(u"Shortcuts"_s), "trigger");
        QVERIFY(first.shortcutDialog());
        const ShortcutList edits{{u"TransferAll"_s, QKeySequence(u"Alt+Shift+9"_s)}};
        // Emitting the dialog's signal stands in for pressing OK. The list is passed by address
        // and must outlive the call, which it does as a local.
        emit first.shortcutDialog()->shortcutsChanged(&edits);
        QCOMPARE(keyOf(first, "TransferAll"), QKeySequence(u"Alt+Shift+9"_s));

        QMap<QString, QKeySequence> written;
        QVERIFY(readShortcutFile(MainWindow::shortcutFilePath(), written));
        QCOMPARE(written.value(u"TransferAll"_s), QKeySequence(u"Alt+Shift+9"_s));

        MainWindow second;
        QCOMPARE(keyOf(second, "TransferAll"), QKeySequence(u"Alt+Shift+9"_s));
        QCOMPARE(keyOf(first, "TransferAll"), QKeySequence(u"Alt+Shift+9"_s));
        QCOMPARE(MainWindow::shortcutMap().value(u"TransferAll"_s), QKeySequence(u"Alt+Shift+9"_s));
    }

    // Without a readable file the edits made in this run still reach new
    // windows: the defaults never replace a key the map holds.
    void editsReachNewWindowsWithoutAFile()
    {
        MainWindow first;
        first.setShortcut(u"Reply"_s, QKeySequence(u"Alt+R"_s));
        // With the file gone, Alt+R can reach the second window only through the shared map.
        QFile::remove(MainWindow::shortcutFilePath());
        MainWindow second;
        QCOMPARE(keyOf(second, "Reply"), QKeySequence(u"Alt+R"_s));
    }

    // The editor's way back: the window's scheme replaces a key the user
    // gave, once OK is pressed.
    void editorRevertsToTheScheme()
    {
        MainWindow window;
        window.setShortcut(u"TransferAll"_s, QKeySequence(u"Alt+Shift+9"_s));
        QMetaObject::invokeMethod(window.action(u"Shortcuts"_s), "trigger");
        kQShortcutDialog *dialog = window.shortcutDialog();
        QVERIFY(dialog);
        // isHidden reports an explicit hide, whereas isVisible would also depend on the parents
        // being shown.
        QVERIFY(!dialog->revertButton()->isHidden());
        const std::optional<ShortcutList> defaults = window.defaultShortcutList();
        QVERIFY(defaults);
        QVERIFY(defaults->contains(qMakePair(u"TransferAll"_s, QKeySequence(u"Ctrl+M"_s))));
        dialog->revertButton()->click();
        // Reverting changes only the dialog's own list: the action still has Alt+Shift+9 here, and
        // accept is what carries Ctrl+M to the action and the map.
        QCOMPARE(keyOf(window, "TransferAll"), QKeySequence(u"Alt+Shift+9"_s));
        dialog->accept();
        QCOMPARE(keyOf(window, "TransferAll"), QKeySequence(u"Ctrl+M"_s));
        QCOMPARE(MainWindow::shortcutMap().value(u"TransferAll"_s), QKeySequence(u"Ctrl+M"_s));
    }

    // A name read from the file must survive the next save even though no action uses it, so
    // saving cannot write just the window's own actions.
    void namesNoActionCarriesAreKept()
    {
        QVERIFY(writeShortcutFile(MainWindow::shortcutFilePath(),
                                  {{u"NoSuchAction"_s, QKeySequence(u"Alt+Q"_s)}}));
        {
            MainWindow window;
            window.saveWindowState();
        }
        QMap<QString, QKeySequence> written;
        QVERIFY(readShortcutFile(MainWindow::shortcutFilePath(), written));
        QCOMPARE(written.value(u"NoSuchAction"_s), QKeySequence(u"Alt+Q"_s));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below, after the
// class is complete.
QUILLOMAR_TEST_MAIN(TestShortcutSchemes)
#include "tst_ShortcutSchemes.moc"
