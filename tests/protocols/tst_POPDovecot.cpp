// The POP3 engine against a real Dovecot on loopback: plain, STARTTLS and
// TLS from the first byte, with certificates from a test authority.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "filters/JunkClassifier.h"
#include "filters/JunkData.h"
#include "protocols/TSocket.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "store/IndexEntry.h"
#include "store/StoreServices.h"
#include "support/BinSyncFailure.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {
const QString Password = QStringLiteral("pop-secret");

// A message of exactly size bytes in stored form (LF line ends).
QByteArray messageOfSize(const QByteArray &subject, int size)
{
    QByteArray text = "From: sender@example.org\nSubject: " + subject + "\n\n";
    while (text.size() < size - 1)
        text += 'x';
    return text + '\n';
}

QByteArray subjectOf(const QByteArray &text)
{
    const qsizetype start = text.indexOf("Subject: ");
    if (start < 0)
        return QByteArray();
    return text.mid(start + 9, text.indexOf('\n', start) - start - 9);
}

QList<QByteArray> subjects(const QList<QByteArray> &texts)
{
    QList<QByteArray> result;
    for (const QByteArray &text : texts)
        result.append(subjectOf(text));
    return result;
}
} // namespace

class TestPOPDovecot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (const char *user : {"alice", "bob", "carol", "dave", "erin", "frank", "grace",
                                 "henry", "iris", "judy", "kate", "leo", "mia", "nina", "owen",
                                 "pia"})
            m_dovecot.addUser(QLatin1String(user), Password);
        // A server that cannot start fails the test with its own words.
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
        m_fetchers.clear();
        Account::clearAll();
    }

    // 500, 200 and 200 bytes arrive smallest first (2, 3, 1); the second
    // transfer finds nothing new; the messages stay on the server.
    void smallestFirstAndNothingTwice()
    {
        QVERIFY(deliver("alice", {{"one", 500}, {"two", 200}, {"three", 200}}));
        Account *account = makeAccount(QStringLiteral("alice"), m_dovecot.pop3Port(), 0);
        FetcherRecorder first(startTransfer(account));
        QVERIFY(first.waitForEnd());
        QVERIFY2(first.completed(), qPrintable(first.fatalText()));
        QCOMPARE(first.reports().size(), 0);
        const QList<QByteArray> stored = groupMessageTexts(Group::inbox());
        QCOMPARE(subjects(stored), (QList<QByteArray>{"two", "three", "one"}));
        QCOMPARE(stored.at(0), messageOfSize("two", 200));
        QCOMPARE(stored.at(2), messageOfSize("one", 500));

        FetcherRecorder second(startTransfer(account));
        QVERIFY(second.waitForEnd());
        QVERIFY2(second.completed(), qPrintable(second.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 3);
        QCOMPARE(m_dovecot.messages(QStringLiteral("alice")).size(), 3);
    }

    // A kill after a message was stored but before its id reached the
    // "UIDLs" file, or a power cut that took the last ids appended (they
    // are not synced one by one, their messages are): the next transfer
    // finds those messages new again and must count the stored copies
    // instead of storing second ones, and record the ids so that a third
    // transfer fetches nothing.
    void storedMessageWithoutItsIdIsNotStoredAgain_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("withMessageIds");
        QTest::addColumn<int>("idsLost");
        QTest::newRow("kill: the last id lost") << QStringLiteral("judy") << true << 1;
        QTest::newRow("power cut: the last two ids lost") << QStringLiteral("nina") << true << 2;
        QTest::newRow("power cut: every appended id lost") << QStringLiteral("owen") << true << 3;
        QTest::newRow("power cut: every appended id lost, no Message-IDs")
                << QStringLiteral("pia") << false << 3;
    }

    void storedMessageWithoutItsIdIsNotStoredAgain()
    {
        QFETCH(QString, user);
        QFETCH(bool, withMessageIds);
        QFETCH(int, idsLost);
        for (const char *name : {"one", "two", "three"}) {
            QByteArray text = "From: sender@example.org\nSubject: " + QByteArray(name) + '\n';
            if (withMessageIds)
                text += "Message-ID: <" + QByteArray(name) + "@example.org>\n";
            text += "\nbody\n";
            QVERIFY2(m_dovecot.deliver(user, text), qPrintable(m_dovecot.errorString()));
        }
        Account *account = makeAccount(user, m_dovecot.pop3Port(), 0);
        FetcherRecorder first(startTransfer(account));
        QVERIFY(first.waitForEnd());
        QVERIFY2(first.completed(), qPrintable(first.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 3);

        // What the kill or the power cut leaves: the last ids appended are
        // gone from the file.
        QFile file(account->uidlsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        lines.removeAll(QByteArray());
        QCOMPARE(lines.size(), 4);
        lines.resize(lines.size() - idsLost);
        // The first line, the last number given when the file was last
        // written whole, never names a number appended after it.
        lines.first() = lines.size() > 1 ? lines.last().split(' ').first() : QByteArray("0");
        QVERIFY(writeFileAtomically(account->uidlsFile(), lines.join('\n') + '\n'));
        account->clearUidls();
        // Nor was the mailbox size kept, which would end the next transfer
        // at STAT.
        account->setValidity(0);

        for (int pass = 0; pass < 2; ++pass) {
            FetcherRecorder again(startTransfer(account));
            QVERIFY(again.waitForEnd());
            QVERIFY2(again.completed(), qPrintable(again.fatalText()));
            QList<QByteArray> all = subjects(groupMessageTexts(Group::inbox()));
            std::sort(all.begin(), all.end());
            QCOMPARE(all, (QList<QByteArray>{"one", "three", "two"}));
        }
        QCOMPARE(m_dovecot.messages(user).size(), 3);
    }

    // With the adaptive classifier off a fetch teaches it nothing and
    // leaves no "Bayes" file behind; on, it learns what arrives.
    void classifierLearnsOnlyWhenOn_data()
    {
        QTest::addColumn<bool>("bayesEnabled");
        QTest::addColumn<QString>("user");
        QTest::newRow("off") << false << QStringLiteral("henry");
        QTest::newRow("on") << true << QStringLiteral("iris");
    }

    void classifierLearnsOnlyWhenOn()
    {
        QFETCH(bool, bayesEnabled);
        QFETCH(QString, user);
        clearJunkData();
        junkClassifier().setDirty(false);
        setConfigBool(Cfg::BayesEnabled, bayesEnabled);
        const auto restore = qScopeGuard([] { setConfigBool(Cfg::BayesEnabled, false); });
        QVERIFY(deliver(user.toLatin1().constData(), {{"learn-1", 300}, {"learn-2", 400}}));
        FetcherRecorder recorder(startTransfer(makeAccount(user, m_dovecot.pop3Port(), 0)));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 2);

        QCOMPARE(junkClassifier().counter(JunkClassifier::GoodMessages),
                 bayesEnabled ? 2u : 0u);
        QVERIFY(saveJunkData(false));
        QCOMPARE(QFile::exists(configPathOrEmpty(QStringLiteral("Bayes"), false)), bayesEnabled);
    }

    void leaveOnServerOffDeletes()
    {
        QVERIFY(deliver("bob", {{"gone-1", 300}, {"gone-2", 400}}));
        Account *account = makeAccount(QStringLiteral("bob"), m_dovecot.pop3Port(),
                                       Account::DeleteFromServer);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(subjects(groupMessageTexts(Group::inbox())),
                 (QList<QByteArray>{"gone-1", "gone-2"}));
        QCOMPARE(m_dovecot.messages(QStringLiteral("bob")).size(), 0);
        QVERIFY2(m_dovecot.errorString().isEmpty() || !m_dovecot.isRunning(),
                 qPrintable(m_dovecot.errorString()));
    }

    // Headers only first; the store's later body request goes through the
    // account's lasting engine and replaces the header-only copy.
    void headersOnlyThenBody()
    {
        QVERIFY(deliver("carol", {{"later", 700}}));
        Account *account = makeAccount(QStringLiteral("carol"), m_dovecot.pop3Port(),
                                       Account::HeadersOnly | Account::DeleteFromServer);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        Group *inbox = Group::inbox();
        const QList<int> articles = inbox->allArticles();
        QCOMPARE(articles.size(), 1);
        const int article = articles.first();
        QVERIFY(inbox->isHeaderOnly(article));
        QVERIFY(!inbox->messageData(article, true).contains("xxxx"));
        // Headers only never deletes: the body is still to come.
        QCOMPARE(m_dovecot.messages(QStringLiteral("carol")).size(), 1);

        auto lasting = std::make_unique<POPFetcher>(account, nullptr);
        FetcherRecorder requests(lasting.get());
        account->setPopFetcher(lasting.get());
        QVERIFY(inbox->requestBody(article));
        QTRY_VERIFY_WITH_TIMEOUT(!requests.fetched().isEmpty() || requests.ended(), 30000);
        QCOMPARE(requests.reports().size(), 0);
        const QList<int> after = Group::inbox()->allArticles();
        QVERIFY(!after.isEmpty());
        QCOMPARE(Group::inbox()->messageData(after.last(), true), messageOfSize("later", 700));
        QVERIFY(!Group::inbox()->isHeaderOnly(after.last()));
        // With "leave on server" off the body is deleted once it arrived.
        QTRY_VERIFY_WITH_TIMEOUT(lasting->isFinished(), 30000);
        lasting->finish();
        QVERIFY(requests.waitForEnd());
        QVERIFY(requests.completed());
        QCOMPARE(m_dovecot.messages(QStringLiteral("carol")).size(), 0);
        account->setPopFetcher(nullptr);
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
        const QString user = QStringLiteral("dave");
        const QByteArray subject = atConnect ? "over-tls" : "over-starttls";
        QVERIFY(deliver("dave", {{subject, 250}}));
        quint32 flags = Account::Encrypt | Account::DeleteFromServer | Account::LogAll;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        Account *account = makeAccount(user, atConnect ? m_dovecot.pop3sPort()
                                                       : m_dovecot.pop3Port(), flags);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(subjects(groupMessageTexts(Group::inbox())), QList<QByteArray>{subject});
        account->closeLog();
        QFile log(account->logFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logText = log.readAll();
        QCOMPARE(logText.contains(">>>> STLS"), !atConnect);
        QVERIFY(!logText.contains(Password.toLatin1()));
    }

    // A certificate for another host and one from an unknown authority both
    // fail the connection (reason 3) before anything is stored.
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
        QVERIFY2(server.deliver(QStringLiteral("erin"), messageOfSize("secret-mail", 300)),
                 qPrintable(server.errorString()));
        quint32 flags = Account::Encrypt | Account::LogAll;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        Account *account = makeAccount(QStringLiteral("erin"),
                                       atConnect ? server.pop3sPort() : server.pop3Port(), flags);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchConnectFailed);
        QVERIFY(!recorder.fatalText().isEmpty());
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 0);
        account->closeLog();
        QFile log(account->logFile());
        if (log.open(QIODevice::ReadOnly))
            QVERIFY(!log.readAll().contains(Password.toLatin1()));
    }

    // The store refuses the second message: the transfer ends (reason 2),
    // the refused message is fetched by the next transfer, and none twice.
    void storeRefusalMidTransfer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<quint32>("flags");
        QTest::newRow("deleting each message after it is stored")
                << QStringLiteral("frank") << quint32(Account::DeleteFromServer);
        // The third message is already asked for when the second is
        // refused.
        QTest::newRow("leaving messages on the server, the next one asked for ahead")
                << QStringLiteral("grace") << quint32(0);
    }

    void storeRefusalMidTransfer()
    {
        QFETCH(QString, user);
        QFETCH(quint32, flags);
        QVERIFY(deliver(user.toLatin1().constData(),
                        {{"r-one", 210}, {"r-two", 220}, {"r-three", 230}}));
        Account *account = makeAccount(user, m_dovecot.pop3Port(), flags);
        {
            // Once the first message is in, its bin file moves aside and a
            // folder takes its name, so the store cannot open it for the
            // second one. The store keeps a bin it appends to open while a
            // fetch goes on, so the handle is dropped too, as after an idle
            // spell.
            Group *inbox = Group::inbox();
            QString binPath;
            QMetaObject::Connection blocker = connect(
                    inbox, qOverload<Group *, int>(&Group::messageAdded), this,
                    [&](Group *group, int article) {
                        const std::optional<IndexEntry> entry = group->findEntry(article, true);
                        if (!binPath.isEmpty() || !entry)
                            return;
                        binPath = group->binPath(entry->bin);
                        QVERIFY(QFile::rename(binPath, binPath + QStringLiteral(".aside")));
                        QVERIFY(QDir().mkdir(binPath));
                        group->closeCachedBin();
                    });
            FetcherRecorder first(startTransfer(account));
            const bool ended = first.waitForEnd();
            disconnect(blocker);
            QVERIFY(!binPath.isEmpty());
            QVERIFY(QDir(binPath).removeRecursively());
            QVERIFY(QFile::rename(binPath + QStringLiteral(".aside"), binPath));
            QVERIFY(ended);
            QCOMPARE(first.fatalReason(), FetchLocalFailure);
        }
        const int storedFirst = int(groupMessageTexts(Group::inbox()).size());
        QVERIFY(storedFirst >= 1);
        QVERIFY(storedFirst < 3);

        FetcherRecorder second(startTransfer(account));
        QVERIFY(second.waitForEnd());
        QVERIFY2(second.completed(), qPrintable(second.fatalText()));
        QList<QByteArray> all = subjects(groupMessageTexts(Group::inbox()));
        std::sort(all.begin(), all.end());
        QCOMPARE(all, (QList<QByteArray>{"r-one", "r-three", "r-two"}));
    }

    // The bin cannot be synced once the first message is in it: the
    // transfer ends there (reason 2) before the message's id is recorded
    // or DELE sent, so it stays on the server, and the next transfer counts
    // the copy the store holds instead of storing it twice.
    void binSyncFailureEndsTransfer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<bool>("filed"); // an arrival filter moves each message to a folder
        QTest::newRow("deleting each message after it is stored")
                << QStringLiteral("kate") << quint32(Account::DeleteFromServer) << false;
        QTest::newRow("leaving messages on the server, the next one asked for ahead")
                << QStringLiteral("leo") << quint32(0) << false;
        QTest::newRow("filed into a folder by a filter, deleting each")
                << QStringLiteral("mia") << quint32(Account::DeleteFromServer) << true;
    }

    void binSyncFailureEndsTransfer()
    {
        QFETCH(QString, user);
        QFETCH(quint32, flags);
        QFETCH(bool, filed);
        Group *home = Group::inbox();
        const StoreServices services = storeServices();
        const auto restoreServices = qScopeGuard([services] { setStoreServices(services); });
        if (filed) {
            home = new Group(QStringLiteral("Filed"), Group::FolderType, nullptr);
            StoreServices filing = services;
            filing.applyFilters = [home](Message &, Group *&target, bool, bool, bool,
                                         bool *junkTested) {
                target = home;
                if (junkTested)
                    *junkTested = false;
                return true;
            };
            setStoreServices(filing);
        }
        // The held copy is known by its Message-ID.
        for (const QByteArray subject : {"s-one", "s-two", "s-three"}) {
            QVERIFY(m_dovecot.deliver(user, "Message-ID: <" + subject + "." + user.toLatin1()
                                                    + "@example.org>\n"
                                                    + messageOfSize(subject, 200)));
        }
        Account *account = makeAccount(user, m_dovecot.pop3Port(), flags);
        {
            BinSyncFailure failing(home);
            FetcherRecorder first(startTransfer(account));
            QVERIFY(first.waitForEnd());
            QCOMPARE(first.fatalReason(), FetchLocalFailure);
            QCOMPARE(failing.failures(), 1);
        }
        QCOMPARE(subjects(groupMessageTexts(home)), QList<QByteArray>{"s-one"});
        QCOMPARE(m_dovecot.uids(user).size(), 3);

        FetcherRecorder second(startTransfer(account));
        QVERIFY(second.waitForEnd());
        QVERIFY2(second.completed(), qPrintable(second.fatalText()));
        QList<QByteArray> all = subjects(groupMessageTexts(home));
        std::sort(all.begin(), all.end());
        QCOMPARE(all, (QList<QByteArray>{"s-one", "s-three", "s-two"}));
        QCOMPARE(m_dovecot.uids(user).size(), (flags & Account::DeleteFromServer) ? 0 : 3);
    }

private:
    bool deliver(const char *user, const QList<QPair<QByteArray, int>> &messages)
    {
        for (const auto &message : messages) {
            if (!m_dovecot.deliver(QLatin1String(user), messageOfSize(message.first, message.second))) {
                qWarning() << m_dovecot.errorString();
                return false;
            }
        }
        return true;
    }

    Account *makeAccount(const QString &user, quint16 port, quint32 flags)
    {
        AccountSettings settings;
        settings.name = user;
        settings.type = Account::Pop3;
        settings.host = QStringLiteral("localhost");
        settings.port = port;
        settings.user = user;
        settings.password = Password;
        settings.flags = flags;
        return new Account(settings);
    }

    POPFetcher *startTransfer(Account *account)
    {
        m_fetchers.push_back(std::make_unique<POPFetcher>(account, Group::inbox()));
        POPFetcher *fetcher = m_fetchers.back().get();
        QMetaObject::invokeMethod(fetcher, &POPFetcher::start, Qt::QueuedConnection);
        return fetcher;
    }

    DovecotServer m_dovecot;
    MemoryPasswordStore m_keyring;
    std::vector<std::unique_ptr<POPFetcher>> m_fetchers;
};

QUILLOMAR_TEST_MAIN(TestPOPDovecot)
#include "tst_POPDovecot.moc"
