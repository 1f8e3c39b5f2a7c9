// The POP3 engine against scripted servers: exact bytes both ways, for what
// a real server will not do on demand (time stamps, refusals, hostile
// lines, a server without UIDL).

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/TextUtils.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using Step = ScriptedServer::Step;

namespace {
// One value shared by the scripts, the account settings, the expected APOP digest and the search
// of the log. It should stay a string that would not turn up in a log by chance, since logIn()
// fails on any occurrence of it.
const QByteArray Password = "s3cret-pw";

// One message in a scripted mailbox. Numbers start at 1 and follow list order, because tests look
// a message up with messages.at(number - 1).
struct ServerMessage
{
    int number;
    QByteArray uidl;
    QByteArray text; // stored form: LF line ends, no stuffing
};

// The wire form of a message: CR LF line ends, dot-stuffed, terminated.
QByteArray wireForm(const QByteArray &text)
{
    // Stored text "a\n.b\n" becomes "a\r\n..b\r\n.\r\n": the line that begins with a dot gains
    // one, so it cannot be taken for the terminator. Empty text gives just the terminator.
    QByteArray out;
    QList<QByteArray> lines = text.split('\n');
    // Splitting text that ends in LF leaves an empty last element. Without dropping it, the reply
    // would carry an extra blank line that the stored text does not have. Only one element goes,
    // so real blank lines at the end survive.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (const QByteArray &line : std::as_const(lines))
        out += (line.startsWith('.') ? "." : "") + line + "\r\n";
    return out + ".\r\n";
}

// Builds a text of exactly size bytes, with the fill on a single body line. For 500 the header and
// blank line take 19 bytes, the fill runs up to 499 and the LF makes 500. A size too small for the
// header gives a longer text. On the wire the three lines gain three CRs, so this message is
// listed as 503.
QByteArray messageOfSize(int size, char fill)
{
    QByteArray text = "Subject: size " + QByteArray::number(size) + "\n\n";
    while (text.size() < size - 1)
        text += fill;
    return text + '\n';
}

// The first step expects no command and holds the greeting, as the server speaks first in POP3. A
// test that counts the commands received must therefore allow for one step more than there are
// commands.
QList<Step> loginSteps()
{
    return {{"", "+OK ready\r\n"}, {"USER bob", "+OK\r\n"}, {"PASS " + Password, "+OK in\r\n"}};
}

// STAT, UIDL and LIST of the messages.
QList<Step> listingSteps(const QList<ServerMessage> &messages)
{
    quint64 total = 0;
    QByteArray uidl = "+OK\r\n";
    QByteArray list = "+OK\r\n";
    for (const ServerMessage &message : messages) {
        // The three bytes taken off are the terminator ".\r\n". What remains counts CR LF line
        // ends and stuffed dots, so it is larger than the stored text.
        const int size = int(wireForm(message.text).size()) - 3;
        // Summed in 64 bits and sent in the STAT reply. It is also the value an account must hold
        // as its validity for a transfer to stop at STAT, which some tests rely on or work around.
        total += size;
        uidl += QByteArray::number(message.number) + ' ' + message.uidl + "\r\n";
        list += QByteArray::number(message.number) + ' ' + QByteArray::number(size) + "\r\n";
    }
    return {{"STAT", "+OK " + QByteArray::number(messages.size()) + ' ' + QByteArray::number(total)
                             + "\r\n"},
            {"UIDL", uidl + ".\r\n"},
            {"LIST", list + ".\r\n"}};
}

// Uses only the number and the text, so the unique id may be left empty where a server has none.
Step retr(const ServerMessage &message)
{
    return {"RETR " + QByteArray::number(message.number), "+OK\r\n" + wireForm(message.text)};
}

// The last member makes the server close the connection after the reply, as a POP3 server does
// after QUIT.
Step quitStep()
{
    return {"QUIT", "+OK bye\r\n", true};
}

// A file that cannot be opened reads as empty. Checks that look for content then fail, but a check
// that something is absent would pass, so such checks need a positive one beside them.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Each private slot is a test that QTest calls, and a slot ending in _data supplies rows to the
// one of the same name. A test sets the script first, then makes an account, starts a transfer and
// waits for the recorder to see the end. The server's mismatch() is compared with an empty value
// before most other results, so that a wrong command is reported as such and not as a later
// symptom.
class TestPOPConversation : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests. If the configuration does not load, QTest runs none of
    // them.
    void initTestCase() { QVERIFY(loadConfig(false)); }

    // Runs before each data row, not just each test function, so ids, stored messages and accounts
    // from one row do not affect the next. The server must be listening before a test calls
    // makeAccount(), which reads its port.
    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        m_server = std::make_unique<ScriptedServer>();
        m_server->listen();
    }

    // The fetcher goes first, because it was built with a plain pointer to the account and talks
    // to the server. QTest calls this after a failed test too, so tests may return early without
    // tidying up.
    void cleanup()
    {
        m_fetcher.reset();
        m_server.reset();
        Account::clearAll();
    }

    // --- Logging in -------------------------------------------------------

    void logIn_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<int>("reason"); // 0: the transfer completes

        const QByteArray stamp = "<1896.697170952@dbc.mtview.ca.us>";
        // The APOP digest of RFC 1939: MD5 over the time stamp, angle brackets included, followed
        // directly by the password, in hexadecimal.
        const QByteArray digest = md5Hex(QString::fromLatin1(stamp + Password)).toLatin1();
        const Step emptyStat{"STAT", "+OK 0 0\r\n"};

        QTest::newRow("USER and PASS") << quint32(0) << (loginSteps() << emptyStat << quitStep())
                                       << 0;
        QTest::newRow("APOP with the greeting's time stamp")
                << quint32(Account::EncryptedLogin)
                << QList<Step>{{"", "+OK POP3 server ready " + stamp + "\r\n"},
                               {"APOP bob " + digest, "+OK maildrop\r\n"},
                               emptyStat,
                               quitStep()}
                << 0;
        QTest::newRow("APOP refused without TLS ends the login")
                << quint32(Account::EncryptedLogin)
                << QList<Step>{{"", "+OK ready " + stamp + "\r\n"},
                               {"APOP bob " + digest, "-ERR permission denied\r\n"}}
                << int(FetchLoginRefused);
        QTest::newRow("APOP asked for, no time stamp, no TLS: no password sent")
                << quint32(Account::EncryptedLogin) << QList<Step>{{"", "+OK ready\r\n"}}
                << int(FetchLoginRefused);
        QTest::newRow("PASS refused is a login refusal")
                << quint32(0)
                << QList<Step>{{"", "+OK ready\r\n"},
                               {"USER bob", "+OK\r\n"},
                               {"PASS " + Password, "-ERR [AUTH] Authentication failed.\r\n"}}
                << int(FetchLoginRefused);
        QTest::newRow("greeting refused") << quint32(0) << QList<Step>{{"", "-ERR busy\r\n"}}
                                          << int(FetchServiceUnavailable);
        QTest::newRow("USER refused")
                << quint32(0) << QList<Step>{{"", "+OK\r\n"}, {"USER bob", "-ERR no\r\n"}}
                << int(FetchUnexpectedResponse);
        // The server takes STAT, sends nothing and closes. The reason must be the closed
        // connection and not a time-out or a completed transfer.
        QTest::newRow("closed before QUIT was answered")
                << quint32(0) << (loginSteps() << Step{"STAT", "", true})
                << int(FetchConnectionClosed);
    }

    void logIn()
    {
        QFETCH(quint32, flags);
        QFETCH(QList<Step>, script);
        QFETCH(int, reason);
        m_server->setScript(script);
        // LogAll is added to the flags of each row, because the second half of the test reads the
        // conversation back from the account's log file.
        Account *account = makeAccount(flags | Account::LogAll);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        // An empty mismatch alone would also hold if the transfer stopped halfway through the
        // script. This makes sure the last step was reached, and shows the fatal text if it was
        // not.
        QVERIFY2(m_server->finished(), qPrintable(recorder.fatalText()));
        if (reason == 0) {
            QVERIFY(recorder.completed());
            QVERIFY(!recorder.hasFatal());
        } else {
            QCOMPARE(int(recorder.fatalReason()), reason);
            QCOMPARE(recorder.completions(), 0);
        }
        // Nothing after the script: a refused login sends no password.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->received().size(), script.size() - 1, 200);

        // The log shows the conversation but never the secret or a digest.
        account->closeLog();
        // The log is closed before it is read. The check for a logged reply comes first: a missing
        // log would read as empty and let the checks for an absent password and digest pass
        // without proving anything.
        const QByteArray log = fileBytes(account->logFile());
        QVERIFY(log.contains("<<<< +OK") || log.contains("<<<< -ERR"));
        QVERIFY2(!log.contains(Password), log.constData());
        const QByteArray stamp = "<1896.697170952@dbc.mtview.ca.us>";
        QVERIFY(!log.contains(md5Hex(QString::fromLatin1(stamp + Password)).toLatin1()));
        // Only rows that reached PASS can have the masked line. The APOP rows, the refused
        // greeting and the refused USER send no PASS, so nothing is asked of their logs here.
        if (m_server->received().contains("PASS " + Password))
            QVERIFY(log.contains(">>>> PASS ********"));
    }

    // --- Fetching ---------------------------------------------------------

    void fetchOrder_data()
    {
        QTest::addColumn<bool>("headersOnly");
        QTest::addColumn<bool>("byteByByte");
        QTest::addColumn<QList<int>>("order");
        // Messages 2 and 3 are both 200 bytes and message 1 is 500, so size puts 1 last and the
        // number decides between the other two: 2, 3, 1.
        QTest::newRow("smallest first, lowest number among equal sizes")
                << false << false << QList<int>{2, 3, 1};
        QTest::newRow("smallest first, replies cut into single bytes")
                << false << true << QList<int>{2, 3, 1};
        QTest::newRow("headers only in listed order") << true << false << QList<int>{1, 2, 3};
    }

    void fetchOrder()
    {
        QFETCH(bool, headersOnly);
        QFETCH(bool, byteByByte);
        QFETCH(QList<int>, order);
        const QList<ServerMessage> messages{{1, "u-one", messageOfSize(500, 'a')},
                                            {2, "u-two", messageOfSize(200, 'b')},
                                            {3, "u-three", messageOfSize(200, 'c')}};
        QList<Step> script = loginSteps() + listingSteps(messages);
        for (int number : order) {
            const ServerMessage &message = messages.at(number - 1);
            if (headersOnly) {
                // Cuts after the first LF of the blank-line pair, so the header keeps its own line
                // end. The LF added below restores the blank line, and the reply to TOP with 0
                // body lines becomes the header, an empty line and the terminator.
                const QByteArray header = message.text.left(message.text.indexOf("\n\n") + 1);
                script.append({"TOP " + QByteArray::number(number) + " 0",
                               "+OK\r\n" + wireForm(header + '\n')});
            } else {
                script.append(retr(message));
            }
        }
        script.append(quitStep());
        m_server->setScript(script);
        m_server->setByteByByte(byteByByte);

        Account *account = makeAccount(headersOnly ? quint32(Account::HeadersOnly) : 0);
        FetcherRecorder recorder(startTransfer(account));
        // The longer wait leaves room for the row in which replies arrive one byte at a time.
        QVERIFY(recorder.waitForEnd(60000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());

        // The texts come back in the order they were stored, which is the order of fetching. The
        // loop therefore compares position i with message order[i], not with message i + 1. For
        // headers only, the stored text need only begin with the header.
        const QList<QByteArray> stored = groupMessageTexts(Group::inbox());
        QCOMPARE(stored.size(), 3);
        for (int i = 0; i < order.size(); ++i) {
            const QByteArray &expected = messages.at(order.at(i) - 1).text;
            if (headersOnly)
                QVERIFY(stored.at(i).startsWith(expected.left(expected.indexOf("\n\n"))));
            else
                QCOMPARE(stored.at(i), expected);
        }
        // The mailbox size of this complete pass lets the next one stop at
        // STAT; the ids are on disk.
        QVERIFY(account->validity() > 0);
        // Four line ends: a leading line with the highest number given out so far, then one line
        // for each of the three ids.
        QCOMPARE(fileBytes(account->uidlsFile()).count('\n'), 4);
    }

    void bodyLinesAreUnstuffed()
    {
        // The reply is spelled out byte by byte instead of being built by wireForm(), so a mistake
        // in that helper could not cancel out one in the fetcher. Only the first dot of a stuffed
        // line may go: "...x" must come out as "..x", and ".." as a single dot that does not end
        // the message.
        const ServerMessage message{1, "u1", "Subject: dots\n\n..x\n.\n"};
        // On the wire: "...x" and ".." (stuffed), then the terminator.
        const QByteArray wire = "+OK\r\nSubject: dots\r\n\r\n...x\r\n..\r\n.\r\n";
        m_server->setScript(loginSteps() + listingSteps({message})
                            + QList<Step>{{"RETR 1", wire}, quitStep()});
        FetcherRecorder recorder(startTransfer(makeAccount(0)));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QCOMPARE(groupMessageTexts(Group::inbox()),
                 QList<QByteArray>{"Subject: dots\n\n..x\n.\n"});
    }

    // The next message is asked for while the last one is stored, so its
    // reply may arrive in any cut: the texts come out the same whether the
    // replies arrive whole or one byte per read (lines, CR LF, a stuffed
    // dot and the terminator each split between reads).
    void messagesSurviveEveryReadCut_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("replies whole") << false;
        QTest::newRow("replies cut into single bytes") << true;
    }

    void messagesSurviveEveryReadCut()
    {
        QFETCH(bool, byteByByte);
        // The listed sizes are 34, 46 and 49 bytes, so fetching the smallest first asks for 1, 2,
        // 3 as the script expects. A change to these texts must keep the sizes rising, or the RETR
        // steps no longer match.
        const QList<ServerMessage> messages{
                {1, "u-one", "Subject: one\n\n..x\n.\n\nlast\n"},
                {2, "u-two", "Subject: two, the longer\n\n.\n..\n.end\n\n"},
                {3, "u-three", "Subject: three, the longest\n\nplain text\n...\n"}};
        m_server->setScript(loginSteps() + listingSteps(messages)
                            + QList<Step>{retr(messages.at(0)), retr(messages.at(1)),
                                          retr(messages.at(2)), quitStep()});
        m_server->setByteByByte(byteByByte);
        Account *account = makeAccount(0);
        FetcherRecorder recorder(startTransfer(account));
        // Waits for either outcome, so a wrong command shows up as a mismatch at once. Waiting
        // only for the end could use up the whole minute when the server has stopped answering.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.ended() || !m_server->mismatch().isEmpty(), 60000);
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.waitForEnd());
        QVERIFY(recorder.completed());
        QCOMPARE(groupMessageTexts(Group::inbox()),
                 (QList<QByteArray>{messages.at(0).text, messages.at(1).text,
                                    messages.at(2).text}));
        QCOMPARE(fileBytes(account->uidlsFile()).count('\n'), 4);
    }

    // The response time-out counts from the last line received: a server
    // that answers slowly but steadily keeps the transfer going however
    // long it takes; one that falls silent ends it after POPTimeout.
    void responseTimeOut_data()
    {
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<int>("paceMs");
        QTest::addColumn<int>("reason"); // 0: the transfer completes

        // An empty reply means the server accepts the command and sends nothing, with the
        // connection left open. That is why a time-out is expected here and not a closed
        // connection.
        QTest::newRow("a server silent after USER times out")
                << QList<Step>{{"", "+OK ready\r\n"}, {"USER bob", ""}} << 0
                << int(FetchTimedOut);
        // As a POP3S port does while it waits for a TLS handshake: the
        // error names the port as one that may expect TLS at connect.
        QTest::newRow("a server that never greets")
                << QList<Step>{} << 0 << int(FetchConnectFailed);
        // Thirteen lines 250 ms apart: three times the time-out in all.
        // LIST names none of the ids, so nothing is fetched.
        QTest::newRow("lines every 250 ms keep a slow conversation alive")
                << (loginSteps()
                    << Step{"STAT", "+OK 4 400\r\n"}
                    << Step{"UIDL", "+OK\r\n1 a\r\n2 b\r\n3 c\r\n4 d\r\n.\r\n"}
                    << Step{"LIST", "+OK\r\n.\r\n"} << quitStep())
                << 250 << 0;
    }

    void responseTimeOut()
    {
        QFETCH(QList<Step>, script);
        QFETCH(int, paceMs);
        QFETCH(int, reason);
        // The setting is in seconds. It is changed before the transfer is created and put back by
        // a scope guard, because a failing QVERIFY or QCOMPARE returns from the function at once
        // and would otherwise leave later tests with a one-second time-out.
        setConfigInt(Cfg::POPTimeout, 1);
        const auto restore = qScopeGuard([] { setConfigInt(Cfg::POPTimeout, 120); });
        m_server->setScript(script);
        m_server->setLinePace(paceMs);
        QElapsedTimer clock;
        clock.start();
        FetcherRecorder recorder(startTransfer(makeAccount(0)));
        QVERIFY(recorder.waitForEnd(20000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        if (reason == 0) {
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            // Thirteen lines at 250 ms take about 3250 ms, so 2500 leaves slack for timers and
            // still lies well above the time-out of one second. A time-out counted from the start
            // of the conversation would have ended it long before.
            QVERIFY(clock.elapsed() >= 2500);
        } else {
            QCOMPARE(int(recorder.fatalReason()), reason);
            // A little less than the one second set above, to allow for timer rounding. It still
            // catches a transfer that gives up at once for some other cause.
            QVERIFY(clock.elapsed() >= 900);
            if (reason == FetchConnectFailed)
                QVERIFY2(recorder.fatalText().contains(QStringLiteral("may expect TLS at connect")),
                         qPrintable(recorder.fatalText()));
        }
    }

    // Two separate reasons to stop: the size in the reply equals the kept 1234, or there are no
    // messages at all. In the second row the sizes differ, 0 against 1234, so only the empty
    // mailbox can end the pass.
    void stopsAtStat_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::newRow("size equal to the one kept after the last complete pass")
                << QByteArray("+OK 2 1234\r\n");
        QTest::newRow("empty mailbox") << QByteArray("+OK 0 0\r\n");
    }

    // Nothing is listed, and the kept size stays as it was.
    void stopsAtStat()
    {
        QFETCH(QByteArray, stat);
        Account *account = makeAccount(0);
        account->setValidity(1234);
        // The script goes from STAT straight to QUIT, so a UIDL or LIST would be a mismatch. In
        // the empty row the final check also shows that the 0 from STAT does not replace the kept
        // 1234.
        m_server->setScript(loginSteps() << Step{"STAT", stat} << quitStep());
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        QCOMPARE(account->validity(), 1234u);
    }

    // A refused RETR leaves the message on the server, unrecorded, and the
    // mailbox size unkept, so the next transfer fetches it.
    void refusedMessageIsFetchedNextTime()
    {
        const QList<ServerMessage> messages{{1, "u-one", messageOfSize(300, 'a')},
                                            {2, "u-two", messageOfSize(200, 'b')}};
        // Message 2 is the smaller one, so its RETR comes first and is refused. The transfer must
        // carry on with message 1 and end normally, with a single report that is not fatal.
        m_server->setScript(loginSteps() + listingSteps(messages)
                            + QList<Step>{{"RETR 2", "-ERR message locked\r\n"},
                                          retr(messages.at(0)),
                                          quitStep()});
        Account *account = makeAccount(0);
        FetcherRecorder first(startTransfer(account));
        QVERIFY(first.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(first.completed());
        QCOMPARE(first.reports().size(), 1);
        QCOMPARE(first.reports().at(0).reason, FetchUnexpectedResponse);
        QVERIFY(!first.reports().at(0).fatal);
        // Both transfers are told the same total, 303 + 203 = 506. Had the first one kept it, the
        // second would stop at STAT and message 2 would stay unfetched.
        QCOMPARE(account->validity(), 0u);

        // The old fetcher is destroyed before the server it was connected to. The new server
        // listens on a port of its own, so the account must be given that port before the next
        // transfer starts.
        m_fetcher.reset();
        m_server = std::make_unique<ScriptedServer>();
        setPort(account, m_server->listen());
        // The same listing is offered again, but only message 2 is asked for, as the id of message
        // 1 was recorded by the first transfer. The inbox then holds two messages and the mailbox
        // size is kept.
        m_server->setScript(loginSteps() + listingSteps(messages)
                            + QList<Step>{retr(messages.at(1)), quitStep()});
        FetcherRecorder second(startTransfer(account));
        QVERIFY(second.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(second.completed());
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 2);
        QVERIFY(account->validity() > 0);
    }

    void serverWithoutUidlGetsEverythingFetchedAndDeleted()
    {
        // With UIDL refused, the size is asked for with LIST 1 instead of a full listing, and DELE
        // comes only after the message was fetched. The message takes 103 bytes on the wire while
        // STAT and LIST say 99, so the announced size must not be used to decide where the text
        // ends.
        const ServerMessage message{1, "", messageOfSize(100, 'z')};
        m_server->setScript(loginSteps()
                            + QList<Step>{{"STAT", "+OK 1 99\r\n"},
                                          {"UIDL", "-ERR unknown command\r\n"},
                                          {"LIST 1", "+OK 1 99\r\n"},
                                          retr(message),
                                          {"DELE 1", "+OK\r\n"},
                                          quitStep()});
        Account *account = makeAccount(0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        // The refusal is remembered on the account as a flag, beyond the life of this transfer.
        QVERIFY(account->hasFlag(Account::UidlRefused));
    }

    // Requested ids match the whole listing, known ids included; handled
    // ones leave their lists, ids the server no longer has as well.
    void requestedIdsMatchTheWholeListing()
    {
        const QList<ServerMessage> messages{{1, "known", messageOfSize(150, 'k')},
                                            {2, "doomed", messageOfSize(160, 'd')}};
        // The account starts with both ids recorded, so an ordinary transfer would fetch neither.
        // The requests alone cause the RETR and the DELE. The mailbox size kept below is 153 + 163
        // = 316, the total STAT reports, which without requests would end the transfer there.
        Account *account = makeAccount(0);
        QVERIFY(account->loadUidls());
        QCOMPARE(account->addUidl(QStringLiteral("known")), 1);
        QCOMPARE(account->addUidl(QStringLiteral("doomed")), 2);
        account->setUidlsChanged(true);
        QVERIFY(account->saveUidls(true));
        // With false the ids are to be fetched, with true they are to be deleted. "gone" is in no
        // listing, so it causes no command, yet it must still leave the list, or it would be
        // looked for in each later transfer.
        QVERIFY(account->writeFetchIDs({QStringLiteral("known"), QStringLiteral("gone")}, false));
        QVERIFY(account->writeFetchIDs({QStringLiteral("doomed")}, true));
        // An unchanged size must not hide the requests.
        account->setValidity(quint32(wireForm(messages.at(0).text).size() - 3
                                     + wireForm(messages.at(1).text).size() - 3));

        m_server->setScript(loginSteps() + listingSteps(messages)
                            + QList<Step>{{"LIST 1", "+OK 1 150\r\n"},
                                          retr(messages.at(0)),
                                          {"DELE 2", "+OK\r\n"},
                                          quitStep()});
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(recorder.completed());
        QCOMPARE(groupMessageTexts(Group::inbox()), QList<QByteArray>{messages.at(0).text});
        QCOMPARE(account->readFetchIDs(false), QStringList());
        QCOMPARE(account->readFetchIDs(true), QStringList());
    }

    // What the first transfer recorded decides what the second fetches:
    // the same listing again fetches nothing, a shrunk one only the new id,
    // and ids the server no longer lists leave the file.
    void laterTransferFetchesOnlyNewIds_data()
    {
        QTest::addColumn<QByteArrayList>("first");
        QTest::addColumn<QByteArrayList>("second");
        QTest::addColumn<QByteArray>("firstFile");
        QTest::addColumn<QList<int>>("fetchedSecond");
        QTest::addColumn<QByteArray>("secondFile");
        // A broken server giving two messages one id: both arrive, and the
        // id stays known at its first number.
        QTest::newRow("an id listed twice")
                << QByteArrayList{"u", "u"} << QByteArrayList{"u", "u"}
                << QByteArray("2\n1 u\n2 u\n") << QList<int>() << QByteArray("2\n1 u\n");
        // The leading number is the highest given out, not a count of entries. After a, b, c it is
        // 3; then a and c leave, b keeps 2, and d gets 4 instead of a freed number. The file has
        // two entries but begins with 4. The 2 in the fetch list is the position of d in the
        // second listing.
        QTest::newRow("the listing shrinks and gains one")
                << QByteArrayList{"a", "b", "c"} << QByteArrayList{"b", "d"}
                << QByteArray("3\n1 a\n2 b\n3 c\n") << QList<int>{2}
                << QByteArray("4\n2 b\n4 d\n");
        QTest::newRow("the same listing again")
                << QByteArrayList{"a", "b"} << QByteArrayList{"a", "b"}
                << QByteArray("2\n1 a\n2 b\n") << QList<int>() << QByteArray("2\n1 a\n2 b\n");
    }

    void laterTransferFetchesOnlyNewIds()
    {
        QFETCH(QByteArrayList, first);
        QFETCH(QByteArrayList, second);
        QFETCH(QByteArray, firstFile);
        QFETCH(QList<int>, fetchedSecond);
        QFETCH(QByteArray, secondFile);
        // Sizes grow with the number, so the fetch order is the listing's.
        const auto mailbox = [](const QByteArrayList &ids) {
            QList<ServerMessage> messages;
            // Sizes of 100, 110, 120 and so on keep fetching in list order. The fill letter comes
            // from the first character of the id, so "b" has the same fill in both mailboxes even
            // though its position, and with it its size, differs.
            for (qsizetype i = 0; i < ids.size(); ++i)
                messages.append({int(i) + 1, ids.at(i),
                                 messageOfSize(100 + 10 * int(i), char('a' + ids.at(i).at(0) % 26))});
            return messages;
        };
        const QList<ServerMessage> firstBox = mailbox(first);
        QList<Step> script = loginSteps() + listingSteps(firstBox);
        for (const ServerMessage &message : firstBox)
            script.append(retr(message));
        // The greeting, login, listing and one RETR per message make up the first script. In the
        // row with a repeated id, both messages are expected to be fetched although their ids are
        // equal.
        m_server->setScript(script << quitStep());
        Account *account = makeAccount(0);
        FetcherRecorder one(startTransfer(account));
        QVERIFY(one.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(one.completed());
        QCOMPARE(fileBytes(account->uidlsFile()), firstFile);

        const QList<ServerMessage> secondBox = mailbox(second);
        m_fetcher.reset();
        m_server = std::make_unique<ScriptedServer>();
        setPort(account, m_server->listen());
        // The size alone must not stop the second transfer at STAT.
        account->setValidity(0);
        script = loginSteps() + listingSteps(secondBox);
        // These are message numbers in the second mailbox, not the numbers in the id file, hence
        // the lookup in secondBox. Where the list is empty, the script has QUIT directly after
        // LIST.
        for (int number : fetchedSecond)
            script.append(retr(secondBox.at(number - 1)));
        m_server->setScript(script << quitStep());
        FetcherRecorder two(startTransfer(account));
        QVERIFY(two.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(two.completed());
        // The inbox gathers the results of both transfers: 3 + 1 = 4 where the listing shrinks,
        // and 2 + 0 = 2 in the other rows. A message fetched twice would make it larger.
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), firstBox.size() + fetchedSecond.size());
        QCOMPARE(fileBytes(account->uidlsFile()), secondFile);
    }

    // --- Hostile servers --------------------------------------------------

    void overlongLineEndsTheTransfer()
    {
        // Two MiB without a line end. A reader that waited for the CR LF would go on buffering, so
        // the transfer has to end on the length of the unfinished line.
        QByteArray flood(2 << 20, 'x');
        m_server->setScript(loginSteps()
                            + QList<Step>{{"STAT", "+OK 1 10\r\n"}, {"UIDL", "+OK\r\n" + flood}});
        FetcherRecorder recorder(startTransfer(makeAccount(0)));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        QVERIFY2(recorder.fatalText().contains(QStringLiteral("longer than")),
                 qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 0);
    }

    // Replies a real server never gives, each ending in a clear error or in
    // the right fetch: counts and sizes beyond 32 bits, unreadable STAT and
    // LIST lines, listings longer than the STAT count allows, and messages
    // above the size limit, skipped by their LIST size before any RETR.
    void hostileListing_data()
    {
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<int>("reason"); // 0: the transfer completes
        QTest::addColumn<QString>("error"); // part of the fatal or the one item error
        QTest::addColumn<int>("stored");

        const ServerMessage small{1, "small", messageOfSize(120, 's')};
        const QByteArray smallSize = QByteArray::number(wireForm(small.text).size() - 3);
        const Step uidlOne{"UIDL", "+OK\r\n1 small\r\n.\r\n"};
        // 200,000 distinct ids for a mailbox that STAT says holds one message. Neither this reply
        // nor the one after it has a terminator, so the error must come from counting lines as
        // they arrive and not from looking over a finished listing.
        QByteArray longUidl = "+OK\r\n";
        for (int i = 1; i <= 200000; ++i)
            longUidl += QByteArray::number(i) + " id-" + QByteArray::number(i) + "\r\n";
        QByteArray longList = "+OK\r\n";
        // Every line names message 1 again with a different size, so a count of distinct message
        // numbers would stay at 1. The lines themselves have to be counted.
        for (int i = 1; i <= 200000; ++i)
            longList += "1 " + QByteArray::number(i) + "\r\n";

        // 4294967296 is 2^32. Cut to 32 bits it would be 0 and could pass for an empty mailbox,
        // which ends a transfer at STAT. The message must be fetched all the same.
        QTest::newRow("STAT of a mailbox of 4 GB or more fetches its message")
                << (loginSteps()
                    << Step{"STAT", "+OK 1 4294967296\r\n"} << uidlOne
                    << Step{"LIST", "+OK\r\n1 " + smallSize + "\r\n.\r\n"} << retr(small)
                    << quitStep())
                << 0 << QString() << 1;
        QTest::newRow("STAT without numbers")
                << (loginSteps() << Step{"STAT", "+OK plenty of mail\r\n"}) << int(FetchUnexpectedResponse)
                << QStringLiteral("reply to STAT cannot be read") << 0;
        QTest::newRow("STAT count beyond 32 bits")
                << (loginSteps() << Step{"STAT", "+OK 4294967296 10\r\n"})
                << int(FetchUnexpectedResponse) << QStringLiteral("more than a mailbox can hold")
                << 0;
        QTest::newRow("LIST line without a size")
                << (loginSteps() << Step{"STAT", "+OK 1 120\r\n"} << uidlOne
                                 << Step{"LIST", "+OK\r\n1 lots\r\n.\r\n"})
                << int(FetchUnexpectedResponse) << QStringLiteral("reply to LIST cannot be read")
                << 0;
        QTest::newRow("a million UIDL lines after STAT 1 200")
                << (loginSteps() << Step{"STAT", "+OK 1 200\r\n"} << Step{"UIDL", longUidl})
                << int(FetchUnexpectedResponse)
                << QStringLiteral("listed more than the 1 messages it reported") << 0;
        QTest::newRow("endless LIST after STAT 1 200")
                << (loginSteps() << Step{"STAT", "+OK 1 200\r\n"} << uidlOne
                                 << Step{"LIST", longList})
                << int(FetchUnexpectedResponse)
                << QStringLiteral("listed more than the 1 messages it reported") << 0;
        QTest::newRow("a unique id of 100 KB")
                << (loginSteps() << Step{"STAT", "+OK 1 200\r\n"}
                                 << Step{"UIDL", "+OK\r\n1 " + QByteArray(100000, 'u') + "\r\n"})
                << int(FetchUnexpectedResponse) << QStringLiteral("unique id longer than")
                << 0;
        // 314572800 is 300 * 1024 * 1024. The oversized message costs one report that is not
        // fatal, and the small one after it must still arrive, so there is no RETR 1 in the script
        // but a RETR 2.
        QTest::newRow("a message of 300 MB is skipped by its LIST size")
                << (loginSteps()
                    << Step{"STAT", "+OK 2 314573000\r\n"}
                    << Step{"UIDL", "+OK\r\n1 huge\r\n2 small\r\n.\r\n"}
                    << Step{"LIST", "+OK\r\n1 314572800\r\n2 " + smallSize + "\r\n.\r\n"}
                    << retr({2, "small", small.text}) << quitStep())
                << 0 << QStringLiteral("Message 1 on the server is larger than") << 1;
        QTest::newRow("a message over 4 GB is skipped by its LIST size")
                << (loginSteps()
                    << Step{"STAT", "+OK 1 5000000000\r\n"} << Step{"UIDL", "+OK\r\n1 huge\r\n.\r\n"}
                    << Step{"LIST", "+OK\r\n1 5000000000\r\n.\r\n"} << quitStep())
                << 0 << QStringLiteral("Message 1 on the server is larger than") << 0;
        // About 320,000 bytes of short lines that each look like a good reply. The limits on line
        // length and on the number of listed messages do not apply to them, so only the total size
        // of the response can end the transfer.
        QByteArray noise;
        for (int i = 0; i < 20000; ++i)
            noise += "+OK still here\r\n";
        // The time-out counts from the last byte: only the bound on one
        // response ends these.
        QTest::newRow("lines without end after the reply to QUIT")
                << (loginSteps() << Step{"STAT", "+OK 0 0\r\n"}
                                 << Step{"QUIT", "+OK bye\r\n" + noise})
                << int(FetchUnexpectedResponse) << QStringLiteral("response to one command")
                << 0;
        // Without UIDL everything fetched is deleted: the skipped one stays.
        QTest::newRow("without UIDL, a message above the limit is neither fetched nor deleted")
                << (loginSteps()
                    << Step{"STAT", "+OK 1 400000000\r\n"} << Step{"UIDL", "-ERR no UIDL\r\n"}
                    << Step{"LIST 1", "+OK 1 400000000\r\n"} << quitStep())
                << 0 << QStringLiteral("Message 1 on the server is larger than") << 0;
    }

    void hostileListing()
    {
        QFETCH(QList<Step>, script);
        QFETCH(int, reason);
        QFETCH(QString, error);
        QFETCH(int, stored);
        m_server->setScript(script);
        QElapsedTimer clock;
        clock.start();
        Account *account = makeAccount(0);
        FetcherRecorder recorder(startTransfer(account));
        // The wait is longer than the time allowed on the next line, so a slow transfer that does
        // end is reported as too slow instead of as one that never ended.
        QVERIFY(recorder.waitForEnd(30000));
        QVERIFY2(clock.elapsed() < 20000, "bounded in time");
        QCOMPARE(m_server->mismatch(), QByteArray());
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), stored);
        // No row may lead to a DELE, and where nothing is stored there must be no RETR 1 either.
        // The row with the 300 MB message stores one, so this loop would let its RETR 1 through;
        // the script catches that, as it expects RETR 2.
        for (const QByteArray &line : m_server->received()) {
            QVERIFY2(!line.startsWith("DELE"), line.constData());
            QVERIFY2(!line.startsWith("RETR 1") || stored > 0, line.constData());
        }
        // In rows that complete, the mailbox size stays unkept for one of two reasons: it does not
        // fit in 32 bits, as with 4294967296, or it fits but a message was skipped, as with
        // 314573000.
        if (reason == 0) {
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            QVERIFY(m_server->finished());
            // A size that does not fit the kept 32 bits is never kept.
            QCOMPARE(account->validity(), 0u);
            if (!error.isEmpty()) {
                QCOMPARE(recorder.reports().size(), 1);
                QVERIFY(!recorder.reports().at(0).fatal);
                QVERIFY2(recorder.reports().at(0).text.contains(error),
                         qPrintable(recorder.reports().at(0).text));
            } else {
                QCOMPARE(recorder.reports().size(), 0);
            }
        } else {
            QCOMPARE(int(recorder.fatalReason()), reason);
            QCOMPARE(recorder.completions(), 0);
            QVERIFY2(recorder.fatalText().contains(error), qPrintable(recorder.fatalText()));
        }
    }

    // Aborts in the middle of a conversation, with the reply to USER outstanding. The test waits
    // for USER to arrive first, so the abort meets a connected transfer and not one that has yet
    // to start.
    void abortReportsOnceAndFatally()
    {
        m_server->setScript({{"", "+OK ready\r\n"}, {"USER bob", ""}});
        Account *account = makeAccount(0);
        FetcherRecorder recorder(startTransfer(account));
        QTRY_COMPARE(m_server->received().size(), 1);
        emit account->abortFetch();
        // Checked straight after the signal, with no event loop in between, so the fatal report
        // must be made before emit returns. Its text is empty; the reason alone marks it as an
        // abort.
        QVERIFY(recorder.ended());
        QCOMPARE(recorder.reports().size(), 1);
        QCOMPARE(recorder.fatalReason(), FetchAborted);
        QCOMPARE(recorder.fatalText(), QString());
        // Lets events that are still pending, such as those from closing the connection, be
        // handled. None of them may produce a second report.
        QTest::qWait(50);
        QCOMPARE(recorder.reports().size(), 1);
    }

    // --- Body requests ----------------------------------------------------

    void bodyRequests()
    {
        // Both requests are served over one login, with a UIDL for each and no STAT or LIST. The
        // first id is found as message 2, so RETR uses the server's number, while the result
        // carries the article number 7 given with the request.
        const ServerMessage message{2, "wanted", "Subject: whole\n\nbody\n"};
        m_server->setScript(loginSteps()
                            + QList<Step>{{"UIDL", "+OK\r\n1 other\r\n2 wanted\r\n.\r\n"},
                                          retr(message),
                                          {"UIDL", "+OK\r\n1 other\r\n.\r\n"}});
        Account *account = makeAccount(0);
        // Built directly and not through startTransfer(), which would queue start() for a transfer
        // into the inbox. Here there is no target group, and the requests below set the fetcher
        // going.
        m_fetcher = std::make_unique<POPFetcher>(account, nullptr);
        FetcherRecorder recorder(m_fetcher.get());
        QVERIFY(m_fetcher->requestBody(Group::inbox(), 7, QStringLiteral("wanted")));
        QVERIFY(m_fetcher->requestBody(Group::inbox(), 8, QStringLiteral("vanished")));
        // The report on the vanished id is the last event, so by then the first body must have
        // arrived too. A missing message is not fatal: it concerns one request, and the fetcher
        // still comes to its finished state.
        QTRY_COMPARE(recorder.reports().size(), 1);
        QCOMPARE(m_server->mismatch(), QByteArray());
        QCOMPARE(recorder.fetched().size(), 1);
        QCOMPARE(recorder.fetched().at(0).article, 7);
        QCOMPARE(recorder.fetched().at(0).text, message.text);
        QCOMPARE(recorder.reports().at(0).reason, FetchNoSuchMessage);
        QVERIFY(!recorder.reports().at(0).fatal);
        QTRY_VERIFY(m_fetcher->isFinished());
    }

private:
    // Takes the port from the current server, which must already be listening. Callers keep the
    // plain pointer and never delete it themselves; the accounts are cleared in init() and
    // cleanup(), in cleanup() after the fetcher is gone.
    Account *makeAccount(quint32 flags)
    {
        AccountSettings settings;
        settings.name = QStringLiteral("scripted");
        settings.type = Account::Pop3;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = m_server->port();
        settings.user = QStringLiteral("bob");
        settings.password = QString::fromLatin1(Password);
        settings.flags = flags;
        return new Account(settings);
    }

    // Needed when a test replaces the server but keeps the account, as its recorded ids and
    // mailbox size are what the second transfer is about.
    void setPort(Account *account, quint16 port) { account->setPort(port); }

    // The fetcher stays owned by m_fetcher, so the returned pointer is valid until the next call
    // or a reset. start() runs only once the event loop turns, which gives the caller time to hand
    // the pointer to a recorder.
    POPFetcher *startTransfer(Account *account)
    {
        m_fetcher = std::make_unique<POPFetcher>(account, Group::inbox());
        // Started from the event loop, as the account does, so the recorder
        // is connected first.
        QMetaObject::invokeMethod(m_fetcher.get(), &POPFetcher::start, Qt::QueuedConnection);
        return m_fetcher.get();
    }

    // Members are destroyed in reverse order, so the fetcher goes before the server, and both
    // before the password store. Keep the fetcher declared last.
    MemoryPasswordStore m_keyring;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<POPFetcher> m_fetcher;
};

// The include that follows brings in the moc output, which is needed here because the Q_OBJECT
// class is defined in a source file and not in a header.
QUILLOMAR_TEST_MAIN(TestPOPConversation)
#include "tst_POPConversation.moc"
