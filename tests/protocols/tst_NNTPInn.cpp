// The news engine against a real INN on loopback: posting, group fetching
// with the range rule, crossposts, requests by Message-ID, the newsgroup
// listing, and plain, STARTTLS and TLS-at-connect connections with a login.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "protocols/TSocket.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"
#include "store/IndexEntry.h"
#include "support/BinSyncFailure.h"
#include "support/FetcherRecorder.h"
#include "support/InnServer.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {
const QString User = QStringLiteral("reader");
const QString Password = QStringLiteral("inn-secret-pw");

// A file that cannot be opened gives the text "<missing>" instead of an empty array, so a failed
// comparison shows that the file was absent and not merely empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Finds the first Subject header by searching for a newline, the header name, a colon and a space,
// so a header on the very first line of the text does not match. Only the first line of a folded
// subject is returned, and a text with no match gives an empty array.
QByteArray subjectOf(const QByteArray &text)
{
    const qsizetype start = text.indexOf("\nSubject: ");
    if (start < 0)
        return QByteArray();
    // The search string is 10 characters long, so the value starts at start + 10 and runs to the
    // next newline. In "From: a\nSubject: hi\n" start is 7 and the next newline is at 19, which
    // gives mid(17, 2), "hi".
    return text.mid(start + 10, text.indexOf('\n', start + 1) - start - 10);
}

QList<QByteArray> subjects(const QList<QByteArray> &texts)
{
    QList<QByteArray> result;
    for (const QByteArray &text : texts)
        result.append(subjectOf(text));
    return result;
}

// The texts of the group's live messages, by ascending article number.
QList<QByteArray> liveTexts(Group *group)
{
    // Entries without text are dropped, so the size of the result counts the messages still
    // present. Article numbers are given out in the order of storing, so the list also shows the
    // order of arrival.
    QList<QByteArray> texts;
    for (const QByteArray &text : groupMessageTexts(group)) {
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QString messageId(const char *tag, int number)
{
    return QStringLiteral("<%1.%2@quillomar.test>").arg(QLatin1String(tag)).arg(number);
}
} // namespace

// One server runs for all the tests and keeps its articles between them, while init() gives each
// test a fresh store without accounts. That is why nearly every test has a newsgroup of its own. A
// test typically feeds articles, makes an account, subscribes to a group, runs a transfer through
// the event loop and then compares the store, the account's position or its log with what the
// server holds.
class TestNNTPInn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Users and groups are set up before the server starts. The quotes in the descriptions are
        // there for fullListThenNewGroups(), which checks how they are escaped in the list file.
        QVERIFY(loadConfig(false));
        m_inn.addUser(User, Password);
        for (const char *group : {"test.post", "test.range", "test.headers", "test.one",
                                  "test.two", "test.ids", "test.tls", "test.window", "test.sync"})
            m_inn.addGroup(QLatin1String(group),
                           QStringLiteral("About %1 \"quoted\"").arg(QLatin1String(group)));
        // The only group without a description, so that the listing test also covers a bare name.
        m_inn.addGroup(QStringLiteral("test.plain"));
        QVERIFY2(m_inn.start(), qPrintable(m_inn.errorString()));
        // The encrypted tests connect through TSocket, and their handshake can succeed only if the
        // authority that signed the server's certificate is trusted.
        TSocket::addTrustedCertificates(m_inn.certificates().caCertificates());
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        // requestsByMessageId() expects exactly one pending warning, so leftovers of an earlier
        // test would make it fail.
        pendingWarnings.clear();
    }

    void cleanup()
    {
        // The engines were built with pointers to the accounts, so they are destroyed before the
        // accounts are cleared.
        m_fetchers.clear();
        Account::clearAll();
        // Some tests change this limit. Resetting it here also covers a test that returned early
        // from a failed check.
        setConfigInt(Cfg::NewNewsgroupArticles, 100);
    }

    // A post arrives in INN (read back on a connection of its own), its
    // outbox copy moves to sent news, and the next transfer posts nothing.
    void postArrivesAndMovesToSentNews()
    {
        Account *account = makeAccount(m_inn.port(), 0);
        // The line that begins with a dot tests the dot-stuffing of NNTP: the sender must double
        // the dot and the reader must take it off again, or the line arrives changed.
        const QByteArray text = "From: poster@example.org\nNewsgroups: test.post\nSubject: "
                                "posted by us\n\nA line.\n.starts with a dot\n";
        QVERIFY(Group::outbox()->storeRawMessage(text, false, account, 0, 0) > 0);
        // This engine posts without receiving, so no pending groups are set for it.
        FetcherRecorder recorder(startTransfer(account, false, true));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 0);
        const QList<QByteArray> onServer = m_inn.articles(QStringLiteral("test.post"));
        QCOMPARE(subjects(onServer), QList<QByteArray>{"posted by us"});
        // Comparing the end of the article shows that the dot survived the round trip and that
        // nothing was added after the last line.
        QVERIFY(onServer.first().endsWith("A line.\n.starts with a dot\n"));
        QCOMPARE(liveTexts(Group::outbox()).size(), 0);
        QCOMPARE(subjects(liveTexts(Group::sentNews())),
                 QList<QByteArray>{"posted by us"});

        // Had the outbox kept its copy, this second transfer would try to post the article again.
        // The server must still hold exactly one.
        FetcherRecorder again(startTransfer(account, false, true));
        QVERIFY(again.waitForEnd());
        QVERIFY(again.completed());
        QCOMPARE(m_inn.articles(QStringLiteral("test.post")).size(), 1);
    }

    // First visit: the last NewNewsgroupArticles + 1; then only new ones;
    // a refetch count lists earlier ones again but stores none twice.
    void rangeRuleOverTransfers()
    {
        // With a limit of 2 and a newest article 8, the first visit starts at 8 - 2 = 6 and
        // fetches 6, 7 and 8, which is three articles.
        setConfigInt(Cfg::NewNewsgroupArticles, 2);
        QList<QByteArray> first;
        for (int i = 1; i <= 8; ++i)
            first.append(InnServer::article(QStringLiteral("test.range"), messageId("range", i),
                                            QStringLiteral("range %1").arg(i)));
        // The articles are fed in order to an empty group, so "range i" gets the server number i.
        // The ranges expected below depend on this.
        QVERIFY2(m_inn.feed(first), qPrintable(m_inn.errorString()));
        Account *account = makeAccount(m_inn.port(), 0);
        Group *group = subscribe(account, "test.range");

        QVERIFY(runTransfer(account));
        QCOMPARE(subjects(liveTexts(group)),
                 (QList<QByteArray>{"range 6", "range 7", "range 8"}));

        QVERIFY(m_inn.feed({InnServer::article(QStringLiteral("test.range"), messageId("range", 9),
                                               QStringLiteral("range 9"))}));
        QVERIFY(runTransfer(account));
        QCOMPARE(subjects(liveTexts(group)),
                 (QList<QByteArray>{"range 6", "range 7", "range 8", "range 9"}));

        // With the last article at 9, a refetch count of 5 goes back to 9 - 5 + 1 = 5.
        account->setRefetchCount(5);
        // Logging is switched on only now, so the log shows this transfer and not the two before
        // it.
        account->setFlag(Account::LogAll, true);
        QVERIFY(runTransfer(account));
        account->closeLog();
        // Articles 5 to 9 were listed again; only 5 is new to the store,
        // the others are skipped by their Message-IDs.
        QVERIFY(fileBytes(account->logFile()).contains(">>>> XHDR Message-ID 5-9"));
        // "range 5" comes last because the store numbers messages as they arrive and not by their
        // number on the server.
        QCOMPARE(subjects(liveTexts(group)),
                 (QList<QByteArray>{"range 6", "range 7", "range 8", "range 9", "range 5"}));
        qint64 status = 0;
        QVERIFY(account->lastArticle(group, status));
        // Listing older articles again must not move the remembered position back; it stays at the
        // newest one, 9.
        QCOMPARE(status, qint64(9));
    }

    // A group several windows long: the commands sent ahead are answered
    // in order across every refill, an article already stored is skipped
    // in the middle of a window, and each article is stored once with its
    // server number; the next transfer finds nothing new.
    void groupLongerThanTheWindow()
    {
        // Three full windows and a remainder of 5, so the last window is only partly filled. If
        // the window held 10 articles, count would be 35 and known, below, 13.
        const int count = 3 * NNTPFetcher::MaxArticlesInFlight + 5;
        QList<QByteArray> articles;
        for (int i = 1; i <= count; ++i)
            articles.append(InnServer::article(QStringLiteral("test.window"), messageId("window", i),
                                               QStringLiteral("window %1").arg(i)));
        QVERIFY2(m_inn.feed(articles), qPrintable(m_inn.errorString()));
        // The limit is above the number of articles, so the first visit takes the whole group.
        setConfigInt(Cfg::NewNewsgroupArticles, count + 10);
        Account *account = makeAccount(m_inn.port(), 0);
        Group *group = subscribe(account, "test.window");
        // Places the article that is already stored just past the first window's worth, with
        // fetched articles on both sides of it.
        const int known = NNTPFetcher::MaxArticlesInFlight + 3;
        // The text is the same as the one fed to the server and so has the same Message-ID, by
        // which the transfer recognises it. Being stored first, it also gets the lowest local
        // number.
        QVERIFY(Group::storeNewsArticle(articles.at(known - 1), false, account, 0,
                                        {.filterAsNews = true}));

        QVERIFY(runTransfer(account));
        // The list begins with the article stored beforehand, followed by the others in server
        // order with that one left out.
        QList<QByteArray> expected{QByteArray("window ") + QByteArray::number(known)};
        for (int i = 1; i <= count; ++i) {
            if (i != known)
                expected.append(QByteArray("window ") + QByteArray::number(i));
        }
        QCOMPARE(subjects(liveTexts(group)), expected);
        const QList<int> stored = group->allArticles();
        QCOMPARE(stored.size(), count);
        // Index 0 is the article stored by hand, so the check of server numbers begins at 1. Up to
        // known - 1 index and server number agree; after that the skipped article shifts them by
        // one. With known at 13, index 12 holds article 12 and index 13 holds article 14.
        for (qsizetype i = 1; i < stored.size(); ++i) {
            const std::optional<IndexEntry> entry = group->findEntry(stored.at(i), true);
            QVERIFY(entry);
            QCOMPARE(int(entry->remoteId), i < known ? int(i) : int(i + 1));
        }
        qint64 status = 0;
        QVERIFY(account->lastArticle(group, status));
        QCOMPARE(status, qint64(count));

        QVERIFY(runTransfer(account));
        QCOMPARE(group->allArticles().size(), count);
    }

    // With FlushNews, an article whose bin cannot be synced ends the
    // transfer (reason 2) before the group's position moves past it; the
    // next transfer stores the rest, none twice.
    void binSyncFailureEndsTransfer()
    {
        setConfigBool(Cfg::FlushNews, true);
        // A failed check returns from the function at once, so the guard is what makes sure the
        // setting does not leak into later tests.
        const auto restoreFlush = qScopeGuard([] { setConfigBool(Cfg::FlushNews, false); });
        QList<QByteArray> articles;
        for (int i = 1; i <= 3; ++i)
            articles.append(InnServer::article(QStringLiteral("test.sync"), messageId("sync", i),
                                               QStringLiteral("sync %1").arg(i)));
        QVERIFY2(m_inn.feed(articles), qPrintable(m_inn.errorString()));
        Account *account = makeAccount(m_inn.port(), 0);
        Group *group = subscribe(account, "test.sync");
        {
            // Syncing the group's bin fails as long as this object lives. The block ends before
            // the second transfer, which can then sync normally.
            BinSyncFailure failing(group);
            // This repeats the steps of runTransfer(), which reports only success or failure,
            // because the recorder is needed for the exact reason.
            account->setPendingGroups(allGroups(false));
            FetcherRecorder first(startTransfer(account, true, false));
            QVERIFY(first.waitForEnd());
            QCOMPARE(first.fatalReason(), FetchLocalFailure);
            // Exactly one failure means that the engine stopped at the first article and did not
            // go on to the other two.
            QCOMPARE(failing.failures(), 1);
        }
        // The article itself is in the store although its sync failed. The next transfer therefore
        // meets it again and has to skip it.
        QCOMPARE(subjects(liveTexts(group)), QList<QByteArray>{"sync 1"});
        qint64 status = 0;
        account->lastArticle(group, status);
        // The position must still lie before article 1. Otherwise the next transfer would not go
        // back to the article whose sync failed.
        QVERIFY2(status < 1, QByteArray::number(status).constData());

        QVERIFY(runTransfer(account));
        QCOMPARE(subjects(liveTexts(group)), (QList<QByteArray>{"sync 1", "sync 2", "sync 3"}));
        QVERIFY(account->lastArticle(group, status));
        QCOMPARE(status, qint64(3));
    }

    // Headers only for the group, then the body of one article on request
    // through the account's lasting engine.
    void headersOnlyThenBodyOnRequest()
    {
        QVERIFY(m_inn.feed({InnServer::article(QStringLiteral("test.headers"),
                                               messageId("head", 1), QStringLiteral("only head"),
                                               "The body that waits.\n")}));
        Account *account = makeAccount(m_inn.port(), 0);
        Group *group = subscribe(account, "test.headers");
        // The flag has to be set before the transfer, since it decides whether bodies are fetched.
        group->setFlag(Group::HeadersOnlyByDefault, true);
        QVERIFY(runTransfer(account));
        const QList<int> articles = group->allArticles();
        QCOMPARE(articles.size(), 1);
        QVERIFY(group->isHeaderOnly(articles.first()));
        QVERIFY(!group->messageData(articles.first(), true).contains("The body that waits."));

        // This engine is not kept in m_fetchers. The test owns it, hands the account a plain
        // pointer to it and takes that pointer back at the end, before the engine is destroyed.
        auto lasting = std::make_unique<NNTPFetcher>(account, nullptr, true);
        FetcherRecorder requests(lasting.get());
        account->setArticleFetcher(lasting.get());
        QVERIFY(group->requestBody(articles.first()));
        // A lasting engine does not end after a request, so the test waits until it has no work
        // left. The second condition stops the wait early if the engine ends unexpectedly.
        QTRY_VERIFY_WITH_TIMEOUT(lasting->isFinished() || requests.ended(), 30000);
        QCOMPARE(requests.reports().size(), 0);
        // The numbers are read again and the newest is checked, so the test does not depend on the
        // full article keeping the number of its header.
        const QList<int> after = group->allArticles();
        QVERIFY(!after.isEmpty());
        QVERIFY(!group->isHeaderOnly(after.last()));
        QVERIFY(group->messageData(after.last(), true).contains("The body that waits."));
        // Only this call lets the lasting engine end, so waitForEnd() has to come after it.
        lasting->finish();
        QVERIFY(requests.waitForEnd());
        QVERIFY(requests.completed());
        account->setArticleFetcher(nullptr);
    }

    // Two groups on two connections both arrive; the article posted to
    // both is fetched once and stored once, in the first group it names,
    // with a cross-reference naming both.
    void crosspostFetchedOnceOnTwoConnections()
    {
        QVERIFY(m_inn.feed({InnServer::article(QStringLiteral("test.one"), messageId("own", 1),
                                               QStringLiteral("only in one")),
                            InnServer::article(QStringLiteral("test.one,test.two"),
                                               messageId("cross", 1), QStringLiteral("in both")),
                            InnServer::article(QStringLiteral("test.two"), messageId("own", 2),
                                               QStringLiteral("only in two"))}));
        Account *account = makeAccount(m_inn.port(), Account::LogAll);
        Group *one = subscribe(account, "test.one");
        Group *two = subscribe(account, "test.two");
        // Both groups are queued before either engine runs. The engines start from the event loop,
        // so both recorders are connected before the first command is sent.
        account->setPendingGroups({one, two});
        FetcherRecorder first(startTransfer(account, true, false));
        FetcherRecorder second(startTransfer(account, true, false));
        QVERIFY(first.waitForEnd());
        QVERIFY(second.waitForEnd());
        QVERIFY2(first.completed(), qPrintable(first.fatalText()));
        QVERIFY2(second.completed(), qPrintable(second.fatalText()));
        // The order of arrival depends on how the two connections interleave, so the subjects are
        // sorted before they are compared.
        QList<QByteArray> inOne = subjects(liveTexts(one));
        std::sort(inOne.begin(), inOne.end());
        QCOMPARE(inOne, (QList<QByteArray>{"in both", "only in one"}));
        QCOMPARE(subjects(liveTexts(two)), QList<QByteArray>{"only in two"});
        // The group holds two messages in unknown order; if the first is not the crosspost, the
        // second is.
        const QByteArray crossText = liveTexts(one).at(liveTexts(one).at(0).contains("in both") ? 0 : 1);
        QVERIFY(crossText.contains("Xref: tovrel test.one:"));
        QVERIFY(crossText.contains(" test.two:"));
        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        // Three articles and three ARTICLE commands. A crosspost fetched once for each group would
        // make it four.
        QCOMPARE(log.count(">>>> ARTICLE "), 3);
        // Each group went to exactly one connection.
        QCOMPARE(log.count(">>>> GROUP test.one"), 1);
        QCOMPARE(log.count(">>>> GROUP test.two"), 1);
    }

    // A request for a missing article gets 430 and is reported once; a
    // present one arrives; both leave "FetchIDs".
    void requestsByMessageId()
    {
        const QString present = messageId("wanted", 1);
        const QString missing = messageId("missing", 1);
        QVERIFY(m_inn.feed({InnServer::article(QStringLiteral("test.ids"), present,
                                               QStringLiteral("asked for"))}));
        Account *account = makeAccount(m_inn.port(), 0);
        Group *group = subscribe(account, "test.ids");
        // Nothing new by number: only the requests are fetched.
        QVERIFY(account->setLastArticle(group, -1, true));
        // The missing ID is written first, so the test also shows that a refusal does not keep the
        // next request from being fetched.
        QVERIFY(account->writeFetchIDs({missing, present}, false));
        QVERIFY(runTransfer(account));
        QCOMPARE(subjects(liveTexts(group)), QList<QByteArray>{"asked for"});
        QVERIFY(account->readFetchIDs(false).isEmpty());
        const QString notice = QStringLiteral("Message %1 could not be retrieved").arg(missing);
        // The warning must name the missing article and be the only one. runTransfer() also
        // returned true, so the refusal came as a warning and not as a report of the engine.
        QCOMPARE(pendingWarnings.count(notice), 1);
        QCOMPARE(pendingWarnings.size(), 1);
    }

    // The full list with descriptions, then NEWGROUPS after a group was
    // created on the server gives that group only.
    void fullListThenNewGroups()
    {
        Account *account = makeAccount(m_inn.port(), 0);
        const QString listPath = account->newsgroupsFile();
        // A start time of 0 asks for the whole list instead of the groups created since some
        // moment.
        FetcherRecorder full(startListing(account, listPath, 0));
        QVERIFY(full.waitForEnd());
        QVERIFY2(full.completed(), qPrintable(full.fatalText()));
        const QList<QByteArray> lines = fileBytes(listPath).split('\n');
        // A group with a description has two lines in the file: the bare name, and the name with a
        // tab and the description, whose quotes are escaped with a backslash. A group without one
        // has only the bare name.
        QVERIFY(lines.contains("test.range\tAbout test.range \\\"quoted\\\""));
        QVERIFY(lines.contains("test.range"));
        QVERIFY(lines.contains("test.plain"));
        // The name with a tilde belongs to a temporary file, which must be gone once the listing
        // has completed.
        QVERIFY(!QFile::exists(listPath + QLatin1Char('~')));
        // Three names are asked for, but test.new does not exist yet, so two are counted.
        QCOMPARE(account->countListedGroups({QStringLiteral("test.range"),
                                             QStringLiteral("test.plain"),
                                             QStringLiteral("test.new")}),
                 2);

        // Starting a minute in the past keeps the group created next well inside the requested
        // time.
        const qint64 since = QDateTime::currentSecsSinceEpoch() - 60;
        QVERIFY2(m_inn.createGroup(QStringLiteral("test.new"), QStringLiteral("Brand new")),
                 qPrintable(m_inn.errorString()));
        FetcherRecorder fresh(startListing(account, account->newNewsgroupsFile(), since));
        QVERIFY(fresh.waitForEnd());
        QVERIFY2(fresh.completed(), qPrintable(fresh.fatalText()));
        // The whole file is compared, so a group that already existed would make this fail. Unlike
        // in the full list, the group has no separate line with its bare name.
        QCOMPARE(fileBytes(account->newNewsgroupsFile()), QByteArray("test.new\tBrand new\n"));
        QCOMPARE(account->countListedGroups({QStringLiteral("test.new")}), 1);
    }

    // Logging in over STARTTLS and over TLS from the first byte; the
    // password never shows in the log.
    void encryptedLogin_data()
    {
        QTest::addColumn<bool>("atConnect");
        QTest::newRow("TLS from the first byte") << true;
        QTest::newRow("STARTTLS on the plain port") << false;
    }

    void encryptedLogin()
    {
        QFETCH(bool, atConnect);
        // The two rows use different tags, because the server would refuse a second article with
        // the same Message-ID.
        const char *tagText = atConnect ? "tls" : "starttls";
        const QString tag = QLatin1String(tagText);
        QVERIFY(m_inn.feed({InnServer::article(QStringLiteral("test.tls"), messageId(tagText, 1),
                                               tag)}));
        quint32 flags = Account::Encrypt | Account::LogAll;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        Account *account = makeAccount(atConnect ? m_inn.tlsPort() : m_inn.port(), flags, User);
        Group *group = subscribe(account, "test.tls");
        QVERIFY(runTransfer(account));
        // Both rows use test.tls and the server keeps its articles, so the second row also
        // receives the first row's article. The check is therefore for presence and not for an
        // exact list.
        QVERIFY(subjects(liveTexts(group)).contains(tag.toLatin1()));
        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        // The command must be in the log exactly when the connection began unencrypted.
        QCOMPARE(log.contains(">>>> STARTTLS"), !atConnect);
        QVERIFY(log.contains(">>>> AUTHINFO USER reader"));
        QVERIFY(log.contains(">>>> AUTHINFO PASS ********"));
        QVERIFY(!log.contains(Password.toLatin1()));
    }

    // A wrong password ends the engine with the server's refusal.
    void refusedLogin()
    {
        Account *account = makeAccount(m_inn.port(), Account::LogAll, User,
                                       QStringLiteral("not-the-password"));
        subscribe(account, "test.tls");
        FetcherRecorder recorder(startTransfer(account, true, false));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        // NNTP answers a failed login with 481. Finding it at the start of the text shows that the
        // server's own reply is passed on.
        QVERIFY(recorder.fatalText().startsWith(QLatin1String("481")));
        account->closeLog();
        QVERIFY(!fileBytes(account->logFile()).contains("not-the-password"));
    }

    // A certificate for another host and one from an unknown authority both
    // fail (reason 3) before a password is sent.
    void refusedCertificates_data()
    {
        // The enum is passed as an int, a type the test table handles without registration, and is
        // cast back when the server starts.
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("atConnect");
        QTest::newRow("wrong host, TLS from the first byte")
                << int(InnServer::Certificate::WrongHost) << true;
        QTest::newRow("wrong host, STARTTLS") << int(InnServer::Certificate::WrongHost) << false;
        QTest::newRow("unknown authority, TLS from the first byte")
                << int(InnServer::Certificate::UnknownAuthority) << true;
        QTest::newRow("unknown authority, STARTTLS")
                << int(InnServer::Certificate::UnknownAuthority) << false;
    }

    void refusedCertificates()
    {
        QFETCH(int, certificate);
        QFETCH(bool, atConnect);
        // The certificate is chosen when a server starts, so each row runs a server of its own
        // instead of the shared one.
        InnServer server;
        server.addUser(User, Password);
        server.addGroup(QStringLiteral("test.secret"));
        QVERIFY2(server.start(InnServer::Certificate(certificate)),
                 qPrintable(server.errorString()));
        quint32 flags = Account::Encrypt | Account::LogAll;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        Account *account = makeAccount(atConnect ? server.tlsPort() : server.port(), flags, User);
        subscribe(account, "test.secret");
        FetcherRecorder recorder(startTransfer(account, true, false));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchConnectFailed);
        QVERIFY(!recorder.fatalText().isEmpty());
        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        QVERIFY(!log.contains(Password.toLatin1()));
        // Without any AUTHINFO command in the log, not even the user name was sent: the engine
        // gave up before the login began.
        QVERIFY(!log.contains("AUTHINFO"));
    }

private:
    // Without a user name the password is left empty too, so such an account connects without a
    // login. Callers never delete the result; the accounts are cleared between tests.
    Account *makeAccount(quint16 port, quint32 flags, const QString &user = QString(),
                         const QString &password = Password)
    {
        AccountSettings settings;
        settings.name = QStringLiteral("news");
        settings.type = Account::Nntp;
        settings.host = QStringLiteral("localhost");
        settings.port = port;
        settings.user = user;
        settings.password = user.isEmpty() ? QString() : password;
        settings.flags = flags;
        return new Account(settings);
    }

    Group *subscribe(Account *account, const char *name)
    {
        return Group::findOrCreate(QLatin1String(name), Group::NewsgroupType, account, true, false);
    }

    // The start is queued, so it runs only when the event loop does. This gives the caller time to
    // attach a FetcherRecorder before the engine can report anything. For a receiving transfer the
    // pending groups must be set beforehand. m_fetchers owns the engine, and the returned pointer
    // is valid until cleanup().
    NNTPFetcher *startTransfer(Account *account, bool receive, bool post)
    {
        m_fetchers.push_back(
                std::make_unique<NNTPFetcher>(account, post ? Group::outbox() : nullptr, receive));
        NNTPFetcher *fetcher = m_fetchers.back().get();
        QMetaObject::invokeMethod(fetcher, &NNTPFetcher::startTransfer, Qt::QueuedConnection);
        return fetcher;
    }

    NNTPFetcher *startListing(Account *account, const QString &path, qint64 since)
    {
        m_fetchers.push_back(std::make_unique<NNTPFetcher>(account, nullptr, true));
        NNTPFetcher *fetcher = m_fetchers.back().get();
        // The lambda runs after this function has returned, so it holds copies of the path and the
        // time. With the engine as context object, the call is dropped if the engine is destroyed
        // first.
        QMetaObject::invokeMethod(
                fetcher, [fetcher, path, since] { fetcher->listNewsgroups(path, since); },
                Qt::QueuedConnection);
        return fetcher;
    }

    // One receiving transfer over every newsgroup of the store.
    bool runTransfer(Account *account)
    {
        // The pending groups are set anew for each transfer. The store is fresh for every test, so
        // these are the groups the test has subscribed to.
        account->setPendingGroups(allGroups(false));
        FetcherRecorder recorder(startTransfer(account, true, false));
        if (!recorder.waitForEnd() || !recorder.completed()) {
            qWarning() << "transfer failed:" << recorder.fatalReason() << recorder.fatalText();
            return false;
        }
        for (const FetcherRecorder::Report &report : recorder.reports())
            qWarning() << "report:" << report.reason << report.text;
        // A transfer that completed but reported a problem along the way still counts as failed,
        // so tests that use this helper also check that there were no reports.
        return recorder.reports().isEmpty();
    }

    InnServer m_inn;
    MemoryPasswordStore m_keyring;
    // Engines stay here after they have ended, because tests keep plain pointers to them through
    // their recorders. Growing the vector moves only the owning pointers and not the engines
    // themselves.
    std::vector<std::unique_ptr<NNTPFetcher>> m_fetchers;
};

QUILLOMAR_TEST_MAIN(TestNNTPInn)
#include "tst_NNTPInn.moc"
