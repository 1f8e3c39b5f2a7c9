#include "app/Config.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowTools.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QAction>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using ToolMember = MainWindowTools::Opener MainWindowTools::*;
Q_DECLARE_METATYPE(ToolMember)

// The Tools and View menus open windows that start-up installs: each
// command reaches its own window, with the main window as parent, and does
// nothing while none is installed.
class TestMainWindowTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startFreshStore()); }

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
        MainWindowTools::installed().*tool = [&parents](QWidget *parent) { parents << parent; };
        command->trigger();
        QCOMPARE(parents, QList<QWidget *>{&window});
    }
};

QUILLOMAR_TEST_MAIN(TestMainWindowTools)
#include "tst_MainWindowTools.moc"
