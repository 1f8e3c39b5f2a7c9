// The IMAP engine against a real Dovecot on loopback, changed behind the
// client's back with doveadm as a second client would: offline transfers
// (50 per connection, the next connection logged in ahead, UIDVALIDITY
// changes, deletion on the server, store refusals), logins that need
// literals, and encrypted connections.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "protocols/TSocket.h"
#include "protocols/imap/IMAPFetcher.h"
#include "protocols/imap/IMAPWarmConnection.h"
#include "store/Group.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/StoreSession.h"
#include "support/BinBlocker.h"
#include "support/BinSyncFailure.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {
const QString Password = QStringLiteral("imap-secret");
} // namespace

class TestIMAPDovecot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (const char *user : {"olga", "otto", "oscar", "ona", "onb", "oda", "owen", "owt", "ova",
                                 "tls", "oli", "olaf", "osya", "osyb", "oka", "okb", "okc", "okd"})
            m_dovecot.addUser(QLatin1String(user), Password);
        m_dovecot.addUser(QStringLiteral("DOMAIN\\user"), SpecialPassword);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
    }

    void cleanup()
    {
        m_engines.clear();
        Account::clearAll();
    }

    // 80 new messages: 50 on the first connection (which asks for another
    // transfer), the other 30 on the second, none on the third.
    void offlineFiftyPerConnection()
    {
        const QString user = QStringLiteral("olga");
        QVERIFY2(fillInbox(user, numberedSubjects("m", 1, 80)), qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, 0);
        bool again = false;
        QVERIFY(runTransfer(account, &again));
        QVERIFY(again);
        QCOMPARE(sortedSubjects(Group::inbox()), numberedSubjects("m", 1, 50));
        // The second connection logged in while the first one's messages
        // were stored; the next transfer goes on with it, and the one after
        // the last (nothing new) connects itself: three logins, not four.
        QTRY_VERIFY(IMAPWarmConnection::isReady(account));
        QTRY_COMPARE(loginCount(user), 2);
        QVERIFY(runTransfer(account, &again));
        QVERIFY(!again);
        QCOMPARE(sortedSubjects(Group::inbox()), numberedSubjects("m", 1, 80));
        QVERIFY(!IMAPWarmConnection::isReady(account));
        QVERIFY(runTransfer(account, &again));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 80);
        QCOMPARE(m_dovecot.uids(user).size(), 80);
        QTRY_COMPARE(loginCount(user), 3);
    }

    // A connection logged in ahead is only taken while the account still
    // has the settings it logged in with: after a password change the next
    // transfer logs in itself and fails as it should. A failed transfer
    // leaves no connection behind, and the next one goes on from there.
    void offlineWarmConnectionFollowsTheAccount()
    {
        const QString user = QStringLiteral("owen");
        const QList<QByteArray> subjects = numberedSubjects("w", 1, 60);
        QVERIFY2(fillInbox(user, subjects), qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, 0);
        bool again = false;
        QVERIFY(runTransfer(account, &again));
        QVERIFY(again);
        QTRY_VERIFY(IMAPWarmConnection::isReady(account));

        account->setPassword(QStringLiteral("not the password"));
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
        FetcherRecorder refused(m_engines.back().get());
        QMetaObject::invokeMethod(m_engines.back().get(), &IMAPFetcher::start,
                                  Qt::QueuedConnection);
        QVERIFY(refused.waitForEnd(60000));
        // Dovecot's NO to the login is a refused login: the account asks
        // for the password before it logs in again.
        QCOMPARE(refused.fatalReason(), FetchLoginRefused);
        QVERIFY(!IMAPWarmConnection::isReady(account));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 50);

        account->setPassword(Password);
        QVERIFY(runTransfer(account, &again));
        QVERIFY(!again);
        QCOMPARE(sortedSubjects(Group::inbox()), subjects);
    }

    // The message-ID snapshot is written once, at the end of the last
    // connection of a transfer. A kill between two connections loses no ID
    // (the start rebuilds them from the journal), and the transfer then
    // goes on where it stopped; its end leaves nothing to recover.
    void offlineIdsSurviveAKillBetweenConnections()
    {
        const QString user = QStringLiteral("oda");
        const QList<QByteArray> subjects = numberedSubjects("k", 1, 60);
        QVERIFY2(fillInbox(user, subjects), qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, 0);
        const auto idsFound = [&subjects](int count) {
            for (int i = 0; i < subjects.size(); ++i) {
                const QList<MessageRef> found = findMessagesById(
                        QString::fromLatin1(subjects.at(i) + "@example.org"));
                const bool expected = i < count;
                if (found.size() != (expected ? 1 : 0)
                    || (expected && found.first().group.data() != Group::inbox())) {
                    qWarning() << subjects.at(i) << "found" << found.size() << "times";
                    return false;
                }
            }
            return true;
        };

        bool again = false;
        QVERIFY(runTransfer(account, &again));
        QVERIFY(again);
        QVERIFY(storeNeedsRecovery());
        QVERIFY(restartStoreAfterKill());
        QVERIFY(idsFound(50));

        QVERIFY(runTransfer(account, &again));
        QVERIFY(!again);
        QVERIFY(!storeNeedsRecovery());
        QVERIFY(!messageIdIndexChanged());
        QVERIFY(restartStoreAfterKill());
        QVERIFY(idsFound(60));
        QCOMPARE(sortedSubjects(Group::inbox()), subjects);
    }

    // With FlushMail the account's last UID is on disk as soon as the
    // messages are: a kill before the periodic save must not make the next
    // start fetch them again. Without it the catalogue waits for that save.
    void offlineLastUidWrittenWithTheMessages_data()
    {
        QTest::addColumn<bool>("flushMail");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("lastUidOnDisk");
        QTest::newRow("flush") << true << QStringLiteral("oli") << QByteArray("L4");
        QTest::newRow("no flush") << false << QStringLiteral("olaf") << QByteArray("L0");
    }

    void offlineLastUidWrittenWithTheMessages()
    {
        QFETCH(bool, flushMail);
        QFETCH(QString, user);
        QFETCH(QByteArray, lastUidOnDisk);
        setConfigBool(Cfg::FlushMail, flushMail);
        const auto restore = qScopeGuard([] { setConfigBool(Cfg::FlushMail, true); });
        QVERIFY2(fillInbox(user, numberedSubjects("u", 1, 4)), qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, 0);
        QVERIFY(runTransfer(account));
        QCOMPARE(account->lastUid(), 4u);

        QFile catalogue(configPathOrEmpty(QStringLiteral("Accounts/Index"), false));
        QByteArray field;
        if (catalogue.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : catalogue.readAll().split('\n')) {
                if (!line.startsWith(QByteArray(user.toUtf8() + '\t')))
                    continue;
                for (const QByteArray &tagged : line.split('\t'))
                    if (tagged.startsWith('L'))
                        field = tagged;
            }
        }
        if (flushMail)
            QCOMPARE(field, lastUidOnDisk);
        else
            QVERIFY2(field.isEmpty() || field == lastUidOnDisk, field.constData());
    }

    // The bin cannot be synced once the first message is in it: the
    // transfer ends there (reason 2) with the last UID unmoved and nothing
    // marked deleted, and the next transfer counts the copy the store
    // holds instead of storing it twice.
    void offlineBinSyncFailureEndsTransfer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<quint32>("flags");
        QTest::newRow("deleting from the server") << QStringLiteral("osya")
                                                  << quint32(Account::DeleteFromServer);
        QTest::newRow("leaving them there") << QStringLiteral("osyb") << quint32(0);
    }

    void offlineBinSyncFailureEndsTransfer()
    {
        QFETCH(QString, user);
        QFETCH(quint32, flags);
        const QList<QByteArray> subjects = numberedSubjects("y", 1, 3);
        QVERIFY2(fillInbox(user, subjects), qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, flags);
        {
            BinSyncFailure failing(Group::inbox());
            m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
            FetcherRecorder first(m_engines.back().get());
            QMetaObject::invokeMethod(m_engines.back().get(), &IMAPFetcher::start,
                                      Qt::QueuedConnection);
            QVERIFY(first.waitForEnd(60000));
            QCOMPARE(first.fatalReason(), FetchLocalFailure);
            QCOMPARE(failing.failures(), 1);
        }
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 1);
        QCOMPARE(account->lastUid(), 0u);
        QCOMPARE(m_dovecot.uids(user).size(), 3);

        QVERIFY(runTransfer(account));
        QCOMPARE(sortedSubjects(Group::inbox()), subjects);
        QCOMPARE(m_dovecot.uids(user).size(), (flags & Account::DeleteFromServer) ? 0 : 3);
    }

    // The last UID reaches the disk once per fetch command, after the
    // command's messages: a kill in between leaves messages stored above
    // the value the next start reads. That start fetches them again and
    // counts each as stored, whether the kill took a whole command, part
    // of one, or came after an earlier command's last UID was written;
    // only the messages never stored are added. Messages without a
    // Message-ID are recognised by their account and UID.
    void offlineStoredAboveTheLastUidOnDisk_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("storedBeforeKill");
        QTest::addColumn<int>("onServer");
        QTest::addColumn<quint32>("lastUidAfterKill");
        QTest::addColumn<bool>("withIds");
        QTest::newRow("a whole command stored") << QStringLiteral("oka") << 5 << 5 << 0u << true;
        QTest::newRow("part of a command stored") << QStringLiteral("okb") << 3 << 7 << 0u << true;
        QTest::newRow("after an earlier command's last UID")
                << QStringLiteral("okc") << 6 << 8 << 2u << true;
        QTest::newRow("part of a command stored, no Message-IDs")
                << QStringLiteral("okd") << 3 << 7 << 1u << false;
    }

    void offlineStoredAboveTheLastUidOnDisk()
    {
        QFETCH(QString, user);
        QFETCH(int, storedBeforeKill);
        QFETCH(int, onServer);
        QFETCH(quint32, lastUidAfterKill);
        QFETCH(bool, withIds);
        const QList<QByteArray> subjects = numberedSubjects("s", 1, onServer);
        const auto text = [withIds](const QByteArray &subject) {
            QByteArray message = numberedMessage(subject);
            if (!withIds)
                message.remove(message.indexOf("Message-ID:"), subject.size() + 27);
            return message;
        };
        for (const QByteArray &subject : subjects.mid(0, storedBeforeKill))
            QVERIFY2(m_dovecot.deliver(user, text(subject)), qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, 0);
        QVERIFY(runTransfer(account));
        QCOMPARE(account->lastUid(), quint32(storedBeforeKill));
        for (const QByteArray &subject : subjects.mid(storedBeforeKill))
            QVERIFY2(m_dovecot.deliver(user, text(subject)), qPrintable(m_dovecot.errorString()));

        // The account as the start after the kill reads it.
        AccountSettings settings = account->settings();
        settings.lastUid = lastUidAfterKill;
        m_engines.clear();
        Account::clearAll();
        QVERIFY(restartStoreAfterKill());
        Account *restarted = new Account(settings);
        QVERIFY(restarted->mayHoldUidsAboveLast());
        QVERIFY(runTransfer(restarted));

        QCOMPARE(sortedSubjects(Group::inbox()), subjects);
        QCOMPARE(restarted->lastUid(), quint32(onServer));
        QCOMPARE(lastUidOnDisk(user), std::optional<quint32>(onServer));
        QVERIFY(!restarted->mayHoldUidsAboveLast());
    }

    // A new UIDVALIDITY makes the next transfer fetch the whole INBOX again.
    void offlineUidValidityChange()
    {
        const QString user = QStringLiteral("otto");
        for (const QByteArray &subject : numberedSubjects("v", 1, 3))
            QVERIFY2(m_dovecot.deliver(user, numberedMessage(subject)),
                     qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, 0);
        QVERIFY(runTransfer(account));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 3);
        const quint32 validity = account->validity();
        QVERIFY(runTransfer(account));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 3);
        QVERIFY2(m_dovecot.doveadm({QStringLiteral("mailbox"), QStringLiteral("update"),
                                    QStringLiteral("-u"), user, QStringLiteral("--uid-validity"),
                                    QString::number(validity + 1000), QStringLiteral("INBOX")}),
                 qPrintable(m_dovecot.errorString()));
        QVERIFY(runTransfer(account));
        QCOMPARE(account->validity(), validity + 1000);
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 6);
    }

    // Over two connections, the second logged in while the first still
    // marked and expunged its messages.
    void offlineDeleteFromServer()
    {
        const QString user = QStringLiteral("oscar");
        QVERIFY2(fillInbox(user, numberedSubjects("d", 1, 54)),
                 qPrintable(m_dovecot.errorString()));
        Account *account = offlineAccount(user, Account::DeleteFromServer);
        bool again = false;
        QVERIFY(runTransfer(account, &again));
        QVERIFY(again);
        QCOMPARE(m_dovecot.uids(user).size(), 4);
        QTRY_VERIFY(IMAPWarmConnection::isReady(account));
        QVERIFY(runTransfer(account, &again));
        QVERIFY(!again);
        QCOMPARE(sortedSubjects(Group::inbox()), numberedSubjects("d", 1, 54));
        QCOMPARE(m_dovecot.uids(user).size(), 0);
        QVERIFY2(m_dovecot.errorString().isEmpty(), qPrintable(m_dovecot.errorString()));
        QTRY_COMPARE(loginCount(user), 2);
    }

    // The store refuses the second message: the transfer ends with reason
    // 2, the refused message stays on the server (not \Deleted, not
    // expunged, last UID below it) and arrives with the next transfer, once,
    // whether the messages were asked for one by one (deleting) or together.
    void offlineStoreRefusal_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("deleting");
        QTest::newRow("deleting on the server") << QStringLiteral("ona") << true;
        QTest::newRow("leaving on the server") << QStringLiteral("onb") << false;
    }

    void offlineStoreRefusal()
    {
        QFETCH(QString, user);
        QFETCH(bool, deleting);
        for (const QByteArray &subject : numberedSubjects("r", 1, 3))
            QVERIFY(m_dovecot.deliver(user, numberedMessage(subject)));
        Account *account = offlineAccount(user, deleting ? Account::DeleteFromServer : 0);
        {
            BinBlocker blocker(Group::inbox());
            m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
            FetcherRecorder first(m_engines.back().get());
            QMetaObject::invokeMethod(m_engines.back().get(), &IMAPFetcher::start,
                                      Qt::QueuedConnection);
            const bool ended = first.waitForEnd();
            QVERIFY(blocker.blocked());
            QVERIFY(blocker.restore());
            QVERIFY(ended);
            QCOMPARE(first.fatalReason(), FetchLocalFailure);
        }
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 1);
        QCOMPARE(account->lastUid(), 1u);
        QCOMPARE(m_dovecot.uids(user).size(), 3);
        QVERIFY(!m_dovecot.flagsOf(user, QStringLiteral("INBOX"), 2).contains(QLatin1String("Deleted")));

        QVERIFY(runTransfer(account));
        QCOMPARE(sortedSubjects(Group::inbox()), numberedSubjects("r", 1, 3));
        QCOMPARE(m_dovecot.uids(user).size(), deleting ? 0 : 3);
    }

    // With the size limit below one message's RFC822.SIZE, that message
    // stays on the server (not \Deleted, not fetched) with one error at each
    // transfer, while the others arrive once and leave the server; once the
    // limit is raised it arrives too.
    void offlineOversizedLeftOnServer()
    {
        const QString user = QStringLiteral("ova");
        QByteArray large = "From: big@example.org\nSubject: large\n\n";
        for (int line = 0; line < 150; ++line)
            large += QByteArray(59, 'x') + '\n';
        QVERIFY(m_dovecot.deliver(user, numberedMessage("z001")));
        QVERIFY(m_dovecot.deliver(user, large));
        QVERIFY(m_dovecot.deliver(user, numberedMessage("z003")));
        const auto restore
                = qScopeGuard([] { setConfigInt(Cfg::MaxMessageSize, 1073741824); });
        setConfigInt(Cfg::MaxMessageSize, 4000);
        Account *account = offlineAccount(user, Account::DeleteFromServer);
        for (int transfer = 0; transfer < 2; ++transfer) {
            m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
            FetcherRecorder recorder(m_engines.back().get());
            QMetaObject::invokeMethod(m_engines.back().get(), &IMAPFetcher::start,
                                      Qt::QueuedConnection);
            QVERIFY(recorder.waitForEnd(60000));
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            QCOMPARE(recorder.reports().size(), 1);
            QVERIFY2(recorder.reports().at(0).text.startsWith(
                             QStringLiteral("Message 2 on the server is larger than")),
                     qPrintable(recorder.reports().at(0).text));
            QCOMPARE(sortedSubjects(Group::inbox()), numberedSubjects("z", 1, 1)
                                                             + numberedSubjects("z", 3, 3));
            QCOMPARE(m_dovecot.uids(user), QList<quint32>{2});
            QVERIFY(!m_dovecot.flagsOf(user, QStringLiteral("INBOX"), 2)
                             .contains(QLatin1String("Deleted")));
        }
        setConfigInt(Cfg::MaxMessageSize, 1073741824);
        QVERIFY(runTransfer(account));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 3);
        QCOMPARE(m_dovecot.uids(user).size(), 0);
    }

    // "DOMAIN\user" travels as a literal, the password with a quote, a
    // backslash and non-ASCII characters too; the log holds no form of it.
    void domainUserLogin()
    {
        const QString user = QStringLiteral("DOMAIN\\user");
        QVERIFY2(m_dovecot.deliver(user, numberedMessage("domain")),
                 qPrintable(m_dovecot.errorString()));
        AccountSettings settings = offlineSettings(user, Account::LogAll);
        settings.password = SpecialPassword;
        Account *account = new Account(settings);
        QVERIFY(runTransfer(account));
        QCOMPARE(sortedSubjects(Group::inbox()), QList<QByteArray>{"domain"});
        account->closeLog();
        QFile log(account->logFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("LOGIN {11}"));
        QVERIFY(!text.contains(SpecialPassword.toUtf8()));
        QVERIFY(!text.contains(SpecialPassword.toLatin1()));
        QVERIFY(!text.contains("q\\\"uo"));
        QVERIFY(!text.contains("q\"uo"));
        QVERIFY(!text.contains("gr\xc3\xbc"));
    }

    void encryptedConnections_data()
    {
        QTest::addColumn<bool>("atConnect");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STARTTLS on the plain port") << false;
    }

    void encryptedConnections()
    {
        QFETCH(bool, atConnect);
        const QString user = QStringLiteral("tls");
        QVERIFY(m_dovecot.deliver(user, numberedMessage(atConnect ? "tls" : "starttls")));
        quint32 flags = Account::Encrypt | Account::LogAll | Account::DeleteFromServer;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        AccountSettings settings = offlineSettings(user, flags);
        settings.port = atConnect ? m_dovecot.imapsPort() : m_dovecot.imapPort();
        Account *account = new Account(settings);
        QVERIFY(runTransfer(account));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 1);
        account->closeLog();
        QFile log(account->logFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QCOMPARE(text.contains("STARTTLS"), !atConnect);
        QVERIFY(!text.contains(Password.toLatin1()));
    }

    // Over TLS from the first byte the next connection is made ahead too,
    // checked against the server's certificate as any other.
    void offlineWarmConnectionOverTls()
    {
        const QString user = QStringLiteral("owt");
        const QList<QByteArray> subjects = numberedSubjects("t", 1, 51);
        QVERIFY2(fillInbox(user, subjects), qPrintable(m_dovecot.errorString()));
        AccountSettings settings
                = offlineSettings(user, Account::Encrypt | Account::EncryptAtConnect);
        settings.port = m_dovecot.imapsPort();
        Account *account = new Account(settings);
        bool again = false;
        QVERIFY(runTransfer(account, &again));
        QVERIFY(again);
        QTRY_VERIFY(IMAPWarmConnection::isReady(account));
        QVERIFY(runTransfer(account, &again));
        QVERIFY(!again);
        QCOMPARE(sortedSubjects(Group::inbox()), subjects);
        QTRY_COMPARE(loginCount(user), 2);
    }

private:
    const QString SpecialPassword = QStringLiteral("q\"uo\\te gr\u00fc\u00df");

    AccountSettings offlineSettings(const QString &user, quint32 flags)
    {
        return imapAccountSettings(m_dovecot, Account::OfflineImap, user, Password, flags);
    }

    Account *offlineAccount(const QString &user, quint32 flags)
    {
        return new Account(offlineSettings(user, flags));
    }

    // A message for each subject in user's INBOX.
    bool fillInbox(const QString &user, const QList<QByteArray> &subjects)
    {
        QList<QByteArray> messages;
        for (const QByteArray &subject : subjects)
            messages.append(numberedMessage(subject));
        return m_dovecot.fillInbox(user, messages);
    }

    // How many logins of user the server has logged.
    int loginCount(const QString &user) const
    {
        QFile log(m_dovecot.logPath());
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        return int(log.readAll().count(QByteArray("Login: user=<" + user.toUtf8() + ">")));
    }

    // One offline transfer; true when it completed.
    bool runTransfer(Account *account, bool *again = nullptr)
    {
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
        IMAPFetcher *engine = m_engines.back().get();
        FetcherRecorder recorder(engine);
        bool more = false;
        connect(engine, &Fetcher::fetchComplete, this, [&more](Fetcher *, bool value) { more = value; });
        QMetaObject::invokeMethod(engine, &IMAPFetcher::start, Qt::QueuedConnection);
        if (!recorder.waitForEnd(60000) || !recorder.completed()) {
            qWarning() << "transfer failed:" << recorder.fatalReason() << recorder.fatalText();
            return false;
        }
        if (again)
            *again = more;
        return true;
    }

    DovecotServer m_dovecot;
    MemoryPasswordStore m_keyring;
    std::vector<std::unique_ptr<IMAPFetcher>> m_engines;
};

QUILLOMAR_TEST_MAIN(TestIMAPDovecot)
#include "tst_IMAPDovecot.moc"
