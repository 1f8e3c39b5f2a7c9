// A POP3 account pointed at a port that accepts the connection and never
// greets, as a server's POP3S port does while it waits for the TLS
// handshake of a plain connection: the transfer ends within the time-out
// with an error that names the port as one that may expect TLS at connect,
// and the timer does not repeat the wait until the user acts.

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "protocols/TransferEngineMakers.h"
#include "support/MemoryPasswordStore.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A POP3 account on the server's port, on a one-second timer.
Account *silentAccount(quint16 port, quint32 flags = 0)
{
    AccountSettings settings;
    settings.name = u"silent"_s;
    settings.type = Account::Pop3;
    settings.host = u"127.0.0.1"_s;
    settings.port = port;
    settings.user = u"ann"_s;
    settings.password = u"pw"_s;
    settings.flags = flags;
    settings.autoTransferSeconds = 1;
    return new Account(settings);
}

} // namespace

class TestSilentServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
        setConfigBool(Cfg::Online, true);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
    }

    void cleanup()
    {
        Account::clearAllErrors();
        Account::clearAll();
    }

    void noGreetingEndsWithTheTlsHint_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::newRow("no encryption") << 0u;
        QTest::newRow("STARTTLS") << quint32(Account::Encrypt);
    }
    void noGreetingEndsWithTheTlsHint()
    {
        QFETCH(quint32, flags);
        const int timeout = 2;
        setConfigInt(Cfg::POPTimeout, timeout);
        ScriptedServer server; // no step: it never says a word
        const quint16 port = server.listen();
        Account *account = silentAccount(port, flags);

        QElapsedTimer clock;
        clock.start();
        account->transfer(true, true); // the user's Ctrl+M
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0, 20000);
        // Within the time-out (and the load of a shared machine).
        QVERIFY2(clock.elapsed() < (timeout + 8) * 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(account->lastErrorText().contains(u"may expect TLS at connect"_s)
                         && account->lastErrorText().contains(QString::number(port)),
                 qPrintable(account->lastErrorText()));
        QCOMPARE(server.connectionCount(), 1);
        QVERIFY(server.received().isEmpty());

        // The timer's transfers do not repeat the wait.
        for (int tick = 0; tick < 2; ++tick) {
            QTest::qWait(1100);
            Account::autoTransfer(false);
        }
        QTest::qWait(200);
        QCOMPARE(account->runningCount(), 0);
        QCOMPARE(server.connectionCount(), 1);

        // The user's next transfer tries again.
        account->transfer(true, true);
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0, 20000);
        setConfigInt(Cfg::POPTimeout, 120);
    }

    // A changed port lets the timer's transfers run again.
    void changedPortReleasesTheTimer()
    {
        setConfigInt(Cfg::POPTimeout, 1);
        ScriptedServer server;
        const quint16 port = server.listen();
        Account *account = silentAccount(port);
        account->transfer(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(account->runningCount() == 0, 20000);
        QVERIFY(account->automaticTransfersHeld());
        account->setPort(port + 1);
        QVERIFY(!account->automaticTransfersHeld());
        setConfigInt(Cfg::POPTimeout, 120);
    }
};

QUILLOMAR_TEST_MAIN(TestSilentServer)
#include "tst_SilentServer.moc"
