// The news engine against scripted servers: exact bytes both ways, for what
// a real server will not do on demand (no XHDR, a 201 greeting, 480 in mid
// transfer, garbage and 64-bit GROUP replies, refused posts, hostile
// arguments, a store that refuses, a connection cut while commands sent
// ahead await their answers, answers of the wrong kind) and for the
// listing's line handling.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "store/Group.h"
#include "store/IndexEntry.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <memory>

using Step = ScriptedServer::Step;

namespace {
// makeAccount hands this to the account when a user name is given. logIn also searches the session
// log for these bytes, so the value has to be a text that does not turn up there for some other
// reason.
const QByteArray Password = "news-pw";

// A file that cannot be opened gives "<missing>" instead of an empty array, so a comparison tells
// a lost file from an empty one and the failure output shows which it was.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lines end in a bare LF here; wireForm turns them into CR LF. The first "\n\n" is the border
// between header and body, and wrongKindOfAnswerIsReadPast cuts at it to get a header alone. The
// subject is repeated in the body, and liveSubjects later uses it to identify the article.
QByteArray articleText(const QByteArray &groups, const QByteArray &id, const QByteArray &subject)
{
    return "From: a@example.org\nNewsgroups: " + groups + "\nSubject: " + subject
            + "\nMessage-ID: " + id + "\n\nBody of " + subject + ".\n";
}

// The wire form of a text: CR LF line ends, dot-stuffed, terminated.
QByteArray wireForm(const QByteArray &text)
{
    QByteArray out;
    // A text ending in LF splits with an empty piece at its end: "a\nb\n" gives "a", "b" and "".
    // Left in, that piece would go out as an extra blank line before the final dot.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    // A line that begins with a dot gets a second one, so a line of just "." travels as ".." and
    // cannot be taken for the end of the text. as_const keeps the range loop from detaching the
    // list.
    for (const QByteArray &line : std::as_const(lines))
        out += (line.startsWith('.') ? "." : "") + line + "\r\n";
    return out + ".\r\n";
}

// Reduces a group to its subjects, in the order in which groupMessageTexts returns the texts. That
// lets one comparison check which articles were stored, in what order, and that none came twice. A
// text without a Subject line adds nothing to the list.
QList<QByteArray> liveSubjects(Group *group)
{
    QList<QByteArray> subjects;
    for (const QByteArray &text : groupMessageTexts(group)) {
        // The first match counts, which is the header line because articleText puts the header
        // before the body. The 9 is the length of "Subject: ": with "Subject: one" starting at
        // 100, the LF is at 112 and 112 - 100 - 9 leaves the 3 bytes of "one".
        const qsizetype start = text.indexOf("Subject: ");
        if (start >= 0)
            subjects.append(text.mid(start + 9, text.indexOf('\n', start) - start - 9));
    }
    return subjects;
}

// A step is the expected line, the reply to it and whether the connection is closed afterwards. An
// empty expectation stands for the server speaking first, and such a step does not appear in
// received().
const Step Greeting{"", "200 news.example ready\r\n"};
// The closing flag is set here, so the server drops the connection after its 205. A script that
// ends with this step also demands that the client says QUIT itself.
const Step Quit{"QUIT", "205 bye\r\n", true};
} // namespace

// Each network test follows one pattern: script the server, make an account that points at its
// port, start a fetcher, wait for its end through a FetcherRecorder, then compare the outcome.
// Where mismatch() is compared, that comes ahead of the checks on stored articles and status,
// because a conversation that left the script explains the failures after it. Between tests, init
// and cleanup reset the store, the accounts, the warnings, the server and the fetcher held in
// m_fetcher.
class TestNNTPConversation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    // The server has to listen before the test body runs, because makeAccount reads its port. The
    // warnings are a global list, and unsafeArgumentsFailAlone compares the whole of it, so
    // entries of an earlier test would make it fail.
    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        pendingWarnings.clear();
        m_server = std::make_unique<ScriptedServer>();
        m_server->listen();
    }

    // The fetcher goes first: it was built on an account pointer and talks to the server, so both
    // have to outlive it. The accounts go last.
    void cleanup()
    {
        m_fetcher.reset();
        m_server.reset();
        Account::clearAll();
    }

    // --- The group loop -------------------------------------------------------

    // A server without XHDR: every number of the range is asked for in
    // order, a missing one (430) skipped without a report.
    void noXhdrFetchesInOrder_data()
    {
        // Replies sent one byte at a time split the status lines, the CR LF pairs and the final
        // dot across reads, so the client's line assembly is tested as well as its reaction to the
        // replies.
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("whole replies") << false;
        QTest::newRow("replies cut into single bytes") << true;
    }

    void noXhdrFetchesInOrder()
    {
        QFETCH(bool, byteByByte);
        m_server->setByteByByte(byteByByte);
        // The 211 reply gives count 3, first 1 and last 3, which makes the range 1-3. After the
        // 500 to XHDR the client knows no Message-IDs and has to ask for 1, 2 and 3 by number. The
        // script accepts these commands in this order.
        m_server->setScript(
                {Greeting,
                 {"GROUP misc.test", "211 3 1 3 misc.test\r\n"},
                 {"XHDR Message-ID 1-3", "500 What?\r\n"},
                 {"ARTICLE 1", "220 1 <one@x> article\r\n"
                                       + wireForm(articleText("misc.test", "<one@x>", "one"))},
                 {"ARTICLE 2", "430 no such article\r\n"},
                 {"ARTICLE 3", "220 3 <three@x> article\r\n"
                                       + wireForm(articleText("misc.test", "<three@x>",
                                                              ".dotted three"))},
                 Quit});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 0);
        QCOMPARE(liveSubjects(group), (QList<QByteArray>{"one", ".dotted three"}));
        // The status reaches 3 although number 2 brought no article: a number the server answers
        // with 430 counts as dealt with and does not hold the status back.
        QCOMPARE(status(account, group), qint64(3));
    }

    // Commands go out ahead of the answers: every ARTICLE of the group is
    // sent before the first answer comes (a client that waited for each
    // answer would never be answered here). Articles the server no longer
    // has are skipped, 430 silently and any other refusal with a report,
    // and the rest are stored in the server's order.
    void pipelinedFetchSkipsMissingArticles_data()
    {
        // "listed" chooses whether XHDR gives the Message-IDs or is refused with 500, which covers
        // both ways of choosing the numbers to ask for. "missing" is the status line sent for the
        // absent articles and decides whether reports are expected.
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QByteArray>("missing");
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("listed, 423 in the middle") << true << QByteArray("423 no such article number") << false;
        QTest::newRow("listed, 430 in the middle") << true << QByteArray("430 no such article") << false;
        QTest::newRow("listed, 423, replies cut into single bytes")
                << true << QByteArray("423 no such article number") << true;
        QTest::newRow("by number without XHDR, 423 in the middle")
                << false << QByteArray("423 no such article number") << false;
    }

    void pipelinedFetchSkipsMissingArticles()
    {
        QFETCH(bool, listed);
        QFETCH(QByteArray, missing);
        QFETCH(bool, byteByByte);
        m_server->setByteByByte(byteByByte);
        QByteArray answers;
        // Builds the six answers as one block. Numbers 2, 3 and 5 are refused, two of them in a
        // row, so 1, 4 and 6 are left to be stored. A client that matched answers to commands
        // wrongly after a refusal would store the wrong numbers.
        for (int i = 1; i <= 6; ++i) {
            const QByteArray id = "<p" + QByteArray::number(i) + "@x>";
            if (i == 2 || i == 3 || i == 5)
                answers += missing + "\r\n";
            else
                answers += "220 " + QByteArray::number(i) + ' ' + id + "\r\n"
                        + wireForm(articleText("misc.test", id, "p" + QByteArray::number(i)));
        }
        QList<Step> script{Greeting, {"GROUP misc.test", "211 6 1 6 misc.test\r\n"}};
        // Both branches expect the same XHDR command. A listing for all six numbers and a 500 must
        // lead to the same six ARTICLE commands.
        if (listed) {
            QByteArray ids = "221 Message-ID follows\r\n";
            for (int i = 1; i <= 6; ++i)
                ids += QByteArray::number(i) + " <p" + QByteArray::number(i) + "@x>\r\n";
            script.append(Step{"XHDR Message-ID 1-6", ids + ".\r\n"});
        } else {
            script.append(Step{"XHDR Message-ID 1-6", "500 What?\r\n"});
        }
        // The first five commands get an empty reply, and the sixth brings the whole block. If the
        // client waited after ARTICLE 1, the server would never see ARTICLE 6, and the wait below
        // would run out after ten seconds.
        for (int i = 1; i <= 6; ++i)
            script.append(Step{"ARTICLE " + QByteArray::number(i), i == 6 ? answers : QByteArray()});
        script.append(Quit);
        m_server->setScript(script);
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY2(recorder.waitForEnd(10000), m_server->mismatch().constData());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        // Three numbers are refused: with 423 this makes three reports, with 430 none.
        QCOMPARE(recorder.reports().size(), missing.startsWith("430") ? 0 : 3);
        // Each report carries the server's status line without its line end and is not fatal, so a
        // refused article does not stop the ones behind it.
        for (const FetcherRecorder::Report &report : recorder.reports()) {
            QCOMPARE(report.reason, FetchUnexpectedResponse);
            QCOMPARE(report.text, QString::fromLatin1(missing));
            QVERIFY(!report.fatal);
        }
        QCOMPARE(liveSubjects(group), (QList<QByteArray>{"p1", "p4", "p6"}));
        // The stored articles get the consecutive local numbers 1, 2 and 3, while remoteId keeps
        // the server's numbers 1, 4 and 6. A missing entry is noted as 0, so the comparison below
        // fails with a readable list instead of reading an empty optional.
        QList<quint32> remoteIds;
        for (int article = 1; article <= 3; ++article)
            remoteIds.append(group->findEntry(article, true) ? group->findEntry(article, true)->remoteId : 0);
        QCOMPARE(remoteIds, (QList<quint32>{1, 4, 6}));
        QCOMPARE(status(account, group), qint64(6));
    }

    // An answer of the wrong kind (a whole article for HEAD, a body) is
    // refused with a report, and its text is read past rather than taken
    // for the answers behind it, which are stored as they come.
    void wrongKindOfAnswerIsReadPast_data()
    {
        // Both status lines name the right article, number 2 with its own Message-ID. What makes
        // them wrong is the code: 220 announces a whole article and 222 a body, where HEAD is
        // answered by 221.
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("220 to HEAD") << QByteArray("220 2 <h2@x> article");
        QTest::newRow("222 to HEAD") << QByteArray("222 2 <h2@x> body");
    }

    void wrongKindOfAnswerIsReadPast()
    {
        QFETCH(QByteArray, statusLine);
        // Makes a correct HEAD answer. Cutting one byte past the first "\n\n" keeps the LF of the
        // last header line and drops the blank line and the body, and wireForm then adds the final
        // dot.
        const auto head = [](int i) -> QByteArray {
            const QByteArray id = "<h" + QByteArray::number(i) + "@x>";
            const QByteArray text = articleText("misc.test", id, "h" + QByteArray::number(i));
            return "221 " + QByteArray::number(i) + ' ' + id + "\r\n"
                    + wireForm(text.left(text.indexOf("\n\n") + 1));
        };
        // The refused text is built to mislead. Its first line looks like the answer to HEAD 3,
        // and its second is a lone dot, which travels as "..". A client that read the text as
        // answers, or ended it at the stuffed dot, would lose step and not store h3 from its real
        // answer.
        const QByteArray wrong = statusLine + "\r\n"
                + wireForm("221 3 <h3@x>\n.\n" + articleText("misc.test", "<h2@x>", "h2"));
        // HEAD 1 and HEAD 2 get no reply, and the three answers come together behind HEAD 3. The
        // wrong one therefore lies between two good ones in the same stream.
        m_server->setScript({Greeting,
                             {"GROUP misc.test", "211 3 1 3 misc.test\r\n"},
                             {"XHDR Message-ID 1-3",
                              "221 Message-ID follows\r\n1 <h1@x>\r\n2 <h2@x>\r\n3 <h3@x>\r\n.\r\n"},
                             {"HEAD 1", QByteArray()},
                             {"HEAD 2", QByteArray()},
                             {"HEAD 3", head(1) + wrong + head(3)},
                             Quit});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        // With this flag the engine asks with HEAD instead of ARTICLE, as the script expects.
        group->setFlag(Group::HeadersOnlyByDefault, true);
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd(10000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 1);
        QCOMPARE(recorder.reports().first().reason, FetchUnexpectedResponse);
        QCOMPARE(recorder.reports().first().text, QString::fromLatin1(statusLine));
        // h3 shows that the client found the true start of the third answer. The status still goes
        // on to 3, because the refused second article was reported and is not left for a later
        // transfer.
        QCOMPARE(liveSubjects(group), (QList<QByteArray>{"h1", "h3"}));
        for (const int article : group->allArticles())
            QVERIFY(group->isHeaderOnly(article));
        QCOMPARE(status(account, group), qint64(3));
    }

    // A window of articles can follow the last command written, with a
    // small message size limit more than one response may carry: each
    // article within the limit is stored.
    void windowOfArticlesUnderASmallSizeLimit()
    {
        // The limit holds for one message, while the ten answers arrive as one unbroken stream
        // behind ARTICLE 10. The test fails if bytes of several articles are counted against the
        // allowance of a single one.
        const int limit = 200000;
        setConfigInt(Cfg::MaxMessageSize, limit);
        // The configuration is shared by the whole process. The guard puts the value back even
        // when a failing check leaves the function early; otherwise the tests after this one would
        // run with the small limit.
        const auto restore = qScopeGuard([] { setConfigInt(Cfg::MaxMessageSize, 1073741824); });
        const int count = 10;
        QByteArray ids = "221 Message-ID follows\r\n";
        QByteArray answers;
        const QByteArray filler = QByteArray(70, 'x') + '\n';
        for (int i = 1; i <= count; ++i) {
            const QByteArray id = "<big" + QByteArray::number(i) + "@x>";
            ids += QByteArray::number(i) + ' ' + id + "\r\n";
            QByteArray text = articleText("misc.test", id, "big" + QByteArray::number(i));
            // Fills the text to just under 190000 bytes: the loop stops once another 71-byte line
            // would reach that mark, so the size lies between 189929 and 189999. The wire form
            // adds a CR to each of its roughly 2700 lines, which still stays below the limit of
            // 200000.
            while (text.size() + filler.size() < limit - 10000)
                text += filler;
            answers += "220 " + QByteArray::number(i) + ' ' + id + "\r\n" + wireForm(text);
        }
        // Checks the test's own premise. The bound is 400000 + 1048576 = 1448576 bytes, and ten
        // texts of at least 189929 bytes exceed it with about 1.9 million. If the sizes above are
        // changed and this fails, the test no longer shows what it is meant to.
        QVERIFY(answers.size() > 2 * limit + (1 << 20));
        QList<Step> script{Greeting,
                           {"GROUP misc.test", "211 10 1 10 misc.test\r\n"},
                           {"XHDR Message-ID 1-10", ids + ".\r\n"}};
        for (int i = 1; i <= count; ++i)
            script.append(Step{"ARTICLE " + QByteArray::number(i), i == count ? answers : QByteArray()});
        script.append(Quit);
        m_server->setScript(script);
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd(20000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(liveSubjects(group).size(), count);
        QCOMPARE(status(account, group), qint64(count));
    }

    // A group longer than the window: no more commands go out before the
    // first answer than the window holds.
    void windowBoundsCommandsAhead()
    {
        // Eight articles more than the window holds, so the client has a reason to send further
        // commands and is held back by the window alone.
        const int count = NNTPFetcher::MaxArticlesInFlight + 8;
        QByteArray ids = "221 Message-ID follows\r\n";
        for (int i = 1; i <= count; ++i)
            ids += QByteArray::number(i) + " <w" + QByteArray::number(i) + "@x>\r\n";
        QList<Step> script{Greeting,
                           {"GROUP misc.test", "211 " + QByteArray::number(count) + " 1 "
                                    + QByteArray::number(count) + " misc.test\r\n"},
                           {"XHDR Message-ID 1-" + QByteArray::number(count), ids + ".\r\n"}};
        // The script ends with the last command the window allows, and none of these commands is
        // answered. The transfer therefore stays open, and cleanup ends it by destroying the
        // fetcher.
        for (int i = 1; i <= NNTPFetcher::MaxArticlesInFlight; ++i)
            script.append(Step{"ARTICLE " + QByteArray::number(i), QByteArray()});
        m_server->setScript(script);
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        startTransfer(account, {group});
        // The 2 stands for GROUP and XHDR, which come before the ARTICLE commands. QTRY_COMPARE
        // runs the event loop until the count is reached, and the queued start needs that loop.
        QTRY_COMPARE(m_server->received().size(), 2 + NNTPFetcher::MaxArticlesInFlight);
        // Reaching the count is not enough, since a further command could still be on its way. The
        // pause gives it time to arrive before the same count is checked again.
        QTest::qWait(200);
        QCOMPARE(m_server->mismatch(), QByteArray());
        QCOMPARE(m_server->received().size(), 2 + NNTPFetcher::MaxArticlesInFlight);
        // Commands that were sent but not answered must not move the status.
        QCOMPARE(status(account, group), qint64(0));
    }

    // The connection goes while answers are due: only articles received
    // whole are stored, the news status stops at the last of them, and the
    // next transfer fetches the rest, each once.
    // With the fourth article stored before, the list skips it while the
    // third is still due: the status must not pass the third either.
    void connectionCutMidWindow_data()
    {
        // "tail" is what the server still sends after two whole articles, before it closes the
        // connection. The rows put the cut in the text, in the status line, exactly between two
        // answers, and just before the end mark.
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("fourthStored");
        const QByteArray inText = "220 3 <c3@x>\r\nFrom: a@";
        QTest::newRow("inside the third article's text") << inText << false;
        QTest::newRow("inside the third status line") << QByteArray("220 3 <c") << false;
        QTest::newRow("right after the second article") << QByteArray() << false;
        // Taking off the last 3 bytes removes just ".\r\n". Header and body are complete then, but
        // without the dot the client cannot know that, so the article must not be stored.
        QTest::newRow("before the third article's final dot")
                << QByteArray("220 3 <c3@x>\r\n"
                              + wireForm(articleText("misc.test", "<c3@x>", "c3")).chopped(3))
                << false;
        // Here the fourth article is already stored while the third is lost. If the status moved
        // to 4, the next transfer would start at 5 and number 3 would never be fetched.
        QTest::newRow("inside the third article's text, the fourth stored before")
                << inText << true;
    }

    void connectionCutMidWindow()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, fourthStored);
        const auto answer = [](int i) -> QByteArray {
            const QByteArray id = "<c" + QByteArray::number(i) + "@x>";
            return "220 " + QByteArray::number(i) + ' ' + id + "\r\n"
                    + wireForm(articleText("misc.test", id, "c" + QByteArray::number(i)));
        };
        // Makes the XHDR reply for any part of the group: the first transfer lists 1 to 5, the
        // second 3 to 5.
        const auto listing = [](int from, int to) -> QByteArray {
            QByteArray ids = "221 Message-ID follows\r\n";
            for (int i = from; i <= to; ++i)
                ids += QByteArray::number(i) + " <c" + QByteArray::number(i) + "@x>\r\n";
            return ids + ".\r\n";
        };
        QList<Step> script{Greeting,
                           {"GROUP misc.test", "211 5 1 5 misc.test\r\n"},
                           {"XHDR Message-ID 1-5", listing(1, 5)}};
        for (int i = 1; i <= 5; ++i) {
            // The listing still names <c4@x>, but no ARTICLE 4 is expected for an article the
            // store already holds.
            if (i == 4 && fourthStored)
                continue;
            Step step{"ARTICLE " + QByteArray::number(i), QByteArray()};
            // The last command brings the two whole answers and the tail, and then the connection
            // closes. By that time the commands for the articles after the second are sent and
            // will not be answered.
            if (i == 5) {
                step.reply = answer(1) + answer(2) + tail;
                step.close = true;
            }
            script.append(step);
        }
        m_server->setScript(script);
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        QList<QByteArray> before;
        if (fourthStored) {
            // Stored before the transfer starts, so this article comes first in the group, and the
            // expected order below becomes c4, c1, c2.
            QVERIFY(Group::storeNewsArticle(articleText("misc.test", "<c4@x>", "c4") + '\n', false,
                                            account, 4, {.filterAsNews = true}));
            before.append("c4");
        }
        FetcherRecorder cut(startTransfer(account, {group}));
        QVERIFY(cut.waitForEnd(10000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QCOMPARE(cut.fatalReason(), FetchConnectionClosed);
        QCOMPARE(liveSubjects(group), before + QList<QByteArray>({"c1", "c2"}));
        // The status is 2 in each row, also where article 4 is in the store: it marks the point up
        // to which nothing is outstanding, not the highest number stored.
        QCOMPARE(status(account, group), qint64(2));

        // The old fetcher goes before the server it was connected to. The new server listens on a
        // port of its own, so the account has to be given that port before the second transfer.
        m_fetcher.reset();
        m_server = std::make_unique<ScriptedServer>();
        account->setPort(m_server->listen());
        // With the status at 2 the second transfer has to ask for 3-5. A request for 1-5 would
        // show that the status was lost, one for 5-5 that it had passed the missing article.
        QList<Step> again{Greeting,
                          {"GROUP misc.test", "211 5 1 5 misc.test\r\n"},
                          {"XHDR Message-ID 3-5", listing(3, 5)},
                          {"ARTICLE 3", QByteArray()}};
        if (!fourthStored)
            again.append(Step{"ARTICLE 4", QByteArray()});
        // Again the answers are held back until the last command, and article 4 is answered just
        // when it was asked for.
        again.append(Step{"ARTICLE 5",
                          answer(3) + (fourthStored ? QByteArray() : answer(4)) + answer(5)});
        again.append(Quit);
        m_server->setScript(again);
        FetcherRecorder rest(startTransfer(account, {group}));
        QVERIFY(rest.waitForEnd(10000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(rest.completed(), qPrintable(rest.fatalText()));
        // Five subjects without a repeat show that the cut lost nothing and that no article was
        // fetched twice. The order is that of storing, so an article stored beforehand stays in
        // front.
        QCOMPARE(liveSubjects(group),
                 fourthStored ? (QList<QByteArray>{"c4", "c1", "c2", "c3", "c5"})
                              : (QList<QByteArray>{"c1", "c2", "c3", "c4", "c5"}));
        QCOMPARE(status(account, group), qint64(5));
    }

    // A window of commands goes out at once: the status row may skip some
    // of their texts but always ends on the group's last, and a logging
    // account's log keeps every one.
    void fetchStatusEndsOnTheLastArticle_data()
    {
        QTest::addColumn<bool>("logging");
        QTest::newRow("not logging") << false;
        QTest::newRow("logging") << true;
    }

    void fetchStatusEndsOnTheLastArticle()
    {
        QFETCH(bool, logging);
        // Stands in for the status row of the user interface and records each text it is given.
        // The list belongs to the test function and is held by reference, so the texts can be read
        // after the transfer.
        class Row : public FetcherStatusRow
        {
        public:
            explicit Row(QStringList &texts) : m_texts(texts) { }
            void setStatusText(const QString &text) override { m_texts.append(text); }

        private:
            QStringList &m_texts;
        };
        QStringList texts;
        // The factory is static and serves fetchers made after this point, so it has to be set
        // before startTransfer builds one. The guard takes it out again, because its lambda refers
        // to the local list.
        Fetcher::setStatusRowFactory(
                [&texts](Fetcher *, Account *) -> FetcherStatusRow * { return new Row(texts); });
        const auto restore = qScopeGuard([] { Fetcher::setStatusRowFactory(nullptr); });
        QByteArray ids = "221 Message-ID follows\r\n";
        QByteArray answers;
        for (int i = 1; i <= 4; ++i) {
            const QByteArray id = "<s" + QByteArray::number(i) + "@x>";
            ids += QByteArray::number(i) + ' ' + id + "\r\n";
            answers += "220 " + QByteArray::number(i) + ' ' + id + "\r\n"
                    + wireForm(articleText("misc.test", id, "s" + QByteArray::number(i)));
        }
        // The four commands go out without an answer in between, so their status texts come in
        // quick succession. That is the case in which some of them may be left out.
        m_server->setScript({Greeting,
                             {"GROUP misc.test", "211 4 1 4 misc.test\r\n"},
                             {"XHDR Message-ID 1-4", ids + ".\r\n"},
                             {"ARTICLE 1", QByteArray()},
                             {"ARTICLE 2", QByteArray()},
                             {"ARTICLE 3", QByteArray()},
                             {"ARTICLE 4", answers},
                             Quit});
        Account *account = makeAccount(logging ? Account::LogAll : 0);
        Group *group = subscribe(account, "misc.test");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd(10000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        // Other status texts may be recorded as well; the filter keeps those about fetching. The
        // last of them has to read (4/4), so the row does not stop on an older count.
        const QStringList fetching = texts.filter(QStringLiteral("Fetching messages from"));
        QVERIFY(!fetching.isEmpty());
        QCOMPARE(fetching.constLast(), QStringLiteral("Fetching messages from misc.test (4/4)..."));
        // A logging account gets all four texts, both in the row and in the log file. The log is
        // closed before it is read, so the check sees the finished file.
        if (logging) {
            QCOMPARE(fetching.size(), 4);
            account->closeLog();
            const QByteArray log = fileBytes(account->logFile());
            for (int i = 1; i <= 4; ++i)
                QVERIFY(log.contains(QByteArray("Fetching messages from misc.test ("
                                                + QByteArray::number(i) + "/4)...")));
        }
    }

    // A 201 greeting: nothing is posted, nothing reported, the outbox keeps
    // its article, and the groups are fetched.
    void greeting201KeepsTheOutbox()
    {
        // The script has no POST step, so an attempt to post would show up as a mismatch. The 411
        // to GROUP keeps the rest short: that group is passed over without a report, and the
        // client goes on to QUIT.
        m_server->setScript({{"", "201 reading only\r\n"},
                             {"GROUP misc.test", "411 no such group\r\n"},
                             Quit});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        // The article is queued for this account, and the transfer below is given the outbox. The
        // greeting is then what keeps it from being posted.
        QVERIFY(Group::outbox()->storeRawMessage(articleText("misc.test", "<post@x>", "queued"),
                                                 false, account, 0, 0)
                > 0);
        FetcherRecorder recorder(startTransfer(account, {group}, true));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        QCOMPARE(recorder.reports().size(), 0);
        QCOMPARE(liveSubjects(Group::outbox()), QList<QByteArray>{"queued"});
    }

    // 480 after the start ends the engine (reason 5, the reply); it does
    // not log in and sends nothing more.
    void authenticationAskedMidTransfer()
    {
        // The script ends with the 480, without AUTHINFO and without QUIT, because the client is
        // expected to send neither.
        m_server->setScript({Greeting, {"GROUP misc.test", "480 Authentication required\r\n"}});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        QCOMPARE(recorder.fatalText(), QStringLiteral("480 Authentication required"));
        // The fetcher has already reported its end. The short wait would let a late command reach
        // the server, where the exact comparison of received() would show it.
        QTest::qWait(100);
        QCOMPARE(m_server->received(), QList<QByteArray>{"GROUP misc.test"});
    }

    // Replies whose numbers are missing, garbage, negative, too large or
    // make no range select nothing: no XHDR, no article, the next group.
    void garbageGroupReplies_data()
    {
        // Each row is a 211, so the group counts as selected, and the numbers alone decide. The
        // script goes straight from GROUP to QUIT, which makes an XHDR or ARTICLE command a
        // mismatch.
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no numbers") << QByteArray("211\r\n");
        QTest::newRow("words for numbers") << QByteArray("211 abc def ghi misc.test\r\n");
        QTest::newRow("count only") << QByteArray("211 5\r\n");
        QTest::newRow("last below first") << QByteArray("211 5 9 3 misc.test\r\n");
        QTest::newRow("negative numbers") << QByteArray("211 3 -5 -1 misc.test\r\n");
        QTest::newRow("beyond 64 bits")
                << QByteArray("211 3 1 99999999999999999999999 misc.test\r\n");
        // The usual way to announce an empty group: the last number is one below the first, here
        // 10 and 9. The status has to stay at 0 and must not be moved to 9.
        QTest::newRow("empty group") << QByteArray("211 0 10 9 misc.test\r\n");
    }

    void garbageGroupReplies()
    {
        QFETCH(QByteArray, reply);
        m_server->setScript({Greeting, {"GROUP misc.test", reply}, Quit});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        QCOMPARE(recorder.reports().size(), 0);
        QCOMPARE(status(account, group), qint64(0));
    }

    // Article numbers beyond 2^32 are read, asked for and kept whole.
    void sixtyFourBitArticleNumbers()
    {
        // 5000000001 does not fit into 32 bits; cut down to them it would be 705032705, and the
        // ARTICLE command would not match the script. The listing also names number 17, which lies
        // outside the requested range and must not be asked for.
        m_server->setScript(
                {Greeting,
                 {"GROUP big.numbers", "211 3 5000000000 5000000002 big.numbers\r\n"},
                 {"XHDR Message-ID 5000000000-5000000002",
                  "221 Message-ID follows\r\n5000000001 <big@x>\r\n17 <outside@x>\r\n.\r\n"},
                 {"ARTICLE 5000000001", "220 5000000001 <big@x>\r\n"
                                                + wireForm(articleText("big.numbers", "<big@x>",
                                                                       "big"))},
                 Quit});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "big.numbers");
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(liveSubjects(group), QList<QByteArray>{"big"});
        // The status is the number of the article that was listed and stored, not 5000000002, the
        // end of the range in the GROUP reply.
        QCOMPARE(status(account, group), qint64(5000000001));
        // In the status file the number stands after a space at the end of a line. Searching for
        // it with both neighbours rules out a match inside a longer number.
        QVERIFY(fileBytes(account->newsStatusFile())
                        .contains(QByteArray(' ' + QByteArray::number(5000000001LL) + '\n')));
        // The same number has to be answered after clearNewsStatus, so it must be kept whole
        // outside whatever that call drops, not just in memory.
        account->clearNewsStatus();
        QCOMPARE(status(account, group), qint64(5000000001));
    }

    // A listing that never ends: the time-out counts from the last byte, so
    // only the bound on one response ends the transfer, with nothing stored
    // and the news status where it was.
    void endlessReplyEndsTheTransfer()
    {
        // XHDR of three articles answered with thousands of lines.
        QByteArray ids = "221 Message-ID follows\r\n";
        // Each line is well formed and has a number inside the range, so no single line is a
        // reason to stop. The final dot is left out and the connection stays open, which leaves
        // the size of the response as the thing to react to.
        for (int i = 0; i < 5000; ++i)
            ids += "1 <again" + QByteArray::number(i) + "@x>\r\n";
        m_server->setScript({Greeting,
                             {"GROUP misc.test", "211 3 1 3 misc.test\r\n"},
                             {"XHDR Message-ID 1-3", ids}});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        const qint64 before = status(account, group);
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        // The text is checked as well as the reason, because FetchUnexpectedResponse is also used
        // for other failures. This phrase names the bound on one response.
        QVERIFY2(recorder.fatalText().contains(QStringLiteral("response to one command")),
                 qPrintable(recorder.fatalText()));
        QCOMPARE(liveSubjects(group).size(), 0);
        QCOMPARE(status(account, group), before);
    }

    // LIST ACTIVE for one group is answered by that group's line (or none):
    // a list of more lines ends the transfer with an error at its second
    // line, however many follow and however fast, and GROUP is never sent.
    void listActiveForOneGroup_data()
    {
        // Rows that are not refused go on to GROUP and QUIT; refused ones must end at the listing.
        // "no line" is a valid answer that teaches nothing about the group.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one line")
                << QByteArray("215 list follows\r\nmisc.test 3 1 m\r\n.\r\n") << false;
        QTest::newRow("no line") << QByteArray("215 list follows\r\n.\r\n") << false;
        QTest::newRow("the group twice")
                << QByteArray("215 list follows\r\nmisc.test 3 1 y\r\nmisc.test 3 1 y\r\n.\r\n")
                << true;
        // 200000 lines without a final dot. The client has to give up at the second of them, so
        // the length serves to make waiting for the rest visibly slow.
        QByteArray endless = "215 list follows\r\n";
        for (int i = 0; i < 200000; ++i)
            endless += "misc.test." + QByteArray::number(i) + " 3 1 y\r\n";
        QTest::newRow("a list without end") << endless << true;
    }

    void listActiveForOneGroup()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, refused);
        QList<Step> script{Greeting, {"LIST ACTIVE misc.test", reply}};
        // An empty group, count 0 with first 1 and last 0, so the conversation ends right after
        // GROUP and the test stays with the listing.
        if (!refused)
            script += {{"GROUP misc.test", "211 0 1 0 misc.test\r\n"}, Quit};
        m_server->setScript(script);
        Account *account = makeAccount(0);
        // Not made through subscribe(), which would set PostingStatusKnown and so keep LIST ACTIVE
        // from being sent. The next line verifies that the flag is really unset.
        Group *group = Group::findOrCreate(QStringLiteral("misc.test"), Group::NewsgroupType,
                                           account, true, false);
        QVERIFY(group && !group->hasFlag(Group::PostingStatusKnown));
        QElapsedTimer wall;
        wall.start();
        FetcherRecorder recorder(startTransfer(account, {group}));
        QVERIFY(recorder.waitForEnd(60000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        if (!refused) {
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            // Learned from the group's line; without one it is asked again.
            const bool listed = reply.contains("misc.test 3 1 m");
            QCOMPARE(group->hasFlag(Group::PostingStatusKnown), listed);
            QCOMPARE(group->hasFlag(Group::Moderated), listed);
            return;
        }
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        QCOMPARE(recorder.fatalText(),
                 QStringLiteral("The server's reply to LIST ACTIVE misc.test holds more than "
                                "the group's one line"));
        // Ended at the second line, not by a time-out or the listing's bound.
        QVERIFY2(wall.elapsed() < 20000, qPrintable(QString::number(wall.elapsed())));
        QTest::qWait(100);
        QCOMPARE(m_server->received(), QList<QByteArray>{"LIST ACTIVE misc.test"});
    }

    // An article the store refuses ends the transfer (reason 2) and leaves
    // the group's news status at the last article stored.
    void storeRefusalKeepsTheNewsStatus()
    {
        // No QUIT is scripted, as the transfer breaks off at the second article. Both articles are
        // valid on the wire; the failure comes from the store alone.
        m_server->setScript(
                {Greeting,
                 {"GROUP misc.test", "211 2 1 2 misc.test\r\n"},
                 {"XHDR Message-ID 1-2", "221 follows\r\n1 <r1@x>\r\n2 <r2@x>\r\n.\r\n"},
                 {"ARTICLE 1", "220 1 <r1@x>\r\n" + wireForm(articleText("misc.test", "<r1@x>",
                                                                          "first"))},
                 {"ARTICLE 2", "220 2 <r2@x>\r\n" + wireForm(articleText("misc.test", "<r2@x>",
                                                                          "second"))}});
        Account *account = makeAccount(0);
        Group *group = subscribe(account, "misc.test");
        // Empty until the handler has run. The handler uses it as its "already done" mark, and the
        // clean-up below needs it to find the file that was moved.
        QString binPath;
        // Once the first article is in, its bin moves aside and a folder
        // takes its name, so the store cannot take the second.
        connect(group, qOverload<Group *, int>(&Group::messageAdded), this,
                [&](Group *target, int article) {
                    // The handler runs inside the storing of the first article, since sender and
                    // receiver live in the same thread. The bin is therefore blocked before the
                    // second article reaches the store.
                    const std::optional<IndexEntry> entry = target->findEntry(article, true);
                    if (!binPath.isEmpty() || !entry)
                        return;
                    binPath = target->binPath(entry->bin);
                    // The store may still hold the bin open. Without closing it, the rename could
                    // fail on some systems, and on others writing could go on in the file that was
                    // moved aside.
                    target->closeCachedBin();
                    QVERIFY(QFile::rename(binPath, binPath + QStringLiteral(".aside")));
                    QVERIFY(QDir().mkdir(binPath));
                });
        FetcherRecorder recorder(startTransfer(account, {group}));
        // The result is kept in a variable and checked later. A QVERIFY here would leave the
        // function at once, with the folder still in place of the bin and the handler still
        // connected.
        const bool ended = recorder.waitForEnd();
        // The handler refers to local variables of this function, so it must be disconnected
        // before they go out of scope.
        disconnect(group, nullptr, this, nullptr);
        QVERIFY(QDir(binPath).removeRecursively());
        QVERIFY(QFile::rename(binPath + QStringLiteral(".aside"), binPath));
        QVERIFY(ended);
        QCOMPARE(recorder.fatalReason(), FetchLocalFailure);
        // The first article was stored before the bin was blocked, so the status is 1. The refused
        // second one stays due for a later transfer.
        QCOMPARE(status(account, group), qint64(1));
    }

    // Names and Message-IDs that cannot stand in a command fail alone: the
    // group is skipped with a report, the request leaves "FetchIDs" with
    // its notice, and the rest of the transfer goes on.
    void unsafeArgumentsFailAlone()
    {
        // The only GROUP command is for the good group, and the only article is asked for by
        // Message-ID. Anything sent for the bad name or the bad ID would be a mismatch.
        m_server->setScript(
                {Greeting,
                 {"GROUP good.group", "211 1 1 1 good.group\r\n"},
                 {"ARTICLE <ok@x>", "220 0 <ok@x>\r\n"
                                            + wireForm(articleText("good.group", "<ok@x>",
                                                                   "asked for"))},
                 Quit});
        Account *account = makeAccount(0);
        // Written into a command as it is, this name would end the GROUP line early and make QUIT
        // a command of its own. The space alone would already split the argument in two.
        Group *bad = subscribe(account, "bad group\r\nQUIT");
        Group *good = subscribe(account, "good.group");
        QVERIFY(bad);
        // The status is set to -1, and the script then expects no XHDR after GROUP, although the
        // reply offers article 1. What arrives in the group is therefore the article asked for by
        // its ID.
        QVERIFY(account->setLastArticle(good, -1, true));
        // The first ID contains a space and cannot be sent, the second can. Both must be gone from
        // the file afterwards: one because it failed for good, the other because it was fetched.
        QVERIFY(account->writeFetchIDs({QStringLiteral("<a b@x>"), QStringLiteral("<ok@x>")},
                                       false));
        FetcherRecorder recorder(startTransfer(account, {bad, good}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 1);
        // The one report is for the group. The unusable Message-ID is announced through
        // pendingWarnings instead, as the last check shows.
        QCOMPARE(recorder.reports().first().reason, FetchCompletedWithErrors);
        QCOMPARE(liveSubjects(good), QList<QByteArray>{"asked for"});
        QVERIFY(account->readFetchIDs(false).isEmpty());
        QCOMPARE(pendingWarnings,
                 QStringList{QStringLiteral("Message <a b@x> could not be retrieved")});
    }

    // --- Logging in -----------------------------------------------------------

    void logIn_data()
    {
        // The script itself is the table column, since each row is a different conversation. Rows
        // that end in success finish with Quit; after a refusal no further command is expected.
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<int>("reason"); // 0: the transfer completes
        QTest::newRow("381 asks for the password")
                << QList<Step>{Greeting,
                               {"AUTHINFO USER bob", "381 password please\r\n"},
                               {"AUTHINFO PASS " + Password, "281 welcome\r\n"},
                               Quit}
                << 0;
        QTest::newRow("281 to USER needs no password")
                << QList<Step>{Greeting, {"AUTHINFO USER bob", "281 welcome\r\n"}, Quit} << 0;
        QTest::newRow("password refused")
                << QList<Step>{Greeting,
                               {"AUTHINFO USER bob", "381 password please\r\n"},
                               {"AUTHINFO PASS " + Password, "481 no\r\n"}}
                << int(FetchUnexpectedResponse);
        // The refusal must end the transfer. Going on with AUTHINFO would send the user name and
        // the password over the unencrypted connection.
        QTest::newRow("STARTTLS refused: nothing in clear")
                << QList<Step>{Greeting, {"STARTTLS", "502 not here\r\n"}}
                << int(FetchUnexpectedResponse);
        QTest::newRow("greeting refused")
                << QList<Step>{{"", "502 go away\r\n"}} << int(FetchServiceUnavailable);
    }

    void logIn()
    {
        QFETCH(QList<Step>, script);
        QFETCH(int, reason);
        m_server->setScript(script);
        // The Encrypt flag is derived from the script: a row whose second step is STARTTLS needs
        // an account that asks for it. The size is tested first because the refused greeting has
        // just one step.
        const bool startTls = script.size() > 1 && script.at(1).expect == "STARTTLS";
        // Logging is switched on in every row, so the search for the password further down has a
        // log to look into.
        Account *account = makeAccount(Account::LogAll | (startTls ? Account::Encrypt : 0),
                                       QStringLiteral("bob"));
        FetcherRecorder recorder(startTransfer(account, {}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        if (reason == 0) {
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        } else {
            QCOMPARE(int(recorder.fatalReason()), reason);
        }
        QTest::qWait(50);
        // The greeting is the one step without a command, hence the 1. After the short wait the
        // count shows that nothing was sent beyond the script, for instance after a refused
        // password.
        QCOMPARE(m_server->received().size(), script.size() - 1);
        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        QVERIFY2(!log.contains(Password), log.constData());
        // The masked line can be demanded just where a password was sent. In the other rows the
        // log has no such line, and the check above, that the password is absent, is the one that
        // counts.
        if (m_server->received().contains("AUTHINFO PASS " + Password))
            QVERIFY(log.contains(">>>> AUTHINFO PASS ********"));
    }

    // An account without a user name never logs in.
    void noUserNameNoLogin()
    {
        m_server->setScript({Greeting, Quit});
        Account *account = makeAccount(0);
        FetcherRecorder recorder(startTransfer(account, {}));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
    }

    // --- Posting --------------------------------------------------------------

    // A refused post stays in the outbox with the server's reply reported;
    // an accepted one whose sent copy cannot be made leaves the outbox all
    // the same (reported), so no later transfer posts it again.
    void postResults_data()
    {
        // "reason" is 0 where no report is expected. The last two columns count the articles in
        // the outbox and in the sent news afterwards; the third row has 0 in both, because an
        // article the server accepted must not stay queued even if its copy fails.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("blockSentNews");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("inOutbox");
        QTest::addColumn<int>("inSentNews");
        QTest::newRow("accepted") << QByteArray("240 article posted") << false << 0 << 0 << 1;
        QTest::newRow("refused") << QByteArray("441 posting failed") << false
                                 << int(FetchUnexpectedResponse8) << 1 << 0;
        QTest::newRow("accepted, sent news cannot take it")
                << QByteArray("240 article posted") << true << int(FetchCompletedWithErrors) << 0
                << 0;
    }

    void postResults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, blockSentNews);
        QFETCH(int, reason);
        // No body: the scripted server cannot wait for an empty line. The
        // body's way (stuffing included) is shown against INN.
        const QByteArray text = "From: me@example.org\nNewsgroups: misc.test\nSubject: mine\n";
        Account *account = makeAccount(0);
        const int entry = Group::outbox()->storeRawMessage(text, false, account, 0, 0);
        QVERIFY(entry > 0);
        // The article goes out as the outbox holds it.
        const QByteArray stored = Group::outbox()->messageData(entry, true);
        QList<Step> script{Greeting, {"POST", "340 send it\r\n"}};
        // The expected lines come from the fetcher's own stuffing of the stored message. Splitting
        // at LF leaves an empty last piece, which is dropped, and chopped(1) below takes the CR
        // off each line.
        QList<QByteArray> wire = Fetcher::dotStuffMessage(stored).split('\n');
        wire.removeLast();
        // The server takes each line of the article as if it were a command. The lines get empty
        // replies until the last, which brings the verdict on the post.
        for (qsizetype i = 0; i < wire.size(); ++i)
            script.append({wire.at(i).chopped(1),
                           i + 1 == wire.size() ? QByteArray(reply + "\r\n") : QByteArray()});
        script.append(Quit);
        m_server->setScript(script);
        // The bin for sent news is chosen by the day of the month. A directory under that name
        // keeps the bin file from being written, so making the copy fails while the post itself
        // succeeds.
        const QString blocked = Group::sentNews()->binPath(QDate::currentDate().day());
        if (blockSentNews)
            QVERIFY(QDir().mkpath(blocked));
        // Built here rather than by the helper, because the third argument differs. The recorder
        // is attached before the direct call to startTransfer, so it cannot miss an early signal.
        auto fetcher = std::make_unique<NNTPFetcher>(account, Group::outbox(), false);
        FetcherRecorder recorder(fetcher.get());
        QVERIFY(fetcher->startTransfer());
        QVERIFY2(recorder.waitForEnd(), m_server->mismatch().constData());
        if (blockSentNews)
            QVERIFY(QDir(blocked).removeRecursively());
        QCOMPARE(m_server->mismatch(), QByteArray());
        // The transfer completes in every row: a refused post or a failed copy is reported but is
        // not fatal.
        QVERIFY(recorder.completed());
        QCOMPARE(recorder.reports().size(), reason == 0 ? 0 : 1);
        if (reason != 0)
            QCOMPARE(int(recorder.reports().first().reason), reason);
        QTEST(int(liveSubjects(Group::outbox()).size()), "inOutbox");
        QTEST(int(liveSubjects(Group::sentNews()).size()), "inSentNews");
    }

    // --- Listing --------------------------------------------------------------

    // A hundred thousand groups with descriptions, then their names, reach
    // the file line by line; quotes and backslashes get a backslash, a
    // stuffed dot is removed, and the old list stays until the new one is
    // complete.
    void largeListStreamsIntoTheFile()
    {
        const int groups = 100000;
        QByteArray descriptions = "215 descriptions follow\r\n";
        QByteArray names = "215 list follows\r\n";
        // Both replies are built in the same run, so each group appears once with a description
        // and once by name. In the file the names must have lost their numbers and the posting
        // flag.
        for (int i = 0; i < groups; ++i) {
            descriptions += "group." + QByteArray::number(i) + "\tGroup number "
                    + QByteArray::number(i) + "\r\n";
            names += "group." + QByteArray::number(i) + " 10 1 y\r\n";
        }
        // Two special lines close the descriptions: one with quotes and a backslash to be escaped,
        // one whose name starts with a dot and is therefore sent with two.
        descriptions += "quoted.group\tSays \"hi\" \\ bye\r\n..dotted.group\tDot\r\n.\r\n";
        names += ".\r\n";
        m_server->setScript({Greeting, {"LIST NEWSGROUPS", descriptions}, {"LIST", names}, Quit});
        Account *account = makeAccount(0);
        const QString path = account->newsgroupsFile();
        // Leaves an empty list file in place, so the listing has a previous file to replace.
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        auto fetcher = std::make_unique<NNTPFetcher>(account, nullptr, true);
        FetcherRecorder recorder(fetcher.get());
        QVERIFY(fetcher->listNewsgroups(path, 0));
        QVERIFY(recorder.waitForEnd(120000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        const QByteArray list = fileBytes(path);
        // The 100000 descriptions, the 100000 names and the two special lines make 200002 lines.
        QCOMPARE(list.count('\n'), 2 * groups + 2);
        QVERIFY(list.startsWith("group.0\tGroup number 0\ngroup.1\tGroup number 1\n"));
        // Also checks the seam: the last description is followed directly by the first bare name,
        // with no blank line or end mark between the two replies.
        QVERIFY(list.contains("\nquoted.group\tSays \\\"hi\\\" \\\\ bye\n.dotted.group\tDot\n"
                              "group.0\ngroup.1\n"));
        QVERIFY(list.endsWith("\ngroup.99999\n"));
        // The "~" file is the working copy of a listing; none may be left once the new list is in
        // place.
        QVERIFY(!QFile::exists(path + QLatin1Char('~')));
        // "group" is the beginning of nearly every line but not a group in the list, so the count
        // is 2. It also shows that group.99999 counts once, although the file has it with a
        // description and again by name.
        QCOMPARE(account->countListedGroups({QStringLiteral("group.99999"),
                                             QStringLiteral("quoted.group"),
                                             QStringLiteral("group")}),
                 2);
    }

    // An interrupted full listing leaves the previous list in place.
    void interruptedListKeepsTheOldList()
    {
        // The 503 to the descriptions is not the failure under test: the client goes on to LIST
        // without them. The cut comes in that reply, after one complete line and before the final
        // dot.
        m_server->setScript(
                {Greeting,
                 {"LIST NEWSGROUPS", "503 no descriptions\r\n"},
                 {"LIST", "215 list follows\r\nnew.one 1 1 y\r\n", true}});
        Account *account = makeAccount(0);
        const QString path = account->newsgroupsFile();
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old.group\n");
        old.close();
        auto fetcher = std::make_unique<NNTPFetcher>(account, nullptr, true);
        FetcherRecorder recorder(fetcher.get());
        QVERIFY(fetcher->listNewsgroups(path, 0));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchConnectionClosed);
        // The line received before the cut must not show up either, neither in place of the old
        // list nor added to it.
        QCOMPARE(fileBytes(path), QByteArray("old.group\n"));
    }

    // A group list that never ends (too many lines, or too many bytes in
    // fewer lines) fails with a clear error once past the limit; the
    // previous list stays and no partial one is left on disk.
    void endlessListKeepsTheOldList_data()
    {
        QTest::addColumn<bool>("newGroupsOnly");
        QTest::addColumn<QByteArray>("line");
        // Line limit: 5000 lines of 11 bytes are 55000 bytes, far below the byte limit of 1048576
        // set in the test, so the 2000 lines are exceeded first.
        QTest::newRow("LIST beyond the line limit") << false << QByteArray("g.x 1 1 y\r\n");
        // Byte limit: a line has 2010 bytes, so 1048576 bytes are passed at about the 522nd line,
        // well before 2000 lines are reached.
        QTest::newRow("LIST beyond the byte limit")
                << false << QByteArray("g." + QByteArray(2000, 'x') + " 1 1 y\r\n");
        QTest::newRow("NEWGROUPS beyond the line limit") << true << QByteArray("n.x 1 1 y\r\n");
    }

    void endlessListKeepsTheOldList()
    {
        QFETCH(bool, newGroupsOnly);
        QFETCH(QByteArray, line);
        // The limits are lowered so that 5000 lines are enough to pass them. They are static and
        // would apply to later tests too, so the guard sets the regular ones again.
        NNTPFetcher::setListLimits(2000, 1 << 20);
        const auto restore = qScopeGuard(
                [] { NNTPFetcher::setListLimits(NNTPFetcher::MaxListLines, NNTPFetcher::MaxListBytes); });
        QByteArray flood;
        for (int i = 0; i < 5000; ++i)
            flood += line;
        // 0 asks for the full list, any other value for the groups created since that time. This
        // one argument decides the command, the reply code and the file used below.
        const qint64 since = newGroupsOnly ? 1700000000 : 0;
        const QByteArray command = newGroupsOnly ? NNTPFetcher::newGroupsCommand(since).toLatin1()
                                                 : QByteArray("LIST");
        QList<Step> script{Greeting};
        if (!newGroupsOnly)
            script.append(Step{"LIST NEWSGROUPS", "503 no descriptions\r\n"});
        // No final dot follows the flood and the connection stays open, so the client has to stop
        // by its own limit.
        script.append(Step{command, (newGroupsOnly ? "231 new\r\n" : "215 list\r\n") + flood});
        m_server->setScript(script);
        Account *account = makeAccount(0);
        const QString path = newGroupsOnly ? account->newNewsgroupsFile() : account->newsgroupsFile();
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old.group\n");
        old.close();
        auto fetcher = std::make_unique<NNTPFetcher>(account, nullptr, true);
        FetcherRecorder recorder(fetcher.get());
        QVERIFY(fetcher->listNewsgroups(path, since));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        // The message has to tell the user that the old list is still there. The two checks after
        // it show that this is true and that the working copy is gone.
        QVERIFY2(recorder.fatalText().contains(QStringLiteral("previous list is kept")),
                 qPrintable(recorder.fatalText()));
        QCOMPARE(fileBytes(path), QByteArray("old.group\n"));
        QVERIFY(!QFile::exists(path + QLatin1Char('~')));
    }

    // New groups: the command's date and time, one description request per
    // plain name; a pattern is written by name only, never sent.
    void newGroups()
    {
        // The time is built in UTC and sent with "GMT", so the expected text does not depend on
        // the time zone of the machine. The date goes out with a two-digit year: 2024-03-05
        // 07:08:09 becomes "240305 070809".
        const qint64 since
                = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone::utc()).toSecsSinceEpoch();
        QCOMPARE(NNTPFetcher::newGroupsCommand(since),
                 QStringLiteral("NEWGROUPS 240305 070809 GMT"));
        // Three names come back, but there are two description requests: "alt.*" would be a
        // pattern to the server and bring the descriptions of a whole hierarchy. The request for
        // alt.second is answered with an empty list.
        m_server->setScript(
                {Greeting,
                 {"NEWGROUPS 240305 070809 GMT",
                  "231 new groups\r\nalt.first 5 1 y\r\nalt.*   0 1 y\r\nalt.second 0 1 y\r\n.\r\n"},
                 {"LIST NEWSGROUPS alt.first", "215 follows\r\nalt.first\tThe first\r\n.\r\n"},
                 {"LIST NEWSGROUPS alt.second", "215 follows\r\n.\r\n"},
                 Quit});
        Account *account = makeAccount(0);
        const QString path = account->newNewsgroupsFile();
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier.group\n");
        old.close();
        auto fetcher = std::make_unique<NNTPFetcher>(account, nullptr, true);
        FetcherRecorder recorder(fetcher.get());
        QVERIFY(fetcher->listNewsgroups(path, since));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        // New groups are added behind what the file already holds, unlike a full listing, which
        // replaces it. alt.first comes with its description and alt.* by its name; alt.second, for
        // which no description line came, has no line here.
        QCOMPARE(fileBytes(path), QByteArray("earlier.group\nalt.first\tThe first\nalt.*\n"));
    }

private:
    // Needs a listening server, since the port is read here; a test that replaces the server has
    // to set the new port itself. The password is filled in together with a user name, so an
    // account without one has nothing to log in with.
    Account *makeAccount(quint32 flags, const QString &user = QString())
    {
        AccountSettings settings;
        settings.name = QStringLiteral("news");
        settings.type = Account::Nntp;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = m_server->port();
        settings.user = user;
        settings.password = user.isEmpty() ? QString() : QString::fromLatin1(Password);
        settings.flags = flags;
        return new Account(settings);
    }

    // A newsgroup whose posting status is known, so no LIST ACTIVE is sent.
    Group *subscribe(Account *account, const char *name)
    {
        Group *group = Group::findOrCreate(QLatin1String(name), Group::NewsgroupType, account,
                                           true, false);
        // The result may be null and is then passed on as it is, so a test with an unusual name
        // can check it.
        if (group)
            group->setFlag(Group::PostingStatusKnown, true);
        return group;
    }

    // Replaces m_fetcher, which destroys the fetcher of an earlier transfer. The returned pointer
    // stays owned by m_fetcher, so a recorder may watch it but nobody may delete it. Without
    // "post" the fetcher gets no outbox and has nothing to send.
    NNTPFetcher *startTransfer(Account *account, const QList<Group *> &groups, bool post = false)
    {
        account->setPendingGroups(groups);
        m_fetcher = std::make_unique<NNTPFetcher>(account, post ? Group::outbox() : nullptr, true);
        NNTPFetcher *fetcher = m_fetcher.get();
        // Queued, so the transfer begins when the event loop runs next and not inside this call.
        // The caller can thus attach a FetcherRecorder to the returned pointer before the first
        // signal, and must run the loop, by waitForEnd or QTRY_COMPARE, for anything to happen.
        QMetaObject::invokeMethod(fetcher, &NNTPFetcher::startTransfer, Qt::QueuedConnection);
        return fetcher;
    }

    // Gives -99 when the account has no answer for the group. That value differs from 0, for a
    // group where nothing was fetched yet, and from -1, which a test sets on purpose.
    qint64 status(Account *account, Group *group)
    {
        qint64 number = -99;
        if (!account->lastArticle(group, number))
            return -99;
        return number;
    }

    // Declared before the fetcher, so that the fetcher is destroyed first if cleanup has not
    // already reset both.
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<NNTPFetcher> m_fetcher;
    MemoryPasswordStore m_keyring;
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// after it; without that include its meta-object code would be missing at link time.
QUILLOMAR_TEST_MAIN(TestNNTPConversation)
#include "tst_NNTPConversation.moc"
