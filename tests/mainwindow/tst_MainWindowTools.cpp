/*
 * Triggers menu commands on a MainWindow and records the parent widget each opener receives. A
 * table of pointers to members of MainWindowTools lets one test body serve many commands, and a
 * second test does the same for two callbacks held by FolderTreeHost. Both sets of callbacks
 * outlive a single test, so cleanup() resets the first and the test that changes the second puts
 * it back.
 */
#include "app/Config.h"
#include "folders/FolderTreeHost.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowTools.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QAction>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using ToolMember = MainWindowTools::Opener MainWindowTools::*;
// QTest stores column values by metatype, so this pointer to member has to be declared as one.
Q_DECLARE_METATYPE(ToolMember)

// The Tools and View menus open windows that start-up installs: each
// command reaches its own window, with the main window as parent, and does
// nothing while none is installed.
class TestMainWindowTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startFreshStore()); }

    // Runs after each data row, passed or failed: the installed opener captures a local list by
    // reference and must not outlive its row.
    void cleanup() { MainWindowTools::installed() = MainWindowTools(); }

    void commandsOpenTheirWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<ToolMember>("tool");
        QTest::newRow("accounts") << u"Accounts"_s << &MainWindowTools::accounts;
        QTest::newRow("new account") << u"CreateAccount"_s << &MainWindowTools::newAccount;
        QTest::newRow("new identity") << u"CreateIdentity"_s << &MainWindowTools::newIdentity;
        QTest::newRow("identities") << u"Identities"_s << &MainWindowTools::identities;
        QTest::newRow("mailing lists") << u"MailingLists"_s << &MainWindowTools::mailingLists;
        QTest::newRow("filters") << u"Filters"_s << &MainWindowTools::filters;
        QTest::newRow("junk") << u"JunkFiltering"_s << &MainWindowTools::junk;
        QTest::newRow("address book") << u"AddressBook"_s << &MainWindowTools::addressBook;
        QTest::newRow("calendar") << u"Calendar"_s << &MainWindowTools::calendar;
        QTest::newRow("templates") << u"Templates"_s << &MainWindowTools::templates;
        QTest::newRow("options") << u"Options"_s << &MainWindowTools::options;
    }

    void commandsOpenTheirWindow()
    {
        QFETCH(QString, action);
        QFETCH(ToolMember, tool);
        MainWindow window;
        QAction *command = window.action(action);
        QVERIFY2(command, qPrintable(action));

        command->trigger(); // nothing installed: nothing happens

        QList<QWidget *> parents;
        // Set after the window was built, so the command has to look its opener up when triggered,
        // not when the action is made.
        MainWindowTools::installed().*tool = [&parents](QWidget *parent) { parents << parent; };
        command->trigger();
        QCOMPARE(parents, QList<QWidget *>{&window});
    }

    // The search and the newsgroup subscription open through the windows
    // the folder tree uses too, with the main window as parent.
    void searchAndSubscriptionOpenTheirWindows()
    {
        MainWindow window;
        QList<QWidget *> searchParents;
        QList<QWidget *> subscriptionParents;
        QList<Account *> accounts;
        FolderTreeHost::Windows &windows = FolderTreeHost::windows();
        // cleanup() does not cover this table, and the lambdas below refer to locals.
        const FolderTreeHost::Windows saved = windows;
        windows.showSearch = [&](Group *, QWidget *parent) { searchParents << parent; };
        windows.showSubscriptionWindow = [&](Account *account, QWidget *parent) {
            accounts << account;
            subscriptionParents << parent;
        };
        window.action(u"Search"_s)->trigger();
        window.action(u"NewsgroupSubscription"_s)->trigger();
        // Put back ahead of the comparisons, because a failed QCOMPARE returns from the function
        // at once.
        windows = saved;
        QCOMPARE(searchParents, QList<QWidget *>{&window});
        QCOMPARE(subscriptionParents, QList<QWidget *>{&window});
        // One call, with a null account: the menu command names none.
        QCOMPARE(accounts, QList<Account *>{nullptr});
    }
};

QUILLOMAR_TEST_MAIN(TestMainWindowTools)
#include "tst_MainWindowTools.moc"
