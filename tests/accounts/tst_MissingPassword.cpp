// An account whose password is not known (no keyring running, or none
// stored in it) asks for its login details before it connects, once, and
// never logs in with an empty password. Against a real Dovecot, with the
// account read from the catalogue the way a restart reads it.

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "protocols/Fetcher.h"
#include "protocols/TSocket.h"
#include "protocols/TransferEngineMakers.h"
#include "store/Group.h"
#include "support/ConfigFiles.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString Password = u"known-only-to-the-user"_s;

// What the keyring holds for the account at the restart.
enum class Keyring {
    NotRunning, // every request fails
    Empty, // running, no entry for the account
    HoldsPassword,
};

// How the user answers the login prompt.
enum class Answer {
    Password, // types the password
    Cancel,
    EmptyPassword, // presses "Login" with the field left empty
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestMissingPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (int i = 0; i < 8; ++i)
            m_dovecot.addUser(u"nopw%1"_s.arg(i), Password);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
        setConfigBool(Cfg::Online, true);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        removeConfigFolder(u"Accounts"_s);
        m_keyring.entries.clear();
        m_keyring.available = true;
    }

    void cleanup()
    {
        setAccountDialogs(AccountDialogs());
        Account::clearAllErrors();
        Account::clearAll();
    }

    void askedOnceBeforeConnecting_data()
    {
        QTest::addColumn<int>("keyring");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("fetched");

        QTest::newRow("no keyring: asked, then fetched")
                << int(Keyring::NotRunning) << int(Answer::Password) << 1 << true;
        QTest::newRow("nothing in the keyring: asked, then fetched")
                << int(Keyring::Empty) << int(Answer::Password) << 1 << true;
        QTest::newRow("no keyring, prompt cancelled: no connection")
                << int(Keyring::NotRunning) << int(Answer::Cancel) << 1 << false;
        QTest::newRow("no keyring, password left empty: no connection")
                << int(Keyring::NotRunning) << int(Answer::EmptyPassword) << 1 << false;
        QTest::newRow("password in the keyring: nothing asked")
                << int(Keyring::HoldsPassword) << int(Answer::Cancel) << 0 << true;
    }

    void askedOnceBeforeConnecting()
    {
        QFETCH(int, keyring);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(bool, fetched);

        const QString user = u"nopw%1"_s.arg(m_nextUser++);
        const QByteArray subject = "for-" + user.toLatin1();
        QVERIFY2(m_dovecot.deliver(user, "From: a@example.org\nSubject: " + subject + "\n\nhi\n"),
                 qPrintable(m_dovecot.errorString()));

        // The catalogue as the previous run left it: the password field is
        // empty, the keyring was to hold it.
        const int id = 7;
        m_keyring.available = Keyring(keyring) != Keyring::NotRunning;
        if (Keyring(keyring) == Keyring::HoldsPassword)
            m_keyring.entries.insert(u"account-%1"_s.arg(id), Password);
        const QByteArray line = user.toLatin1() + "\tlocalhost\t" + user.toLatin1() + "\t\tA"
                + QByteArray::number(id) + "\tT2\tP" + QByteArray::number(m_dovecot.pop3Port())
                + "\tF" + QByteArray::number(Account::LogAll) + '\n';
        QVERIFY(writeConfigFile(u"Accounts/Index"_s, QByteArray::number(id) + '\n' + line + "end\n"));
        QVERIFY(Account::loadAll(false));
        Account *account = Account::find(id);
        QVERIFY(account);

        int asked = 0;
        int enginesWhenAsked = -1;
        AccountDialogs dialogs;
        dialogs.askLogin = [&](Account *, QString &, QString &password, bool &) {
            ++asked;
            enginesWhenAsked = int(Fetcher::liveFetchers().size());
            if (Answer(answer) == Answer::Cancel)
                return false;
            if (Answer(answer) == Answer::Password)
                password = Password;
            return true;
        };
        setAccountDialogs(dialogs);

        // The start-up's first transfer comes before the keyring answered.
        account->transfer(true, true);
        QTRY_VERIFY(!account->isPasswordPending());
        QTRY_COMPARE_WITH_TIMEOUT(asked, questions, 10000);
        if (questions > 0)
            QCOMPARE(enginesWhenAsked, 0);

        if (fetched) {
            QTRY_VERIFY_WITH_TIMEOUT(groupMessageTexts(Group::inbox()).size() == 1
                                             && account->runningCount() == 0,
                                     30000);
            QVERIFY(groupMessageTexts(Group::inbox()).constFirst().contains(subject));
            QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
            // Once in the run: the next transfer does not ask again.
            account->transfer(true, true);
            QTRY_COMPARE_WITH_TIMEOUT(account->runningCount(), 0, 30000);
            QCOMPARE(asked, questions);
        } else {
            // Nothing connected at all, so nothing could fail.
            QTest::qWait(200);
            QCOMPARE(account->runningCount(), 0);
            QVERIFY(Fetcher::liveFetchers().isEmpty());
            QCOMPARE(groupMessageTexts(Group::inbox()).size(), 0);
            QVERIFY(account->transferErrors().isEmpty());
        }

        // No login went out that the server had to refuse.
        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        QVERIFY2(!log.contains("-ERR"), log.constData());
        QVERIFY(!log.contains(Password.toLatin1()));
        const QByteArray serverLog = fileBytes(m_dovecot.logPath());
        for (const QByteArray &serverLine : serverLog.split('\n')) {
            if (serverLine.contains(QByteArray("user=<" + user.toLatin1() + '>')))
                QVERIFY2(!serverLine.contains("auth failed"), serverLine.constData());
        }
        QCOMPARE(serverLog.contains(QByteArray("Login: user=<" + user.toLatin1() + '>')), fetched);
    }

    // An online IMAP account whose password the server refuses: the next
    // transfer asks once, and no LOGIN goes out again until the prompt is
    // answered, whatever the timer, Ctrl+M or a folder open ask for
    // meanwhile.
    void refusedImapLoginAsksBeforeTheNextLogin()
    {
        ScriptedServer server;
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"ann\" \"wrong\"",
                 "0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n"},
        });
        AccountSettings settings;
        settings.name = u"refused"_s;
        settings.type = Account::OnlineImap;
        settings.host = u"127.0.0.1"_s;
        settings.port = server.listen();
        settings.user = u"ann"_s;
        settings.password = u"wrong"_s;
        settings.autoTransferSeconds = 1;
        auto *account = new Account(settings);
        QVERIFY(Group::findOrCreate(u"INBOX"_s, Group::ImapMailboxType, account, true, false));
        QTRY_VERIFY(!account->isPasswordPending());
        const auto logins = [&server] {
            int count = 0;
            for (const QByteArray &line : server.received())
                count += line.contains(" LOGIN ") ? 1 : 0;
            return count;
        };

        int asked = 0;
        int connectionsWhileAsked = -1;
        AccountDialogs dialogs;
        dialogs.askLogin = [&](Account *, QString &, QString &, bool &) {
            ++asked;
            // What a user does while the prompt is open: the timer fires,
            // Ctrl+M, a folder of the account is opened.
            QTest::qWait(2100);
            Account::autoTransfer(false);
            account->transfer(true, true);
            (void)account->makeLastingFetcher(false);
            QTest::qWait(500);
            connectionsWhileAsked = server.connectionCount();
            return false; // cancelled
        };
        setAccountDialogs(dialogs);

        account->transfer(true, true);
        QTRY_VERIFY2_WITH_TIMEOUT(logins() == 1 && account->runningCount() == 0,
                                  qPrintable(u"%1 logins, %2 running, %3 asked; %4"_s.arg(logins())
                                                     .arg(account->runningCount())
                                                     .arg(asked)
                                                     .arg(QString::fromLatin1(server.mismatch()))),
                                  20000);
        // A refused login, not an unexpected answer: the login is asked for.
        QVERIFY(!account->loginKnown());
        QCOMPARE(asked, 0); // nothing asked inside the engine's report

        // The timer's next transfer asks, once, from the event loop.
        QTest::qWait(2100);
        Account::autoTransfer(false);
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 10000);
        QCOMPARE(connectionsWhileAsked, 1);
        QCOMPARE(logins(), 1);

        // Cancelled: still no login; the next transfer asks again.
        (void)account->makeLastingFetcher(false);
        QTest::qWait(200);
        account->transfer(true, true);
        QCOMPARE(asked, 2);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(logins(), 1);
        // The store goes with the account: its folder is no file-backed one.
        Account::clearAll();
        QVERIFY(startFreshStore());
    }

private:
    DovecotServer m_dovecot;
    MemoryPasswordStore m_keyring;
    int m_nextUser = 0;
};

QUILLOMAR_TEST_MAIN(TestMissingPassword)
#include "tst_MissingPassword.moc"
