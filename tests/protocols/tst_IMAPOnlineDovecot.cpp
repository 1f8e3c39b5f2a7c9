// Online IMAP against a real Dovecot on loopback, changed behind the
// client's back with doveadm as a second client would: the mirrored INBOX
// of the lasting connection, folder commands and listings, bodies fetched
// on request, and certificates that must be refused.

#include "accounts/Account.h"
#include "app/Config.h"
#include "protocols/TSocket.h"
#include "protocols/imap/IMAPFetcher.h"
#include "store/Group.h"
#include "support/BinBlocker.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {
const QString Password = QStringLiteral("imap-secret");
} // namespace

class TestIMAPOnlineDovecot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (const char *user : {"ulla", "uwe", "body", "rita"})
            m_dovecot.addUser(QLatin1String(user), Password);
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

    void refusedCertificates_data()
    {
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("atConnect");
        QTest::newRow("wrong host, TLS from the first byte")
                << int(DovecotServer::Certificate::WrongHost) << true;
        QTest::newRow("wrong host, STARTTLS") << int(DovecotServer::Certificate::WrongHost) << false;
        QTest::newRow("unknown authority, TLS from the first byte")
                << int(DovecotServer::Certificate::UnknownAuthority) << true;
        QTest::newRow("unknown authority, STARTTLS")
                << int(DovecotServer::Certificate::UnknownAuthority) << false;
    }

    void refusedCertificates()
    {
        QFETCH(int, certificate);
        QFETCH(bool, atConnect);
        DovecotServer server;
        server.addUser(QStringLiteral("erin"), Password);
        QVERIFY2(server.start(DovecotServer::Certificate(certificate)),
                 qPrintable(server.errorString()));
        QVERIFY(server.deliver(QStringLiteral("erin"), numberedMessage("secret")));
        quint32 flags = Account::Encrypt | Account::LogAll;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        AccountSettings settings = offlineSettings(QStringLiteral("erin"), flags);
        settings.port = atConnect ? server.imapsPort() : server.imapPort();
        Account *account = new Account(settings);
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
        FetcherRecorder recorder(m_engines.back().get());
        QMetaObject::invokeMethod(m_engines.back().get(), &IMAPFetcher::start,
                                  Qt::QueuedConnection);
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchConnectFailed);
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 0);
        account->closeLog();
        QFile log(account->logFile());
        if (log.open(QIODevice::ReadOnly))
            QVERIFY(!log.readAll().contains(Password.toLatin1()));
    }

    // An online INBOX mirrored by the lasting engine: flags set and
    // messages expunged by another client show locally (the right ones,
    // also with a local copy missing), a flag set locally reaches the
    // server, and new mail is noticed by the keep-alive.
    void onlineMirror()
    {
        const QString user = QStringLiteral("ulla");
        for (const QByteArray &subject : numberedSubjects("o", 1, 6))
            QVERIFY(m_dovecot.deliver(user, numberedMessage(subject)));
        Account *account = onlineAccount(user, Account::LogAll);
        Group *inbox = onlineInbox(account);
        IMAPFetcher *engine = lastingEngine(account);
        FetcherRecorder recorder(engine);
        // The keep-alive runs all along: a synchronisation asked for while
        // a NOOP is out waits its turn.
        engine->setKeepAliveInterval(300);
        QVERIFY(engine->fetchGroup(inbox, false));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QCOMPARE(liveArticles(inbox), (QList<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(inbox->imapLastUid(), 6);

        // Another client sets flags; the next synchronisation shows them.
        QVERIFY(m_dovecot.doveadm({QStringLiteral("flags"), QStringLiteral("add"),
                                   QStringLiteral("-u"), user, QStringLiteral("\\Seen"),
                                   QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                                   QStringLiteral("uid"), QStringLiteral("1")}));
        QVERIFY(m_dovecot.doveadm({QStringLiteral("flags"), QStringLiteral("add"),
                                   QStringLiteral("-u"), user, QStringLiteral("\\Flagged"),
                                   QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                                   QStringLiteral("uid"), QStringLiteral("2")}));
        QVERIFY(engine->fetchGroup(inbox, true));
        QTRY_VERIFY_WITH_TIMEOUT(inbox->isRead(1) || recorder.ended(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(inbox->isFlagged(2) || recorder.ended(), 20000);
        QVERIFY(!inbox->isRead(2));
        QVERIFY(!inbox->isFlagged(1));

        // The local copy of 2 goes; then the other client expunges 3 and 4
        // (two EXPUNGEs for position 3 in a row): 3 and 4 go here, nothing
        // else.
        QVERIFY(inbox->deleteMessage(2, false, true, true));
        QVERIFY(m_dovecot.doveadm({QStringLiteral("expunge"), QStringLiteral("-u"), user,
                                   QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                                   QStringLiteral("uid"), QStringLiteral("3:4")}));
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->hasMessage(3) || recorder.ended(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->hasMessage(4) || recorder.ended(), 20000);
        QVERIFY2(!recorder.ended(), qPrintable(recorder.fatalText()));
        QCOMPARE(liveArticles(inbox), (QList<int>{1, 5, 6}));

        // A flag set here reaches the server; the local entry follows the
        // server's answer.
        QVERIFY(inbox->setFlagged(5, true));
        QTRY_VERIFY_WITH_TIMEOUT(m_dovecot.flagsOf(user, QStringLiteral("INBOX"), 5)
                                         .contains(QLatin1String("\\Flagged")),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(inbox->isFlagged(5) || recorder.ended(), 20000);

        // New mail is noticed by the keep-alive NOOP.
        QVERIFY(m_dovecot.deliver(user, numberedMessage("o-new")));
        QTRY_VERIFY_WITH_TIMEOUT(inbox->hasMessage(7) || recorder.ended(), 20000);
        QCOMPARE(subjectOf(inbox->messageData(7, true)), QByteArray("o-new"));
        QCOMPARE(recorder.reports().size(), 0);
        account->setOnlineFetcher(nullptr);
    }

    // Folder names with an umlaut, a double quote and an ampersand are
    // created, listed, renamed and deleted on the server; doveadm sees each
    // step. APPEND and COPY land where doveadm finds them.
    void folderCommands()
    {
        const QString user = QStringLiteral("uwe");
        QVERIFY(m_dovecot.deliver(user, numberedMessage("to-copy")));
        Account *account = onlineAccount(user, 0);
        Group *inbox = onlineInbox(account);
        IMAPFetcher *engine = lastingEngine(account);
        FetcherRecorder recorder(engine);
        QVERIFY(engine->fetchGroup(inbox, false));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QVERIFY(inbox->hasMessage(1));

        const QStringList folders{QStringLiteral("Entw\u00fcrfe"), QStringLiteral("say \"hi\""),
                                  QStringLiteral("Tom & Jerry")};
        for (const QString &name : folders)
            QVERIFY(engine->createFolder(name));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QCOMPARE(recorder.reports().size(), 0);
        const QStringList listed = m_dovecot.mailboxes(user);
        for (const QString &name : folders) {
            QVERIFY2(listed.contains(name), qPrintable(listed.join(QLatin1Char('|'))));
            QVERIFY(Group::find(name, Group::ImapFolderType));
        }

        // The listing reads them back decoded.
        {
            IMAPFetcher *lister = new IMAPFetcher(account, nullptr);
            m_engines.emplace_back(lister);
            FetcherRecorder listing(lister);
            const QString path = account->foldersFile();
            QVERIFY(lister->listFolders(path));
            QVERIFY(listing.waitForEnd());
            QVERIFY2(listing.completed(), qPrintable(listing.fatalText()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.contains(QStringLiteral("\"Entw\u00fcrfe\" n\n")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("\"say \\\"hi\\\"\" n\n")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("\"Tom & Jerry\" n\n")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("\"INBOX\" ")), qPrintable(text));
        }

        // APPEND with flags and COPY into the folder with the umlaut.
        Group *drafts = Group::find(folders.at(0), Group::ImapFolderType);
        QVERIFY(drafts);
        QVERIFY(engine->appendMessage(drafts, numberedMessage("appended"), true, false, true,
                                      1719835200u, nullptr, 0, false));
        QVERIFY(engine->copyMessage(inbox, 1, drafts, false));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QCOMPARE(recorder.reports().size(), 0);
        const QList<QByteArray> inDrafts = m_dovecot.messages(user, folders.at(0));
        QCOMPARE(inDrafts.size(), 2);
        QCOMPARE(subjectOf(inDrafts.at(0)), QByteArray("appended"));
        QCOMPARE(subjectOf(inDrafts.at(1)), QByteArray("to-copy"));
        const QString flags = m_dovecot.flagsOf(user, folders.at(0), 1);
        QVERIFY2(flags.contains(QLatin1String("\\Seen")) && flags.contains(QLatin1String("\\Flagged")),
                 qPrintable(flags));
        // The re-select queued by APPEND and COPY brought both here too.
        QTRY_COMPARE_WITH_TIMEOUT(liveArticles(drafts).size(), 2, 20000);

        // Rename and delete, each checked on the server.
        QVERIFY(engine->renameFolder(folders.at(1), QStringLiteral("said \"bye\"")));
        QVERIFY(engine->deleteFolder(folders.at(2)));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QCOMPARE(recorder.reports().size(), 0);
        const QStringList after = m_dovecot.mailboxes(user);
        QVERIFY2(after.contains(QStringLiteral("said \"bye\"")), qPrintable(after.join(QLatin1Char('|'))));
        QVERIFY(!after.contains(folders.at(1)));
        QVERIFY(!after.contains(folders.at(2)));
        QVERIFY(Group::find(QStringLiteral("said \"bye\""), Group::ImapFolderType));
        QVERIFY(!Group::find(folders.at(2), Group::ImapFolderType));
        account->setOnlineFetcher(nullptr);
    }

    // Headers only: the body asked for later arrives and replaces the
    // headers-only copy.
    void bodyOnRequest()
    {
        const QString user = QStringLiteral("body");
        QVERIFY(m_dovecot.deliver(user, numberedMessage("later")));
        Account *account = onlineAccount(user, Account::HeadersOnly);
        Group *inbox = onlineInbox(account);
        IMAPFetcher *engine = lastingEngine(account);
        FetcherRecorder recorder(engine);
        QVERIFY(engine->fetchGroup(inbox, false));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QVERIFY(inbox->hasMessage(1));
        QVERIFY(inbox->isHeaderOnly(1));
        QVERIFY(!inbox->messageData(1, true).contains("Text of later"));
        QVERIFY(engine->fetchBody(inbox, 1, 1));
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.fetched().isEmpty() || recorder.ended(), 20000);
        QCOMPARE(recorder.fetched().size(), 1);
        QVERIFY(recorder.fetched().first().text.contains("Text of later."));
        QCOMPARE(recorder.reports().size(), 0);
        account->setOnlineFetcher(nullptr);
    }

    // The store refuses the second message of a mirrored folder: the
    // synchronisation ends with reason 2, the folder's last UID stays below
    // the refused message, and the next synchronisation fetches it and the
    // one after it.
    void onlineStoreRefusal()
    {
        const QString user = QStringLiteral("rita");
        for (const QByteArray &subject : numberedSubjects("s", 1, 3))
            QVERIFY(m_dovecot.deliver(user, numberedMessage(subject)));
        Account *account = onlineAccount(user, 0);
        Group *inbox = onlineInbox(account);
        QVERIFY(inbox);
        {
            BinBlocker blocker(inbox);
            FetcherRecorder first(transferEngine(account, inbox));
            const bool ended = first.waitForEnd();
            QVERIFY(blocker.blocked());
            QVERIFY(blocker.restore());
            QVERIFY(ended);
            QCOMPARE(first.fatalReason(), FetchLocalFailure);
        }
        QCOMPARE(liveArticles(inbox), QList<int>{1});
        QCOMPARE(inbox->imapLastUid(), 1);
        QCOMPARE(m_dovecot.uids(user).size(), 3);

        FetcherRecorder second(transferEngine(account, inbox));
        QVERIFY(second.waitForEnd());
        QVERIFY2(second.completed(), qPrintable(second.fatalText()));
        QCOMPARE(liveArticles(inbox), (QList<int>{1, 2, 3}));
        QCOMPARE(inbox->imapLastUid(), 3);
        QCOMPARE(sortedSubjects(inbox), numberedSubjects("s", 1, 3));
    }

private:
    AccountSettings offlineSettings(const QString &user, quint32 flags)
    {
        return imapAccountSettings(m_dovecot, Account::OfflineImap, user, Password, flags);
    }

    Account *onlineAccount(const QString &user, quint32 flags)
    {
        return new Account(imapAccountSettings(m_dovecot, Account::OnlineImap, user, Password, flags));
    }

    Group *onlineInbox(Account *account)
    {
        return Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType, account, true,
                                   false);
    }

    // A transfer that mirrors folder, started from the event loop.
    IMAPFetcher *transferEngine(Account *account, Group *folder)
    {
        account->setPendingGroups({folder});
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        QMetaObject::invokeMethod(engine, &IMAPFetcher::start, Qt::QueuedConnection);
        return engine;
    }

    IMAPFetcher *lastingEngine(Account *account)
    {
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        account->setOnlineFetcher(engine);
        return engine;
    }

    DovecotServer m_dovecot;
    MemoryPasswordStore m_keyring;
    std::vector<std::unique_ptr<IMAPFetcher>> m_engines;
};

QUILLOMAR_TEST_MAIN(TestIMAPOnlineDovecot)
#include "tst_IMAPOnlineDovecot.moc"
