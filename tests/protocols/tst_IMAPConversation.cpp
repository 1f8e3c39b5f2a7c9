// The IMAP engine against scripted servers: exact bytes both ways, for what
// a real server will not do on demand (PREAUTH, a refused STARTTLS, BYE in
// the middle of a command, ALERT, a refused UID SEARCH, hostile literal
// announcements) and for replies fed one byte at a time.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "protocols/imap/IMAPFetcher.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/ThreadCpuTime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <sys/resource.h>

using Step = ScriptedServer::Step;

namespace {
// Turns the line feeds of a stored text into the CRLF used on the wire. The text must not hold
// CRLF already, or the CR would be doubled. "a\nb\n" grows from 4 to 6 bytes.
QByteArray wireForm(const QByteArray &text)
{
    QByteArray out = text;
    out.replace("\n", "\r\n");
    return out;
}

// An untagged FETCH carrying a message as a literal.
QByteArray fetchReply(int sequence, quint32 uid, const QByteArray &text, const QByteArray &flags = "")
{
    // The literal's length has to count the bytes actually sent, so the text is converted first
    // and measured afterwards. "Subject: newer\n\nx\n" has 18 bytes as stored and 21 on the wire,
    // so {21} is announced.
    const QByteArray wire = wireForm(text);
    return "* " + QByteArray::number(sequence) + " FETCH (UID " + QByteArray::number(uid)
            + " FLAGS (" + flags + ") BODY[] {" + QByteArray::number(wire.size()) + "}\r\n" + wire
            + ")\r\n";
}

// The size query that goes before the texts of new messages: "UID FETCH
// set (RFC822.SIZE)" and an untagged FETCH with the size of each message.
Step sizeStep(const QByteArray &tag, const QByteArray &set,
              const QList<std::pair<quint32, quint64>> &sizes)
{
    // Sequence numbers simply count the entries and need not be the messages' positions in the
    // folder; the UID ties a size to its message. An empty list gives the tagged OK alone, as for
    // a message that has gone.
    QByteArray reply;
    int sequence = 0;
    for (const auto &[uid, size] : sizes)
        reply += "* " + QByteArray::number(++sequence) + " FETCH (UID " + QByteArray::number(uid)
                + " RFC822.SIZE " + QByteArray::number(size) + ")\r\n";
    // A step pairs the command expected from the engine with the reply to it. The sizes need not
    // equal the literals sent later: a text of 21 wire bytes is announced as 20 in some rows. They
    // matter for the size limit.
    return {tag + " UID FETCH " + set + " (RFC822.SIZE)", reply + tag + " OK\r\n"};
}

// The largest resident size this process has had so far.
qint64 peakResidentKiB()
{
    // On Linux ru_maxrss is in KiB and is a high-water mark, so it never falls. The difference of
    // two readings shows how far the peak rose between them; growth that stays below an earlier
    // peak does not show.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
}

// Gives an empty array when the log cannot be opened. A check that something is absent would then
// pass by itself, so the password tests also look for a text that must be present.
QByteArray readLog(Account *account)
{
    // Closed first, so that the lines written so far are in the file when it is read.
    account->closeLog();
    QFile log(account->logFile());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}
} // namespace

class TestIMAPConversation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
    }

    // Runs before every data row as well as every plain test, so messages, last UIDs and warnings
    // of one row cannot reach the next.
    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        pendingWarnings.clear();
    }

    void cleanup()
    {
        // Engines go before the accounts, since each engine was built on a pointer to its account.
        m_engines.clear();
        Account::clearAll();
        pendingWarnings.clear();
    }

    // The user name that needs a literal goes out after the server's "+",
    // then the password, also as a literal; the log shows neither password
    // form. Tags start at 0001.
    void loginWithLiterals()
    {
        // A quote, a backslash and a non-ASCII letter in one password. It has 8 characters but 9
        // bytes in UTF-8, so a length taken from the characters would announce {8} and fail the
        // script.
        const QString password = QStringLiteral("pa\"ss\\w\u00e9");
        const QByteArray passwordBytes = password.toUtf8();
        ScriptedServer server;
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN {11}", "+ go on\r\n"},
                {"DOMAIN\\user {" + QByteArray::number(passwordBytes.size()) + "}", "+ go on\r\n"},
                {passwordBytes, "0001 OK logged in\r\n"},
                {"0002 SELECT \"INBOX\"", "* 0 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK done\r\n"},
                {"0003 UID SEARCH UID 1:*", "* SEARCH\r\n0003 OK\r\n"},
                {"0004 LOGOUT", "* BYE bye\r\n0004 OK\r\n", true},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("DOMAIN\\user"), password,
                                       Account::OfflineImap, Account::LogAll);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        const QByteArray log = readLog(account);
        QVERIFY(log.contains("DOMAIN\\user"));
        // Three forms are looked for: the raw bytes, the part up to the backslash as typed, and
        // the same part with its quote escaped as in a quoted string.
        QVERIFY(!log.contains(passwordBytes));
        QVERIFY(!log.contains("pa\"ss"));
        QVERIFY(!log.contains("pa\\\"ss"));
        QVERIFY(pendingWarnings.isEmpty());
    }

    // The password must stay out of the log in both directions. The command carries it as a quoted
    // string, and the server repeats it in the text of its refusal, so masking the command alone
    // would not be enough.
    void quotedLoginMasked()
    {
        ScriptedServer server;
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"plainpw\"", "0001 NO [AUTHENTICATIONFAILED] wrong: plainpw\r\n"},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("plainpw"), Account::OfflineImap,
                                       Account::LogAll);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        // NO to LOGIN is a refused login, which makes the account ask again.
        QCOMPARE(recorder.fatalReason(), FetchLoginRefused);
        const QByteArray log = readLog(account);
        // Shows that the command was logged at all, which gives the check for the missing password
        // its meaning.
        QVERIFY(log.contains("LOGIN \"alice\""));
        QVERIFY(!log.contains("plainpw"));
    }

    // Two messages, one with the largest unsigned 32-bit UID and
    // UIDVALIDITY, arrive whole whether the replies come at once or one byte
    // per packet.
    void offlineFetch_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("replies at once") << false;
        QTest::newRow("one byte per packet") << true;
    }

    void offlineFetch()
    {
        QFETCH(bool, byteByByte);
        // The texts imitate protocol syntax: "{12}" at the end of a header line, a lone ")" and an
        // untagged "* 9 EXPUNGE". They arrive whole only if the announced length, and not the look
        // of a line, decides where a literal ends.
        const QByteArray first = "From: a@example.org\nSubject: first {12}\n\nline one\n)\n";
        const QByteArray second = "From: b@example.org\nSubject: second\n\n* 9 EXPUNGE\n";
        ScriptedServer server;
        server.setByteByByte(byteByByte);
        // 4294967295 is 2^32 - 1. Held in a signed 32-bit number it would become -1, which would
        // spoil both the UID set and the stored last UID.
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"",
                 "* 2 EXISTS\r\n* OK [UIDVALIDITY 4294967295] v\r\n0002 OK\r\n"},
                {"0003 UID SEARCH UID 1:*", "* SEARCH 7 4294967295\r\n0003 OK\r\n"},
                sizeStep("0004", "7,4294967295", {{7, 60}, {4294967295u, 52}}),
                {"0005 UID FETCH 7,4294967295 (FLAGS BODY.PEEK[])",
                 fetchReply(1, 7, first) + fetchReply(2, 4294967295u, second, "\\Seen")
                         + "0005 OK\r\n"},
                {"0006 LOGOUT", "0006 OK\r\n", true},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        FetcherRecorder recorder(startTransfer(account));
        // The row with one byte per packet needs more time than the usual wait allows for.
        QVERIFY(recorder.waitForEnd(60000));
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        // Compared in order and byte for byte, after the CRLF of the wire has become LF again.
        QCOMPARE(groupMessageTexts(Group::inbox()), (QList<QByteArray>{first, second}));
        QCOMPARE(account->lastUid(), 4294967295u);
        QCOMPARE(account->validity(), 4294967295u);
    }

    // An offline account that knows the INBOX's UIDVALIDITY asks only for
    // the UIDs above its last one; the progress still counts the whole
    // INBOX. A new UIDVALIDITY (or no UID yet) lists everything again.
    void offlineFlagFetchRange_data()
    {
        // The rows give what the account remembers, the steps after SELECT, and the state expected
        // afterwards. An empty progress text means that the log is not checked for one.
        QTest::addColumn<quint32>("validity");
        QTest::addColumn<quint32>("lastUid");
        QTest::addColumn<QList<Step>>("fetching");
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<quint32>("lastUidAfter");
        QTest::addColumn<QByteArray>("progress");
        const QByteArray newer = "Subject: newer\n\nx\n";
        const QByteArray older = "Subject: older\n\ny\n";
        // With 120 remembered the search starts at 121. SELECT announced 3 messages and one is
        // new, so it counts as message 3 of 3 and not as 1 of 1.
        QTest::newRow("same UIDVALIDITY: the newer UIDs only")
                << 5u << 120u
                << QList<Step>{{"0003 UID SEARCH UID 121:*", "* SEARCH 121\r\n0003 OK\r\n"},
                               sizeStep("0004", "121", {{121, 20}}),
                               {"0005 UID FETCH 121 (FLAGS BODY.PEEK[])",
                                fetchReply(3, 121, newer) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{newer} << 121u << QByteArray("Fetching message 3 of 3...");
        // In IMAP "*" stands for the highest UID and a range may run either way, so 121:* on a
        // folder ending at 120 means 120:121. The server rightly answers 120, and the engine must
        // filter it out or the message would be stored twice.
        QTest::newRow("same UIDVALIDITY, nothing new: the old highest UID is not fetched")
                << 5u << 120u
                << QList<Step>{{"0003 UID SEARCH UID 121:*", "* SEARCH 120\r\n0003 OK\r\n"},
                               {"0004 LOGOUT", "0004 OK\r\n", true}}
                << QList<QByteArray>{} << 120u << QByteArray();
        // The account remembers 4 but the server says 5, so the remembered 120 means nothing any
        // more. The search starts at 1 and takes UIDs below 120 again. Two messages share one
        // text, which is why it appears twice.
        QTest::newRow("new UIDVALIDITY: everything again")
                << 4u << 120u
                << QList<Step>{{"0003 UID SEARCH UID 1:*", "* SEARCH 100 110 121\r\n0003 OK\r\n"},
                               sizeStep("0004", "100,110,121", {{100, 20}, {110, 20}, {121, 20}}),
                               {"0005 UID FETCH 100,110,121 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 100, older) + fetchReply(2, 110, older)
                                        + fetchReply(3, 121, newer) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{older, older, newer} << 121u
                << QByteArray("Fetching message 3 of 3...");
        // After BAD the engine lists UIDs by position, 1:3 for the 3 messages of SELECT. It gets
        // 100, 120 and 121 and keeps what lies above 120. The additional command moves the later
        // tags up by one.
        QTest::newRow("search refused: the UIDs by FETCH")
                << 5u << 120u
                << QList<Step>{{"0003 UID SEARCH UID 121:*", "0003 BAD no search here\r\n"},
                               {"0004 FETCH 1:3 UID",
                                "* 1 FETCH (UID 100)\r\n* 2 FETCH (UID 120)\r\n"
                                "* 3 FETCH (UID 121)\r\n0004 OK\r\n"},
                               sizeStep("0005", "121", {{121, 20}}),
                               {"0006 UID FETCH 121 (FLAGS BODY.PEEK[])",
                                fetchReply(3, 121, newer) + "0006 OK\r\n"},
                               {"0007 LOGOUT", "0007 OK\r\n", true}}
                << QList<QByteArray>{newer} << 121u << QByteArray("Fetching message 3 of 3...");
        // The UIDVALIDITY matches, but a last UID of 0 means nothing was fetched yet, so the
        // search starts at 1. It finds a single message, and the progress follows that answer
        // instead of the 3 announced by SELECT.
        QTest::newRow("no UID stored yet: everything")
                << 5u << 0u
                << QList<Step>{{"0003 UID SEARCH UID 1:*", "* SEARCH 121\r\n0003 OK\r\n"},
                               sizeStep("0004", "121", {{121, 20}}),
                               {"0005 UID FETCH 121 (FLAGS BODY.PEEK[])",
                                fetchReply(3, 121, newer) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{newer} << 121u << QByteArray("Fetching message 1 of 1...");
    }

    void offlineFlagFetchRange()
    {
        QFETCH(quint32, validity);
        QFETCH(quint32, lastUid);
        QFETCH(QList<Step>, fetching);
        QFETCH(QList<QByteArray>, stored);
        QFETCH(quint32, lastUidAfter);
        QFETCH(QByteArray, progress);
        ScriptedServer server;
        // SELECT gives no UIDNEXT here, so the engine cannot plan ranges and sends one open-ended
        // search. offlineSearchInRanges() covers the other case.
        server.setScript(QList<Step>{{"", "* OK ready\r\n"},
                                     {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                                     {"0002 SELECT \"INBOX\"",
                                      "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"}}
                         + fetching);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap,
                                       Account::LogAll);
        // Both values must be set before the transfer starts, because they decide the first
        // search.
        account->setValidity(validity);
        account->setLastUid(lastUid);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()), stored);
        QCOMPARE(account->lastUid(), lastUidAfter);
        // Whatever the account remembered, it must end with the server's value, or the next
        // transfer would list everything again.
        QCOMPARE(account->validity(), 5u);
        if (!progress.isEmpty()) {
            const QByteArray log = readLog(account);
            QVERIFY2(log.contains(progress), log.constData());
        }
    }

    // With the next UID known from SELECT, an offline transfer searches a
    // range one wider than the connection takes and widens it only where
    // UIDs are missing; the range reaching the next UID is open-ended, so a
    // UID beyond the server's prediction is still found.
    void offlineSearchInRanges_data()
    {
        // The select column holds the part of the SELECT reply that differs, above all the
        // UIDNEXT. The again column tells whether the engine must report that messages are left
        // for another connection.
        QTest::addColumn<QByteArray>("select");
        QTest::addColumn<quint32>("lastUid");
        QTest::addColumn<QList<Step>>("fetching");
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<quint32>("lastUidAfter");
        QTest::addColumn<bool>("again");
        QTest::addColumn<QByteArray>("progress");
        const QByteArray text = "Subject: m\n\nx\n";
        QByteArray fifty;
        QByteArray fiftyOne;
        QList<std::pair<quint32, quint64>> fiftySizes;
        // The search answer lists 51 UIDs but texts are prepared for 50. The additional UID exists
        // to show that more mail is waiting.
        for (int uid = 1; uid <= 51; ++uid) {
            fiftyOne += ' ' + QByteArray::number(uid);
            if (uid <= 50) {
                fifty += fetchReply(uid, quint32(uid), text);
                fiftySizes.append({quint32(uid), 16});
            }
        }
        // Nothing is stored and the next UID is 81, so the range 1:51 stays short of it. All 51
        // are found, 50 are fetched, the last UID becomes 50, and again is true because UID 51 is
        // known to be waiting.
        QTest::newRow("no gaps: one range, one more than the connection takes")
                << QByteArray("* 80 EXISTS\r\n* OK [UIDNEXT 81] n\r\n") << 0u
                << QList<Step>{{"0003 UID SEARCH UID 1:51", "* SEARCH" + fiftyOne + "\r\n0003 OK\r\n"},
                               sizeStep("0004", "1:50", fiftySizes),
                               {"0005 UID FETCH 1:50 (FLAGS BODY.PEEK[])", fifty + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << 50 << 50u << true << QByteArray("Fetching message 50 of 80...");
        // 121:171 is 51 wide and finds one UID, so the width doubles to 102 for 172:273. The next
        // range would be 204 wide and end at 477, beyond the next UID 400, so it is sent as 274:*.
        // The second reply has no SEARCH line at all and counts as nothing found.
        QTest::newRow("gaps: the range widens until it reaches the next UID")
                << QByteArray("* 3 EXISTS\r\n* OK [UIDNEXT 400] n\r\n") << 120u
                << QList<Step>{{"0003 UID SEARCH UID 121:171", "* SEARCH 150\r\n0003 OK\r\n"},
                               {"0004 UID SEARCH UID 172:273", "0004 OK\r\n"},
                               {"0005 UID SEARCH UID 274:*", "* SEARCH 390\r\n0005 OK\r\n"},
                               sizeStep("0006", "150,390", {{150, 16}, {390, 16}}),
                               {"0007 UID FETCH 150,390 (FLAGS BODY.PEEK[])",
                                fetchReply(2, 150, text) + fetchReply(3, 390, text) + "0007 OK\r\n"},
                               {"0008 LOGOUT", "0008 OK\r\n", true}}
                << 2 << 390u << false << QByteArray("Fetching message 3 of 3...");
        // The next UID directly follows the last one, so the first range already reaches it. The
        // answer 120 comes from the way "*" works and is filtered out.
        QTest::newRow("nothing new: one open-ended search")
                << QByteArray("* 3 EXISTS\r\n* OK [UIDNEXT 121] n\r\n") << 120u
                << QList<Step>{{"0003 UID SEARCH UID 121:*", "* SEARCH 120\r\n0003 OK\r\n"},
                               {"0004 LOGOUT", "0004 OK\r\n", true}}
                << 0 << 120u << false << QByteArray();
        // UIDNEXT 5 promises nothing above 4, yet UID 9 exists. A closed range 1:4 would miss it;
        // 1:* does not. The neighbours 1 and 2 are joined in the set, giving "1:2,9".
        QTest::newRow("a UID beyond the predicted next one")
                << QByteArray("* 3 EXISTS\r\n* OK [UIDNEXT 5] n\r\n") << 0u
                << QList<Step>{{"0003 UID SEARCH UID 1:*", "* SEARCH 1 2 9\r\n0003 OK\r\n"},
                               sizeStep("0004", "1:2,9", {{1, 16}, {2, 16}, {9, 16}}),
                               {"0005 UID FETCH 1:2,9 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 1, text) + fetchReply(2, 2, text)
                                        + fetchReply(3, 9, text) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << 3 << 9u << false << QByteArray("Fetching message 3 of 3...");
        // Ranges double up to a cap; after a dozen the rest is asked at once.
        QList<Step> farAhead;
        // These values mirror the engine's own plan: the first range starts at UID 1 and is 51
        // wide, and the first search carries tag 3, after LOGIN and SELECT.
        quint32 first = 1;
        quint32 width = 51;
        int tag = 3;
        for (int range = 0; range < 12; ++range) {
            // Tags have four digits, so 3 becomes 0003 and 12 becomes 0012.
            const QByteArray number = QByteArray::number(tag).rightJustified(4, '0');
            farAhead.append({number + " UID SEARCH UID " + QByteArray::number(first) + ':'
                                     + QByteArray::number(first + width - 1),
                             number + " OK\r\n"});
            first += width;
            // The widths run 51, 102, 204 and so on up to 26112 for the tenth range. Doubling
            // again would give 52224, so the eleventh and twelfth are held at 32768.
            width = qMin(width * 2, 32768u);
            ++tag;
        }
        // Ten doubling ranges cover 51 * 1023 = 52173 UIDs and the two capped ones 65536 more,
        // 117709 together. The last search therefore starts at 117710 and is open-ended. Tags 3 to
        // 14 are used up, which makes it 0015.
        farAhead += QList<Step>{
                {"0015 UID SEARCH UID " + QByteArray::number(first) + ":*",
                 "* SEARCH 99999999\r\n0015 OK\r\n"},
                sizeStep("0016", "99999999", {{99999999, 16}}),
                {"0017 UID FETCH 99999999 (FLAGS BODY.PEEK[])",
                 fetchReply(3, 99999999, text) + "0017 OK\r\n"},
                {"0018 LOGOUT", "0018 OK\r\n", true}};
        QTest::newRow("UIDs far ahead: a dozen ranges, then the rest at once")
                << QByteArray("* 3 EXISTS\r\n* OK [UIDNEXT 100000000] n\r\n") << 0u << farAhead
                << 1 << 99999999u << false << QByteArray("Fetching message 1 of 1...");
        // Even with a UIDNEXT, 60000 messages are listed by flags and not by search. The listing
        // still starts after the last UID, so it has two lines instead of 60000.
        QTest::newRow("an INBOX too large for one search line: the rest by flags")
                << QByteArray("* 60000 EXISTS\r\n* OK [UIDNEXT 60001] n\r\n") << 59990u
                << QList<Step>{{"0003 UID FETCH 59991:* (FLAGS)",
                                "* 59999 FETCH (UID 59991 FLAGS ())\r\n"
                                "* 60000 FETCH (UID 60000 FLAGS (\\Seen))\r\n0003 OK\r\n"},
                               sizeStep("0004", "59991,60000", {{59991, 16}, {60000, 16}}),
                               {"0005 UID FETCH 59991,60000 (FLAGS BODY.PEEK[])",
                                fetchReply(59999, 59991, text) + fetchReply(60000, 60000, text)
                                        + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << 2 << 60000u << false << QByteArray("Fetching message 60000 of 60000...");
        // The second range is refused after the first has already found UID 150. The listing by
        // position names 150 again, along with 100, which is below the last UID. The fetch must
        // hold 150 and 390 once each.
        QTest::newRow("a range refused: the UIDs by FETCH")
                << QByteArray("* 3 EXISTS\r\n* OK [UIDNEXT 400] n\r\n") << 120u
                << QList<Step>{{"0003 UID SEARCH UID 121:171", "* SEARCH 150\r\n0003 OK\r\n"},
                               {"0004 UID SEARCH UID 172:273", "0004 NO busy\r\n"},
                               {"0005 FETCH 1:3 UID",
                                "* 1 FETCH (UID 100)\r\n* 2 FETCH (UID 150)\r\n"
                                "* 3 FETCH (UID 390)\r\n0005 OK\r\n"},
                               sizeStep("0006", "150,390", {{150, 16}, {390, 16}}),
                               {"0007 UID FETCH 150,390 (FLAGS BODY.PEEK[])",
                                fetchReply(2, 150, text) + fetchReply(3, 390, text) + "0007 OK\r\n"},
                               {"0008 LOGOUT", "0008 OK\r\n", true}}
                << 2 << 390u << false << QByteArray("Fetching message 3 of 3...");
    }

    void offlineSearchInRanges()
    {
        QFETCH(QByteArray, select);
        QFETCH(quint32, lastUid);
        QFETCH(QList<Step>, fetching);
        QFETCH(int, storedCount);
        QFETCH(quint32, lastUidAfter);
        QFETCH(bool, again);
        QFETCH(QByteArray, progress);
        ScriptedServer server;
        // The UIDVALIDITY is 5 for every row and matches the account's, so the remembered last UID
        // counts and the searches start behind it.
        server.setScript(QList<Step>{{"", "* OK ready\r\n"},
                                     {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                                     {"0002 SELECT \"INBOX\"",
                                      select + "* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"}}
                         + fetching);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap,
                                       Account::LogAll);
        account->setValidity(5);
        account->setLastUid(lastUid);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), storedCount);
        QCOMPARE(account->lastUid(), lastUidAfter);
        // In these rows it is true just where the search found one UID more than was fetched.
        QCOMPARE(recorder.again(), again);
        if (!progress.isEmpty()) {
            const QByteArray log = readLog(account);
            QVERIFY2(log.contains(progress), log.constData());
        }
    }

    // An INBOX so large that a search answer could pass the longest line
    // the socket takes is listed by flags, from the UID after the last.
    void offlineLargeInboxListedByFlags()
    {
        const QByteArray newer = "Subject: newer\n\nx\n";
        ScriptedServer server;
        // SELECT names 50001 messages and no UIDNEXT. With the matching UIDVALIDITY the flag
        // listing begins at 121, so a large folder does not mean reading every message's flags at
        // each transfer.
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"", "* 50001 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"},
                {"0003 UID FETCH 121:* (FLAGS)", "* 50001 FETCH (UID 121 FLAGS ())\r\n0003 OK\r\n"},
                sizeStep("0004", "121", {{121, 20}}),
                {"0005 UID FETCH 121 (FLAGS BODY.PEEK[])", fetchReply(50001, 121, newer) + "0005 OK\r\n"},
                {"0006 LOGOUT", "0006 OK\r\n", true},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        account->setValidity(5);
        account->setLastUid(120);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()), QList<QByteArray>{newer});
        QCOMPARE(account->lastUid(), 121u);
    }

    // The new messages are asked for in one command; the last UID follows
    // the stored ones but never passes one still awaited, whatever order
    // the server answers in. A completed fetch that left a message out
    // (gone from the server) fails the transfer without fetching anything
    // twice next time; a refused one passes nothing not stored.
    void fetchInOneCommand_data()
    {
        // The replies column is the server's whole answer to the one fetch command, including its
        // tagged line. The other columns say how the transfer must end and what must be left
        // behind.
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<quint32>("lastUidAfter");
        const QByteArray five = "Subject: five\n\n5\n";
        const QByteArray six = "Subject: six\n\n6\n";
        const QByteArray seven = "Subject: seven\n\n7\n";
        QTest::newRow("in order")
                << fetchReply(1, 5, five) + fetchReply(2, 6, six) + fetchReply(3, 7, seven)
                        + "0005 OK\r\n"
                << true << QList<QByteArray>{five, six, seven} << 7u;
        // Messages are stored as they arrive, so 7 comes first in the group. The last UID may not
        // jump to 7 at that moment, because 5 and 6 are still awaited; it gets there once they are
        // stored.
        QTest::newRow("out of order")
                << fetchReply(3, 7, seven) + fetchReply(1, 5, five) + fetchReply(2, 6, six)
                        + "0005 OK\r\n"
                << true << QList<QByteArray>{seven, five, six} << 7u;
        // The OK means that the server has nothing more to send, so UID 6 is no longer awaited.
        // The last UID can pass it to 7, and the next transfer does not fetch 7 again. The
        // transfer itself still counts as failed.
        QTest::newRow("one gone from the server")
                << fetchReply(1, 5, five) + fetchReply(3, 7, seven) + "0005 OK\r\n" << false
                << QList<QByteArray>{five, seven} << 7u;
        // Servers' own spelling: names in any case, more blanks before the
        // literal, blanks after the list, numbered responses in between.
        const auto spelled = [](const QByteArray &head, const QByteArray &text,
                                const QByteArray &tail) -> QByteArray {
            // Like fetchReply(), it measures the text in its wire form, but the caller writes the
            // words before and after the literal.
            const QByteArray wire = wireForm(text);
            return head + '{' + QByteArray::number(wire.size()) + "}\r\n" + wire + tail;
        };
        // UID 6 follows its text here, so the engine cannot rely on knowing the UID when the
        // literal begins. The lines in between must do no harm: 4294967296 is one more than 32
        // bits hold, and EXPUNGED merely begins like EXPUNGE.
        QTest::newRow("spelt otherwise")
                << spelled("* 1 fetch (uid 5 flags (\\Seen) body[]  ", five, ")  \r\n")
                        + "* 2 RECENT\r\n* 4294967296 EXISTS\r\n* 3 EXPUNGED\r\n"
                        + spelled("* 2 Fetch (Body[] ", six, " UID 6)\r\n")
                        + spelled("* 3 FETCH (UID 7 BODY[]\t", seven, ")\r\n") + "0005 OK\r\n"
                << true << QList<QByteArray>{five, six, seven} << 7u;
        // 4294967302 is 2^32 + 6. Cut to 32 bits it would be 6, and the message would be stored as
        // the one awaited. It has to count as no answer for 6, so the result is that of the row
        // with one message gone.
        QTest::newRow("a UID too large for 32 bits")
                << fetchReply(1, 5, five)
                        + spelled("* 2 FETCH (UID 4294967302 BODY[] ", six, ")\r\n")
                        + fetchReply(3, 7, seven) + "0005 OK\r\n"
                << false << QList<QByteArray>{five, seven} << 7u;
        // UID 7 is stored, but the refusal leaves 5 and 6 open. The last UID must stay at 0, or
        // the next search would start at 8 and lose them.
        QTest::newRow("refused after a later one came")
                << fetchReply(3, 7, seven) + "0005 NO backend trouble\r\n" << false
                << QList<QByteArray>{seven} << 0u;
        // The last UID moves over 5, which is stored, and stops before 6, which is still open,
        // although 7 is stored too.
        QTest::newRow("refused after the first came")
                << fetchReply(1, 5, five) + fetchReply(3, 7, seven) + "0005 NO backend trouble\r\n"
                << false << QList<QByteArray>{five, seven} << 5u;
    }

    void fetchInOneCommand()
    {
        QFETCH(QByteArray, replies);
        QFETCH(bool, completed);
        QFETCH(QList<QByteArray>, stored);
        QFETCH(quint32, lastUidAfter);
        // The first five commands are the same in every row. The fetch names 5:7 in one set, so
        // the order and completeness of the answer are left to the row.
        QList<Step> script{
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"", "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"},
                {"0003 UID SEARCH UID 1:*", "* SEARCH 5 6 7\r\n0003 OK\r\n"},
                sizeStep("0004", "5:7", {{5, 18}, {6, 17}, {7, 19}}),
                {"0005 UID FETCH 5:7 (FLAGS BODY.PEEK[])", replies},
                // Sent behind the connection's last fetch; unanswered when
                // the fetch fails.
                {"0006 LOGOUT", completed ? QByteArray("0006 OK\r\n") : QByteArray(), completed}};
        ScriptedServer server;
        server.setScript(script);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QCOMPARE(recorder.completed(), completed);
        if (!completed)
            QCOMPARE(int(recorder.fatalReason()), int(FetchUnexpectedResponse));
        // Checked after a failure as well: messages that arrived whole are kept even when the
        // transfer ends with an error.
        QCOMPARE(groupMessageTexts(Group::inbox()), stored);
        QCOMPARE(account->lastUid(), lastUidAfter);
    }

    // The connection breaks inside a message of a fetch command: the ones
    // that came whole are stored and their last UID is on disk, the broken
    // one is not stored, and the next transfer fetches the rest, each once.
    void connectionCutInsideAFetch_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("replies at once") << false;
        QTest::newRow("one byte per packet") << true;
    }

    void connectionCutInsideAFetch()
    {
        QFETCH(bool, byteByByte);
        const QByteArray five = "Subject: five\n\n5\n";
        const QByteArray six = "Subject: six\n\n6\n";
        const QByteArray seven = "Subject: seven\n\n7\n";
        // The last 6 bytes are "6", CRLF, ")" and CRLF. Without them the literal is 3 bytes short
        // of its announced length, so the message is not complete although its header is.
        const QByteArray sixCut = fetchReply(2, 6, six).chopped(6);
        ScriptedServer cut;
        cut.setByteByByte(byteByByte);
        // The fetch gets no tagged reply. The LOGOUT was sent behind it, and the script ends there
        // with an empty answer, which the engine must report as a closed connection.
        cut.setScript({{"", "* OK ready\r\n"},
                       {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                       {"0002 SELECT \"INBOX\"",
                        "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"},
                       {"0003 UID SEARCH UID 1:*", "* SEARCH 5 6 7\r\n0003 OK\r\n"},
                       sizeStep("0004", "5:7", {{5, 18}, {6, 17}, {7, 19}}),
                       {"0005 UID FETCH 5:7 (FLAGS BODY.PEEK[])", fetchReply(1, 5, five) + sixCut},
                       {"0006 LOGOUT", "", true}});
        Account *account = makeAccount(cut.listen(), QStringLiteral("alice"), QStringLiteral("pw"),
                                       Account::OfflineImap, 0);
        {
            // The inner block ends this recorder before the second transfer gets one of its own.
            FetcherRecorder recorder(startTransfer(account));
            QVERIFY(recorder.waitForEnd());
            QVERIFY2(cut.mismatch().isEmpty(), cut.mismatch().constData());
            QVERIFY(!recorder.completed());
            QCOMPARE(int(recorder.fatalReason()), int(FetchConnectionClosed));
        }
        QCOMPARE(groupMessageTexts(Group::inbox()), QList<QByteArray>{five});
        QCOMPARE(account->lastUid(), 5u);
        // Looks at the saved value and not just the one in memory, because after a crash the file
        // is what the next run starts from. The optional keeps a missing entry apart from a stored
        // 0.
        QCOMPARE(lastUidOnDisk(account->name()), std::optional<quint32>(5));

        ScriptedServer rest;
        rest.setByteByByte(byteByByte);
        // UID 5 was stored and saved, so this search starts at 6. UID 6 comes again in full from
        // its beginning.
        rest.setScript({{"", "* OK ready\r\n"},
                        {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                        {"0002 SELECT \"INBOX\"",
                         "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"},
                        {"0003 UID SEARCH UID 6:*", "* SEARCH 6 7\r\n0003 OK\r\n"},
                        sizeStep("0004", "6:7", {{6, 17}, {7, 19}}),
                        {"0005 UID FETCH 6:7 (FLAGS BODY.PEEK[])",
                         fetchReply(2, 6, six) + fetchReply(3, 7, seven) + "0005 OK\r\n"},
                        {"0006 LOGOUT", "* BYE\r\n0006 OK\r\n", true}});
        // The same account moves to the second server and keeps its UIDVALIDITY and last UID, as
        // it would after reconnecting.
        account->setPort(rest.listen());
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(rest.mismatch().isEmpty(), rest.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()), (QList<QByteArray>{five, six, seven}));
        QCOMPARE(account->lastUid(), 7u);
        QCOMPARE(lastUidOnDisk(account->name()), std::optional<quint32>(7));
        // With 7 stored and nothing below it open, no stored message lies above the last UID any
        // more.
        QVERIFY(!account->mayHoldUidsAboveLast());
    }

    // A message whose RFC822.SIZE is above the limit is skipped before its
    // text is asked for, with one error naming it; the rest of the INBOX
    // still comes in one command, and the last UID passes the skipped one
    // only where a later message was stored.
    void oversizedSkipped_data()
    {
        // The steps begin at the size query. Each entry in errors is the beginning of one report,
        // in the order expected; the limit that follows in the text is left out.
        QTest::addColumn<QList<Step>>("fetching");
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<quint32>("lastUidAfter");
        QTest::addColumn<QStringList>("errors");
        const QByteArray five = "Subject: five\n\n5\n";
        const QByteArray six = "Subject: six\n\n6\n";
        const QByteArray seven = "Subject: seven\n\n7\n";
        const QString sixTooLarge = QStringLiteral("Message 6 on the server is larger than");
        // 314572800 is 300 * 1024 * 1024. Without UID 6 the set has a gap and is written "5,7".
        // UID 7 is stored, so the last UID passes the skipped message.
        QTest::newRow("300 MB in the middle")
                << QList<Step>{sizeStep("0004", "5:7", {{5, 18}, {6, 314572800}, {7, 19}}),
                               {"0005 UID FETCH 5,7 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 5, five) + fetchReply(3, 7, seven) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{five, seven} << 7u << QStringList{sixTooLarge};
        // Nothing after UID 7 is stored, so the last UID stays at 6. The size 5000000000 does not
        // fit into 32 bits.
        QTest::newRow("the last one above the limit")
                << QList<Step>{sizeStep("0004", "5:7", {{5, 18}, {6, 17}, {7, 5000000000}}),
                               {"0005 UID FETCH 5:6 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 5, five) + fetchReply(2, 6, six) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{five, six} << 6u
                << QStringList{QStringLiteral("Message 7 on the server is larger than")};
        // A number too long for 64 bits must count as too large, and not as zero or as no size
        // given. The UID stands after the size here, so the order of the items must not matter
        // either.
        QTest::newRow("a size beyond 64 bits")
                << QList<Step>{{"0004 UID FETCH 5:7 (RFC822.SIZE)",
                                "* 1 FETCH (UID 5 RFC822.SIZE 18)\r\n"
                                "* 2 FETCH (RFC822.SIZE 99999999999999999999999 UID 6)\r\n"
                                "* 3 FETCH (UID 7 RFC822.SIZE 19)\r\n0004 OK\r\n"},
                               {"0005 UID FETCH 5,7 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 5, five) + fetchReply(3, 7, seven) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{five, seven} << 7u << QStringList{sixTooLarge};
        // With nothing left to ask for, the engine goes straight to LOGOUT under tag 0005. It
        // reports each message, stores none and leaves the last UID at 0.
        QTest::newRow("all above the limit: no text asked for")
                << QList<Step>{sizeStep("0004", "5:7",
                                        {{5, 314572800}, {6, 314572800}, {7, 314572800}}),
                               {"0005 LOGOUT", "0005 OK\r\n", true}}
                << QList<QByteArray>{} << 0u
                << QStringList{QStringLiteral("Message 5 on the server is larger than"),
                               sixTooLarge,
                               QStringLiteral("Message 7 on the server is larger than")};
        // A server that cannot tell sizes must not stop the mail, so after BAD the texts are
        // fetched as if no size were too large.
        QTest::newRow("sizes refused: the texts asked for as before")
                << QList<Step>{{"0004 UID FETCH 5:7 (RFC822.SIZE)", "0004 BAD no sizes here\r\n"},
                               {"0005 UID FETCH 5:7 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 5, five) + fetchReply(2, 6, six)
                                        + fetchReply(3, 7, seven) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{five, six, seven} << 7u << QStringList{};
        // UID 5 is still fetched, so its first size of 18 holds against the repeated one. UID 99
        // was not asked about, and the line without a UID belongs to no known message; neither may
        // cause an error. That leaves one report, for UID 6.
        QTest::newRow("a size repeated, another message's and one without its UID")
                << QList<Step>{{"0004 UID FETCH 5:7 (RFC822.SIZE)",
                                "* 1 FETCH (UID 5 RFC822.SIZE 18)\r\n"
                                "* 1 FETCH (UID 5 RFC822.SIZE 314572800)\r\n"
                                "* 9 FETCH (UID 99 RFC822.SIZE 314572800)\r\n"
                                "* 2 FETCH (RFC822.SIZE 314572800)\r\n"
                                "* 2 FETCH (UID 6 RFC822.SIZE 314572800)\r\n"
                                "* 3 FETCH (UID 7 RFC822.SIZE 19)\r\n0004 OK\r\n"},
                               {"0005 UID FETCH 5,7 (FLAGS BODY.PEEK[])",
                                fetchReply(1, 5, five) + fetchReply(3, 7, seven) + "0005 OK\r\n"},
                               {"0006 LOGOUT", "0006 OK\r\n", true}}
                << QList<QByteArray>{five, seven} << 7u << QStringList{sixTooLarge};
    }

    void oversizedSkipped()
    {
        QFETCH(QList<Step>, fetching);
        QFETCH(QList<QByteArray>, stored);
        QFETCH(quint32, lastUidAfter);
        QFETCH(QStringList, errors);
        ScriptedServer server;
        server.setScript(QList<Step>{{"", "* OK ready\r\n"},
                                     {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                                     {"0002 SELECT \"INBOX\"",
                                      "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"},
                                     {"0003 UID SEARCH UID 1:*", "* SEARCH 5 6 7\r\n0003 OK\r\n"}}
                         + fetching);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        // The whole script must have been used. In the row without any text this shows that LOGOUT
        // was really reached.
        QVERIFY(server.finished());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(groupMessageTexts(Group::inbox()), stored);
        QCOMPARE(account->lastUid(), lastUidAfter);
        // Reports are counted although the transfer completed: a skipped message is an error to
        // show, but not one that ends the connection.
        QCOMPARE(recorder.reports().size(), errors.size());
        for (qsizetype i = 0; i < errors.size(); ++i) {
            QVERIFY(!recorder.reports().at(i).fatal);
            QVERIFY2(recorder.reports().at(i).text.startsWith(errors.at(i)),
                     qPrintable(recorder.reports().at(i).text));
        }
    }

    // A message left for its size is asked about again at every transfer,
    // even with the last UID past it, and fetched once the limit is raised;
    // then never again. One that has gone from the server is forgotten.
    void oversizedAskedAgainUntilLimitRaised()
    {
        const QByteArray five = "Subject: five\n\n5\n";
        // This text has 3015 bytes as stored and 3018 on the wire, which is above the first limit
        // of 1000 and far below the raised one. The other two messages stay under both.
        const QByteArray six = "Subject: six\n\n" + QByteArray(3000, 'x') + '\n';
        const QByteArray seven = "Subject: seven\n\n7\n";
        const quint64 sixSize = wireForm(six).size();
        const QList<Step> login{{"", "* OK ready\r\n"},
                                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                                {"0002 SELECT \"INBOX\"",
                                 "* 3 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"}};
        // One connection in a series. The steps follow the shared login, and stored is the content
        // of the whole group afterwards, not just what this transfer added.
        struct Transfer
        {
            int limit;
            QList<Step> steps;
            QList<QByteArray> stored;
            int errors;
        };
        // The order matters, because each transfer starts from what the one before left on the
        // account. The first skips UID 6 and moves the last UID to 7. The second searches from 8
        // but asks for the size of 6 again. The third fetches 6 under the raised limit. The fourth
        // no longer mentions it.
        const QList<Transfer> transfers{
                {1000,
                 {{"0003 UID SEARCH UID 1:*", "* SEARCH 5 6 7\r\n0003 OK\r\n"},
                  sizeStep("0004", "5:7", {{5, 18}, {6, sixSize}, {7, 19}}),
                  {"0005 UID FETCH 5,7 (FLAGS BODY.PEEK[])",
                   fetchReply(1, 5, five) + fetchReply(3, 7, seven) + "0005 OK\r\n"},
                  {"0006 LOGOUT", "0006 OK\r\n", true}},
                 {five, seven},
                 1},
                {1000,
                 {{"0003 UID SEARCH UID 8:*", "* SEARCH 7\r\n0003 OK\r\n"},
                  sizeStep("0004", "6", {{6, sixSize}}),
                  {"0005 LOGOUT", "0005 OK\r\n", true}},
                 {five, seven},
                 1},
                {1073741824,
                 {{"0003 UID SEARCH UID 8:*", "* SEARCH 7\r\n0003 OK\r\n"},
                  sizeStep("0004", "6", {{6, sixSize}}),
                  {"0005 UID FETCH 6 (FLAGS BODY.PEEK[])", fetchReply(2, 6, six) + "0005 OK\r\n"},
                  {"0006 LOGOUT", "0006 OK\r\n", true}},
                 {five, seven, six},
                 0},
                {1073741824,
                 {{"0003 UID SEARCH UID 8:*", "* SEARCH 7\r\n0003 OK\r\n"},
                  {"0004 LOGOUT", "0004 OK\r\n", true}},
                 {five, seven, six},
                 0},
        };
        // The setting belongs to the whole process. The guard puts the value back on every way
        // out, including the early return of a failed check, so later tests do not run with a
        // limit of 1000.
        const auto restore
                = qScopeGuard([] { setConfigInt(Cfg::MaxMessageSize, 1073741824); });
        // Port 0 is a filler; every server below sets its own port before a transfer starts.
        Account *account = makeAccount(0, QStringLiteral("alice"), QStringLiteral("pw"),
                                       Account::OfflineImap, 0);
        for (const Transfer &transfer : transfers) {
            setConfigInt(Cfg::MaxMessageSize, transfer.limit);
            ScriptedServer server;
            server.setScript(login + transfer.steps);
            account->setPort(server.listen());
            FetcherRecorder recorder(startTransfer(account));
            QVERIFY(recorder.waitForEnd());
            QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            QCOMPARE(groupMessageTexts(Group::inbox()), transfer.stored);
            // Holds after the third transfer too: storing UID 6 late must not pull the last UID
            // back from 7.
            QCOMPARE(account->lastUid(), 7u);
            QCOMPARE(recorder.reports().size(), transfer.errors);
            if (transfer.errors > 0)
                QVERIFY2(recorder.reports().at(0).text.startsWith(
                                 QStringLiteral("Message 6 on the server is larger than 1000")),
                         qPrintable(recorder.reports().at(0).text));
            // Kept on disk while left on the server, so a restart asks again.
            QCOMPARE(QFile::exists(account->oversizedUidsFile()), transfer.errors > 0);
        }
        // Gone from the server: no size comes back, and it is not asked for.
        ScriptedServer server;
        server.setScript(login
                         + QList<Step>{{"0003 UID SEARCH UID 8:*", "* SEARCH 7\r\n0003 OK\r\n"},
                                       sizeStep("0004", "3", {}),
                                       {"0005 LOGOUT", "0005 OK\r\n", true}});
        account->setPort(server.listen());
        // Fetching UID 6 must have emptied the list, otherwise the size query below would name it
        // next to 3.
        QCOMPARE(account->oversizedUids(QStringLiteral("INBOX"), 5), QList<quint32>{});
        // Puts UID 3 on the list by hand, as if it had been skipped earlier. The script gives no
        // size for it, so it must leave the list without a report.
        account->setOversizedUids(QStringLiteral("INBOX"), 5, {3});
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 0);
        QCOMPARE(account->oversizedUids(QStringLiteral("INBOX"), 5), QList<quint32>{});
        QCOMPARE(account->lastUid(), 7u);
    }

    // An online folder: the sizes of the new messages are asked after the
    // flag listing, and the error names the folder.
    void oversizedSkippedOnline()
    {
        const QByteArray ten = "Subject: ten\n\nx\n";
        const QByteArray twelve = "Subject: twelve\n\ny\n";
        ScriptedServer server;
        // There is no LOGOUT step, because an online folder keeps its connection open. The flag
        // listing covers 1:*, since the group has no messages yet.
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"", "* 3 EXISTS\r\n* OK [UIDVALIDITY 3] v\r\n0002 OK\r\n"},
                {"0003 UID FETCH 1:* (FLAGS)",
                 "* 1 FETCH (UID 10 FLAGS ())\r\n* 2 FETCH (UID 11 FLAGS ())\r\n"
                 "* 3 FETCH (UID 12 FLAGS ())\r\n0003 OK\r\n"},
                sizeStep("0004", "10:12", {{10, 17}, {11, 314572800}, {12, 20}}),
                {"0005 UID FETCH 10,12 (FLAGS BODY.PEEK[])",
                 fetchReply(1, 10, ten) + fetchReply(3, 12, twelve) + "0005 OK\r\n"},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OnlineImap, 0);
        Group *inbox = Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType,
                                           account, true, false);
        QVERIFY(inbox);
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        FetcherRecorder recorder(engine);
        QVERIFY(engine->fetchGroup(inbox, false));
        // UID 12 is the last text in the script, so its arrival means that the fetch is through.
        // Watching for the end as well makes a failed transfer show at once instead of after 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(inbox->hasMessage(12) || recorder.ended(), 20000);
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY(inbox->hasMessage(10));
        QVERIFY(!inbox->hasMessage(11));
        // UID 12 was stored after the skipped 11, so the folder's last UID passes it; the check on
        // the oversized list shows that 11 is remembered all the same.
        QCOMPARE(inbox->imapLastUid(), 12);
        QCOMPARE(recorder.reports().size(), 1);
        QVERIFY2(recorder.reports().at(0).text.startsWith(
                         QStringLiteral("Message 11 in INBOX on the server is larger than")),
                 qPrintable(recorder.reports().at(0).text));
        // The list is kept per folder name and UIDVALIDITY, and 3 is the value this server
        // announced.
        QCOMPARE(account->oversizedUids(QStringLiteral("INBOX"), 3), QList<quint32>{11});
        // Ends the connection that would otherwise stay open, before the server and the recorder
        // go out of scope.
        engine->abort();
    }

    void failures_data()
    {
        // The reason travels as an int and is compared as one. An empty warning means that the
        // queue of warnings is not checked.
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QByteArray>("warning");
        const Step greeting{"", "* OK ready\r\n"};
        const Step login{"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"};
        // The script ends with the greeting, so the engine has to stop without sending a command.
        QTest::newRow("PREAUTH greeting") << QList<Step>{{"", "* PREAUTH welcome\r\n"}}
                                          << quint32(0) << int(FetchServiceUnavailable)
                                          << QByteArray();
        // The account demands encryption, so a refusal must end the transfer. The loop over the
        // received lines in failures() confirms that no LOGIN was sent.
        QTest::newRow("STARTTLS refused: no login in clear")
                << QList<Step>{greeting, {"0001 STARTTLS", "0001 NO not today\r\n"}}
                << quint32(Account::Encrypt) << int(FetchUnexpectedResponse) << QByteArray();
        // The server's parting words must reach the user as a warning, in addition to the reported
        // reason.
        QTest::newRow("BYE in the middle of SELECT")
                << QList<Step>{greeting, login,
                               {"0002 SELECT \"INBOX\"", "* BYE shutting down now\r\n", true}}
                << quint32(0) << int(FetchConnectionClosed) << QByteArray("shutting down now");
        // The size query said 100, so the message passes the first check and the literal itself
        // has to be checked again. 4294967296 is 2^32 and would become 0 in 32 bits. LOGOUT is
        // already on its way behind the fetch, so the script must expect it.
        QTest::newRow("literal announced above the cap")
                << QList<Step>{greeting, login,
                               {"0002 SELECT \"INBOX\"", "* 1 EXISTS\r\n0002 OK\r\n"},
                               {"0003 UID SEARCH UID 1:*", "* SEARCH 1\r\n0003 OK\r\n"},
                               sizeStep("0004", "1", {{1, 100}}),
                               {"0005 UID FETCH 1 (FLAGS BODY.PEEK[])",
                                "* 1 FETCH (UID 1 BODY[] {4294967296}\r\n"},
                               {"0006 LOGOUT", ""}}
                << quint32(0) << int(FetchUnexpectedResponse) << QByteArray();
        {
            // 300,000 untagged lines to one SELECT: the time-out counts from
            // the last byte, so only the bound on one response ends them.
            QByteArray endless = "* 1 EXISTS\r\n";
            // Each line has 12 bytes, about 3.6 MB together, and no tagged reply follows.
            for (int i = 0; i < 300000; ++i)
                endless += "* OK still\r\n";
            QTest::newRow("untagged responses without end")
                    << QList<Step>{greeting, login, {"0002 SELECT \"INBOX\"", endless}}
                    << quint32(0) << int(FetchUnexpectedResponse) << QByteArray();
        }
        // The message was listed but is gone by the time of the fetch. An OK without data must end
        // as an error, so the engine neither waits for the text nor reports success.
        QTest::newRow("vanished UID: tagged reply without data")
                << QList<Step>{greeting, login,
                               {"0002 SELECT \"INBOX\"", "* 1 EXISTS\r\n0002 OK\r\n"},
                               {"0003 UID SEARCH UID 1:*", "* SEARCH 1\r\n0003 OK\r\n"},
                               sizeStep("0004", "1", {{1, 100}}),
                               {"0005 UID FETCH 1 (FLAGS BODY.PEEK[])", "0005 OK\r\n"},
                               {"0006 LOGOUT", ""}}
                << quint32(0) << int(FetchUnexpectedResponse) << QByteArray();
    }

    void failures()
    {
        QFETCH(QList<Step>, script);
        QFETCH(quint32, flags);
        QFETCH(int, reason);
        QFETCH(QByteArray, warning);
        ScriptedServer server;
        server.setScript(script);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, flags);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(int(recorder.fatalReason()), reason);
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY(server.finished());
        // For a row with the Encrypt flag no received line may mention LOGIN. For the other rows
        // the second half is true and the check passes.
        for (const QByteArray &line : server.received())
            QVERIFY(!line.contains("LOGIN") || !(flags & Account::Encrypt));
        if (!warning.isEmpty()) {
            // Exactly one warning is expected, so the server's text must not be queued twice.
            QCOMPARE(pendingWarnings.size(), 1);
            QVERIFY(pendingWarnings.first().contains(QString::fromLatin1(warning)));
        }
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 0);
    }

    // A folder that claims more messages than any folder holds ends the
    // transfer with an error at once, whether the count comes with SELECT
    // or in the middle of the flag listing: every listing is bounded by the
    // count, so a billion would have been read a line at a time, for
    // minutes, with nothing stored and nobody told.
    void hugeMessageCountRefused_data()
    {
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<QString>("count");
        const Step greeting{"", "* OK ready\r\n"};
        const Step login{"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"};
        QTest::newRow("a billion at SELECT")
                << QList<Step>{greeting, login,
                               {"0002 SELECT \"INBOX\"",
                                "* 1000000000 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"}}
                << QStringLiteral("1000000000");
        // 16777217 is 2^24 + 1, the smallest count that must be refused.
        QTest::newRow("one above the cap at SELECT")
                << QList<Step>{greeting, login,
                               {"0002 SELECT \"INBOX\"",
                                "* 16777217 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"}}
                << QStringLiteral("16777217");
        // As a signed 32-bit number this would be -1 and slip below any upper bound. The error
        // text must show it as the server sent it.
        QTest::newRow("the largest 32-bit count at SELECT")
                << QList<Step>{greeting, login,
                               {"0002 SELECT \"INBOX\"",
                                "* 4294967295 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"}}
                << QStringLiteral("4294967295");
        {
            // A large INBOX without UIDNEXT is listed by flags; the billion
            // comes inside that listing, followed by lines without end.
            QByteArray listing = "* 1 FETCH (UID 1 FLAGS ())\r\n* 1000000000 EXISTS\r\n";
            // The lines go on to position 19999 and no tagged reply follows, so an engine that
            // waited for the end of the listing would still be waiting.
            for (int i = 2; i < 20000; ++i)
                listing += "* " + QByteArray::number(i) + " FETCH (UID " + QByteArray::number(i)
                        + " FLAGS ())\r\n";
            // The 60000 of SELECT is accepted and leads to the listing by flags. The count
            // therefore has to be checked wherever EXISTS appears, not just in the reply to
            // SELECT.
            QTest::newRow("a billion inside the flag listing")
                    << QList<Step>{greeting, login,
                                   {"0002 SELECT \"INBOX\"",
                                    "* 60000 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n0002 OK\r\n"},
                                   {"0003 UID FETCH 1:* (FLAGS)", listing}}
                    << QStringLiteral("1000000000");
        }
    }

    void hugeMessageCountRefused()
    {
        QFETCH(QList<Step>, script);
        QFETCH(QString, count);
        ScriptedServer server;
        server.setScript(script);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        // Taken before the engine exists, so that the later differences cover the whole transfer.
        const qint64 peakBefore = peakResidentKiB();
        const qint64 cpuBefore = threadCpuNanoseconds();
        QElapsedTimer wall;
        wall.start();
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd(60000));
        QCOMPARE(recorder.fatalReason(), FetchUnexpectedResponse);
        // The whole text is compared, so the count must appear in full and without digit grouping.
        QCOMPARE(recorder.fatalText(),
                 QStringLiteral("The server reports %1 messages in a folder, more than a folder "
                                "can hold")
                         .arg(count));
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY(server.finished());
        // Ended by the count, not by a time-out or a bound on the listing.
        QVERIFY2(wall.elapsed() < 20000, qPrintable(QString::number(wall.elapsed())));
        // The limit is 5 seconds of processor time. It catches an engine that works through the
        // count even if the wall clock still looks acceptable.
        QVERIFY(threadCpuNanoseconds() - cpuBefore < qint64(5) * 1000000000);
        // Both readings are in KiB, so the bound is 128 MiB. Setting memory aside for a billion
        // entries would pass it by far.
        QVERIFY(peakResidentKiB() - peakBefore < 128 * 1024);
        QCOMPARE(groupMessageTexts(Group::inbox()).size(), 0);
    }

    // RFC 3501 section 6.2.3: with LOGINDISABLED announced the password
    // never goes out in clear; the engine upgrades where STARTTLS is offered
    // and otherwise says why it stops.
    void loginDisabled_data()
    {
        // loginSent tells whether the server may see a login at all, and error is a part of the
        // text that must explain the stop.
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<bool>("loginSent");
        QTest::addColumn<QString>("error");
        // No step follows the greeting, so any command would count as a mismatch.
        QTest::newRow("LOGINDISABLED without STARTTLS")
                << QList<Step>{{"", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready\r\n"}}
                << false << QStringLiteral("LOGINDISABLED");
        // Capability names are compared without regard to case. As the last word, this one is
        // followed by "]" and not by a blank, so cutting the list at blanks alone would miss it.
        QTest::newRow("logindisabled in lower case, last in the list")
                << QList<Step>{{"", "* OK [capability imap4rev1 AUTH=PLAIN logindisabled] hi\r\n"}}
                << false << QStringLiteral("LOGINDISABLED");
        // The upgrade is refused here; what matters is that it comes first.
        QTest::newRow("LOGINDISABLED with STARTTLS offered: upgrade first")
                << QList<Step>{{"", "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n"},
                               {"0001 STARTTLS", "0001 NO not now\r\n"}}
                << false << QStringLiteral("not now");
        // Outside the brackets of a capability list the word is ordinary text, so the login goes
        // out as usual.
        QTest::newRow("the word outside a capability list")
                << QList<Step>{{"", "* OK LOGINDISABLED is just a word here\r\n"},
                               {"0001 LOGIN \"alice\" \"pw\"", "0001 NO wrong\r\n"}}
                << true << QStringLiteral("wrong");
    }

    void loginDisabled()
    {
        QFETCH(QList<Step>, script);
        QFETCH(bool, loginSent);
        QFETCH(QString, error);
        ScriptedServer server;
        server.setScript(script);
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        // A login sent and refused is a refused login (the account asks
        // again); a stop before it is the server's unexpected answer.
        QCOMPARE(recorder.fatalReason(), loginSent ? FetchLoginRefused : FetchUnexpectedResponse);
        QVERIFY2(recorder.fatalText().contains(error), qPrintable(recorder.fatalText()));
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY(server.finished());
        bool sent = false;
        // Looks for the password as well as the command, because a password sent as a literal
        // would stand on a line without LOGIN.
        for (const QByteArray &line : server.received())
            sent = sent || line.contains("LOGIN ") || line.contains("pw");
        QCOMPARE(sent, loginSent);
    }

    // ALERT texts reach the warning queue as plain text, cut to a sane
    // length, once per transfer however many the server sends.
    void alerts()
    {
        // Far longer than the 1000 characters allowed below, so the text has to be cut.
        const QByteArray longText(5000, 'A');
        ScriptedServer server;
        // Two alerts arrive, one in the greeting and one during the login, but one warning is
        // expected. The tags in the first must stay visible as text and not be taken for
        // formatting. SELECT gives no UIDVALIDITY here, and the transfer still completes.
        server.setScript({
                {"", "* OK [ALERT] <b>Maintenance</b> " + longText + "\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "* OK [ALERT] second alert\r\n0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"", "* 0 EXISTS\r\n0002 OK\r\n"},
                {"0003 UID SEARCH UID 1:*", "* SEARCH\r\n0003 OK\r\n"},
                {"0004 LOGOUT", "0004 OK\r\n", true},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OfflineImap, 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(pendingWarnings.size(), 1);
        QVERIFY(pendingWarnings.first().contains(QStringLiteral("<b>Maintenance</b>")));
        QVERIFY(pendingWarnings.first().size() < 1000);
    }

    // The lasting connection: NOOP after its idle interval; a changed
    // EXISTS count starts a UID SEARCH, and a server that refuses it gets
    // FETCH 1:n UID instead; the new message is stored under its UID.
    void keepAliveFindsNewMailWithoutSearch()
    {
        const QByteArray first = "Subject: ten\n\nx\n";
        const QByteArray second = "Subject: twelve\n\ny\n";
        ScriptedServer server;
        // The first five commands fetch what is there, and the NOOP then tells that the count rose
        // from 1 to 2. The search starts at 11, behind the stored UID 10. After its refusal the
        // positions 1:2 give UIDs 10 and 12, of which 12 is new.
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"", "* 1 EXISTS\r\n* OK [UIDVALIDITY 3] v\r\n0002 OK\r\n"},
                {"0003 UID FETCH 1:* (FLAGS)", "* 1 FETCH (UID 10 FLAGS (\\Seen))\r\n0003 OK\r\n"},
                sizeStep("0004", "10", {{10, 17}}),
                {"0005 UID FETCH 10 (FLAGS BODY.PEEK[])",
                 fetchReply(1, 10, first, "\\Seen") + "0005 OK\r\n"},
                {"0006 NOOP", "* 2 EXISTS\r\n0006 OK\r\n"},
                {"0007 UID SEARCH UID 11:*", "0007 BAD not here\r\n"},
                {"0008 FETCH 1:2 UID", "* 1 FETCH (UID 10)\r\n* 2 FETCH (UID 12)\r\n0008 OK\r\n"},
                sizeStep("0009", "12", {{12, 20}}),
                {"0010 UID FETCH 12 (FLAGS BODY.PEEK[])", fetchReply(2, 12, second) + "0010 OK\r\n"},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OnlineImap, 0);
        Group *inbox = Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType,
                                           account, true, false);
        QVERIFY(inbox);
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        FetcherRecorder recorder(engine);
        // A short interval, so that the NOOP of the script comes soon after the first fetch.
        engine->setKeepAliveInterval(300);
        QVERIFY(engine->fetchGroup(inbox, false));
        QTRY_VERIFY_WITH_TIMEOUT(inbox->hasMessage(12) || recorder.ended(), 20000);
        // The connection stays open, so another NOOP may follow the last step before the test
        // looks. Such a command after the script is accepted; a wrong one inside it is not.
        QVERIFY2(server.mismatch().isEmpty() || server.mismatch().startsWith("after the script"),
                 server.mismatch().constData());
        QVERIFY(inbox->hasMessage(10));
        // The read state comes from the server's flags: UID 10 was sent with \Seen and UID 12
        // without it.
        QVERIFY(inbox->isRead(10));
        QVERIFY(!inbox->isRead(12));
        QCOMPARE(inbox->imapLastUid(), 12);
        QCOMPARE(recorder.reports().size(), 0);
        engine->abort();
    }

    // Two EXPUNGE notices for position 3 in a row remove the messages the
    // server had at positions 3 and 4 (UIDs 13 and 14), found through the
    // UIDs the server reported, even with the local copy of 12 missing.
    // Then the junk mark goes out as the pair of keyword changes, and
    // deleting the selected folder closes it first.
    void lastingEngineByServerPositions()
    {
        ScriptedServer server;
        // Positions 1 to 5 are UIDs 11 to 15. The first EXPUNGE 3 removes 13, whereupon 14 moves
        // up to position 3 and the second removes it. UID 15 is then at position 3 and gets the
        // \Seen flag. The FETCH replies carry no UID, so the position is the one clue to the
        // message.
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 SELECT \"INBOX\"", "* 5 EXISTS\r\n* OK [UIDVALIDITY 3] v\r\n0002 OK\r\n"},
                {"0003 UID FETCH 1:* (FLAGS)",
                 "* 1 FETCH (UID 11 FLAGS ())\r\n* 2 FETCH (UID 12 FLAGS ())\r\n"
                 "* 3 FETCH (UID 13 FLAGS ())\r\n* 4 FETCH (UID 14 FLAGS ())\r\n"
                 "* 5 FETCH (UID 15 FLAGS ())\r\n0003 OK\r\n"},
                {"0004 NOOP", "* 3 EXPUNGE\r\n* 3 EXPUNGE\r\n* 3 FETCH (FLAGS (\\Seen))\r\n0004 OK\r\n"},
                {"0005 UID STORE 11 -FLAGS ($NotJunk)", "0005 OK\r\n"},
                {"0006 UID STORE 11 +FLAGS ($Junk)", "* 1 FETCH (FLAGS ($Junk))\r\n0006 OK\r\n"},
                {"0007 CLOSE", "0007 OK\r\n"},
                {"0008 DELETE \"INBOX\"", "0008 OK\r\n"},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OnlineImap, 0);
        Group *inbox = Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType,
                                           account, true, false);
        QVERIFY(inbox);
        // The same value as in the script, so the local copies match the server's folder.
        inbox->setImapUidValidity(3);
        // Stored beforehand, so that the listing brings nothing new: the script has no step for
        // sizes or texts.
        for (int uid = 11; uid <= 15; ++uid) {
            QVERIFY(Group::storeIncomingMessage(
                    inbox, "Subject: " + QByteArray::number(uid) + "\n\nx\n", false, account,
                    quint32(uid), uid, {.filterAsMail = true}));
        }
        inbox->setImapCounter(15);
        // Makes the local order differ from the server's. Counting in the local list of 11, 13, 14
        // and 15, position 3 would be 14 and then 15, so the wrong messages would go.
        QVERIFY(inbox->deleteMessage(12, false, true, true));

        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        FetcherRecorder recorder(engine);
        engine->setKeepAliveInterval(200);
        QVERIFY(engine->fetchGroup(inbox, false));
        // UID 14 goes with the second of the two notices, so its absence means that both were
        // handled.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->hasMessage(14) || recorder.ended(), 20000);
        // Raised before the next steps, because another NOOP would take tag 0005, which the script
        // expects on the STORE command.
        engine->setKeepAliveInterval(60000);
        QCOMPARE(recorder.reports().size(), 0);
        QVERIFY(inbox->hasMessage(11));
        QVERIFY(!inbox->hasMessage(12));
        QVERIFY(!inbox->hasMessage(13));
        QVERIFY(inbox->hasMessage(15));
        // The FETCH for position 3 after the two expunges is UID 15's.
        QVERIFY(inbox->isRead(15));
        // UID 11 stays unread, so the flag did not land on the wrong position.
        QVERIFY(!inbox->isRead(11));

        // The engine must have finished the NOOP before it is given the next job.
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished(), 20000);
        QVERIFY(engine->setJunk(inbox, 11, true));
        // Asked for right behind the junk mark, without waiting, so the engine has to keep the
        // order: both STORE commands first, then CLOSE and DELETE.
        QVERIFY(engine->deleteFolder(QStringLiteral("INBOX")));
        // The server is through once it has answered the last command. The second wait lets the
        // engine read that answer, so an error in handling it would still be reported.
        QTRY_VERIFY_WITH_TIMEOUT(server.finished() || recorder.ended(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(engine->isFinished() || recorder.ended(), 20000);
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QCOMPARE(recorder.reports().size(), 0);
        engine->abort();
    }

    // The folder list: the delimiter is learnt, LSUB marks subscriptions,
    // names arrive quoted, as literals or as atoms in modified UTF-7; a
    // \Noselect folder, a name with an encoded TAB or LF and an INBOX in
    // mixed case are handled; a name that is not modified UTF-7 is kept as
    // received.
    void listing()
    {
        ScriptedServer server;
        // LIST with two empty names asks for the delimiter alone. LSUB comes before the full LIST
        // and names two folders, which get the "y" in the file. The literal of 8 bytes is say
        // "hi", with its quotes as part of the name.
        server.setScript({
                {"", "* OK ready\r\n"},
                {"0001 LOGIN \"alice\" \"pw\"", "0001 OK\r\n"},
                {"0002 LIST \"\" \"\"", "* LIST (\\Noselect) \".\" \"\"\r\n0002 OK\r\n"},
                {"0003 LSUB \"\" \"*\"",
                 "* LSUB () \".\" \"Entw&APw-rfe\"\r\n* LSUB () \".\" {8}\r\nsay \"hi\"\r\n0003 OK\r\n"},
                {"0004 LIST \"\" \"*\"",
                 "* LIST (\\HasNoChildren) \".\" Inbox\r\n"
                 "* LIST () \".\" \"Entw&APw-rfe\"\r\n"
                 "* LIST () \".\" {8}\r\nsay \"hi\"\r\n"
                 "* LIST (\\Noselect) \".\" \"Archive\"\r\n"
                 "* LIST () \".\" \"Archive.2024\"\r\n"
                 "* LIST () \".\" \"Tab&AAk-Name\"\r\n"
                 "* LIST () \".\" \"Line&AAo-Break\"\r\n"
                 "* LIST () \".\" \"Broken&APw\"\r\n"
                 "* LIST () \".\" \"Tom &- Jerry\"\r\n"
                 "0004 OK\r\n"},
                {"0005 LOGOUT", "0005 OK\r\n", true},
        });
        Account *account = makeAccount(server.listen(), QStringLiteral("alice"),
                                       QStringLiteral("pw"), Account::OnlineImap, 0);
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        FetcherRecorder recorder(engine);
        QVERIFY(engine->listFolders(account->foldersFile()));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(server.mismatch().isEmpty(), server.mismatch().constData());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(account->delimiter(), QStringLiteral("."));
        QFile file(account->foldersFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Six of the nine listed names remain, sorted. Archive cannot be selected, and the names
        // with an encoded TAB or LF are left out. "&APw-" becomes ü and "&-" a plain &, while
        // "Broken&APw" lacks the closing "-" and stays as received. Quotes inside a name are
        // written with a backslash.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("\"Archive.2024\" n\n"
                                "\"Broken&APw\" n\n"
                                "\"Entw\u00fcrfe\" y\n"
                                "\"Inbox\" n\n"
                                "\"Tom & Jerry\" n\n"
                                "\"say \\\"hi\\\"\" y\n"));
    }

private:
    // The account is not deleted by the caller; cleanup() clears it after each test. The fixed
    // name suffices because a test makes one account at a time.
    Account *makeAccount(quint16 port, const QString &user, const QString &password, int type,
                         quint32 flags)
    {
        AccountSettings settings;
        settings.name = QStringLiteral("scripted");
        settings.type = type;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.user = user;
        settings.password = password;
        settings.flags = flags;
        return new Account(settings);
    }

    // Makes an engine that delivers into the inbox and returns it before it runs. The pointer
    // stays valid until cleanup() clears the list, so the recorders in the tests are gone before
    // their engines.
    IMAPFetcher *startTransfer(Account *account)
    {
        m_engines.push_back(std::make_unique<IMAPFetcher>(account, Group::inbox()));
        IMAPFetcher *engine = m_engines.back().get();
        // Queued, so that start() runs from the event loop and not here. The caller can attach its
        // recorder first and misses no report, however early the transfer fails.
        QMetaObject::invokeMethod(engine, &IMAPFetcher::start, Qt::QueuedConnection);
        return engine;
    }

    MemoryPasswordStore m_keyring;
    // Owns the engines for the length of a test. A test with several transfers keeps the finished
    // ones here until cleanup().
    std::vector<std::unique_ptr<IMAPFetcher>> m_engines;
};

QUILLOMAR_TEST_MAIN(TestIMAPConversation)
#include "tst_IMAPConversation.moc"
