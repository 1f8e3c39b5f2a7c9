// The SMTP engine against scripted servers: exact bytes both ways, for what
// a real server will not do on demand (greetings cut into single bytes, a
// server that offers no login, bytes after the STARTTLS go-ahead, refusals
// of every kind), and the outbox contract after each reply.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/HostLookup.h"
#include "outgoing/OutboxEntry.h"
#include "message/TransferEncodings.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/ScriptedServer.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using Step = ScriptedServer::Step;

namespace {
// Only login() gives its account this user. The other tests pass an empty name, which is why their
// scripts go from the EHLO reply straight to MAIL FROM with no AUTH step between.
const QByteArray User = "alice";
const QByteArray Password = "s3cret-pw";
// Kept in the encoded form in which it follows "334 " on the wire. The scripts send this text and
// cramAnswer() computes from it, so challenge and expected answer change together.
const QByteArray Challenge = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
const QByteArray Message1 = "From: Alice <alice@example.org>\nTo: bob@example.net\n"
                            "Subject: one\n\nHello\n.dot line\n";

// What AUTH PLAIN sends in one go: authorization name, login name and password, parted by zero
// bytes. Here that is 5 + 1 + 5 + 1 + 9 = 21 bytes, which base64 turns into 28 characters without
// padding.
QByteArray plainCredentials()
{
    // The zeros go in as single chars, because a zero inside a C string literal would end the
    // appended text there.
    const QByteArray plain = QByteArray(User).append('\0').append(User).append('\0').append(Password);
    return encodeBase64(plain, true);
}

// Serves two ends: the line a script waits for after the challenge, and a text that login() must
// not find in the log.
QByteArray cramAnswer()
{
    return cramMd5Response(Challenge, User, Password);
}

// MAIL, RCPT and DATA of Message1, accepted; then QUIT.
QList<Step> sendSteps(const QByteArray &finalReply = "250 2.0.0 queued\r\n")
{
    // A step pairs the line expected from the client with the reply to it. DATA alone sets the
    // fourth field: after its 354 the client sends message text, not commands, and the next step
    // matches the lone dot that ends the text. finalReply answers that dot, so a caller can refuse
    // the message after all of it has been sent.
    return {{"MAIL FROM:<alice@example.org>", "250 ok\r\n"},
            {"RCPT TO:<bob@example.net>", "250 ok\r\n"},
            {"DATA", "354 go ahead\r\n", false, true},
            {".", finalReply}};
}

// The third field makes the server close the connection after its reply, as a real one does after
// 221.
Step quitStep()
{
    return {"QUIT", "221 bye\r\n", true};
}

// A file that can't be opened gives empty bytes, just like an empty file. Checks that something is
// absent would then pass unnoticed, so login() first asks for "<<<< " in the log.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Most tests share one shape: set the script, make an account, queue a message, start(), wait for
// the end, then compare. mismatch() is compared before the other results, since a wrong line from
// the client explains whatever goes wrong later. Store, accounts and server are new for each data
// row, so no row depends on what another left in the outbox.
class TestSMTPConversation : public QObject
{
    Q_OBJECT

private slots:
    // The host name is fixed through the lookup hook because the client announces it in EHLO and
    // HELO. Without it the scripts, which expect "EHLO client.example.org" to the letter, would
    // depend on the machine that runs them.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        HostLookupHooks hooks;
        hooks.systemHostName = [] { return QStringLiteral("client.example.org"); };
        setHostLookupHooks(hooks);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        // Set again each time because acceptedMessageLeavesTheQueue() turns it off for one row,
        // and the tests that look for a sent copy need it on.
        setConfigBool(Cfg::KeepSentMail, true);
        // A new server starts with no script and no received lines. It has to listen before a test
        // calls makeAccount(), which copies the port number into the account's settings.
        m_server = std::make_unique<ScriptedServer>();
        m_server->listen();
    }

    void cleanup()
    {
        // The sender goes first: it was built with a pointer to an account and may still hold a
        // connection to the server. QtTest calls cleanup() after a failed test as well, so this
        // order also holds when a transfer was cut off halfway.
        m_sender.reset();
        m_server.reset();
        Account::clearAll();
    }

    // The greeting and the EHLO reply arrive as several lines, cut into
    // single bytes or not; the message goes out in its wire form and
    // leaves the outbox for the sent-mail folder.
    void greetingAndMessage_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("whole replies") << false;
        QTest::newRow("replies cut into single bytes") << true;
    }

    void greetingAndMessage()
    {
        // Both rows run the same script and must give the same result. The split row shows that
        // neither the three-line greeting nor the three-line EHLO reply is taken as finished
        // before the line with a space after its code ("220 ready", "250 HELP").
        QFETCH(bool, byteByByte);
        m_server->setScript(QList<Step>{{"", "220-mx.example.net ESMTP\r\n220-second line\r\n"
                                             "220 ready\r\n"},
                                        {"EHLO client.example.org",
                                         "250-mx.example.net\r\n250-SIZE 1000000\r\n250 HELP\r\n"}}
                            + sendSteps() + QList<Step>{quitStep()});
        m_server->setByteByByte(byteByByte);
        Account *account = makeAccount(0, QByteArray());
        // queue() returns the article number in the outbox, and the tests take a value above 0 as
        // success.
        const int article = OutboxEntry::queue(Message1, account, false);
        QVERIFY(article > 0);
        FetcherRecorder recorder(start(account));
        QVERIFY(recorder.waitForEnd(60000));
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 0);
        const QList<QByteArray> received = m_server->received();
        // The seven entries after DATA are the six lines of Message1 and the closing dot. Were
        // DATA missing, indexOf() would give -1 and mid() would start at the first line received,
        // so the comparison would still fail.
        const qsizetype data = received.indexOf("DATA");
        QCOMPARE(received.mid(data + 1, 7),
                 (QList<QByteArray>{"From: Alice <alice@example.org>", "To: bob@example.net",
                                    "Subject: one", "", "Hello", "..dot line", "."}));
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        // The sent copy equals the queued text byte for byte: dot doubling belongs to the wire and
        // must not reach the store.
        QCOMPARE(liveMessageTexts(Group::sentMail()), QList<QByteArray>{Message1});
    }

    // Which login runs, and what a refusal does. Every script ends where
    // the client must stop: nothing more may arrive.
    void login_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QList<Step>>("script");
        // Zero can stand for success because none of the fatal reasons used in these rows has that
        // value; login() branches on it.
        QTest::addColumn<int>("reason"); // 0: the transfer completes

        const Step greeting{"", "220 mx ready\r\n"};
        const Step ehloBare{"EHLO client.example.org", "250 mx.example.net\r\n"};
        // The tail of the rows in which the message goes out. Rows that end in an error leave it
        // off, so any MAIL FROM there counts as a mismatch unless the row lists it.
        const QList<Step> sent = sendSteps() << quitStep();

        // A server that lists no AUTH is still asked for CRAM-MD5, which doesn't reveal the
        // password. PLAIN and LOGIN aren't tried since the account doesn't allow them, and the 502
        // doesn't stop the message from being sent without a login.
        QTest::newRow("nothing offered, no TLS: CRAM-MD5 only, then no login")
                << quint32(0)
                << (QList<Step>{greeting, ehloBare, {"AUTH CRAM-MD5", "502 no\r\n"}} + sent) << 0;
        // With AllowPlainLogin the order of the attempts is fixed: each 502 moves on to the next
        // mechanism, and after the third the message goes out without a login.
        QTest::newRow("nothing offered, plain logins allowed: CRAM-MD5, PLAIN, LOGIN, none")
                << quint32(Account::AllowPlainLogin)
                << (QList<Step>{greeting,
                                ehloBare,
                                {"AUTH CRAM-MD5", "502 no\r\n"},
                                {"AUTH PLAIN " + plainCredentials(), "502 no\r\n"},
                                {"AUTH LOGIN", "502 no\r\n"}}
                    + sent)
                << 0;
        // The server lists PLAIN and LOGIN ahead of CRAM-MD5, so this row also shows that the
        // client's own preference decides, not the order of the list.
        QTest::newRow("CRAM-MD5 offered and accepted")
                << quint32(0)
                << (QList<Step>{greeting,
                                {"EHLO client.example.org",
                                 "250-mx\r\n250-AUTH PLAIN LOGIN CRAM-MD5\r\n250 8BITMIME\r\n"},
                                {"AUTH CRAM-MD5", "334 " + Challenge + "\r\n"},
                                {cramAnswer(), "235 ok\r\n"}}
                    + sent)
                << 0;
        // A 535 to the answer means that the credentials are wrong, unlike the 502 above, which
        // says that the mechanism is missing. The first ends the transfer, the second lets it go
        // on.
        QTest::newRow("CRAM-MD5 refused: no fall-back to PLAIN, login refused")
                << quint32(0)
                << QList<Step>{greeting,
                               {"EHLO client.example.org", "250-mx\r\n250 AUTH CRAM-MD5 PLAIN\r\n"},
                               {"AUTH CRAM-MD5", "334 " + Challenge + "\r\n"},
                               {cramAnswer(), "535 5.7.8 bad credentials\r\n"}}
                << int(FetchLoginRefused);
        // The client skips AUTH and tries to send anyway. The 530 to MAIL FROM then counts as the
        // refusal of this one message, so RSET and QUIT follow and the end is
        // FetchCompletedWithErrors, not FetchLoginRefused.
        QTest::newRow("only PLAIN offered without TLS: the password stays home")
                << quint32(0)
                << QList<Step>{greeting,
                               {"EHLO client.example.org", "250-mx\r\n250 AUTH PLAIN\r\n"},
                               {"MAIL FROM:<alice@example.org>", "530 5.7.0 login first\r\n"},
                               {"RSET", "250 ok\r\n"},
                               quitStep()}
                << int(FetchCompletedWithErrors);
        QTest::newRow("PLAIN without TLS when the account allows it")
                << quint32(Account::AllowPlainLogin)
                << (QList<Step>{greeting,
                                {"EHLO client.example.org", "250-mx\r\n250 AUTH PLAIN\r\n"},
                                {"AUTH PLAIN " + plainCredentials(), "235 ok\r\n"}}
                    + sent)
                << 0;
        // AUTH stands on the last reply line, the one with a space after 250, which must be read
        // for capabilities like the lines before it. User and password go out as separate base64
        // lines, each after its own 334.
        QTest::newRow("LOGIN listed on the last line, allowed")
                << quint32(Account::AllowPlainLogin)
                << (QList<Step>{greeting,
                                {"EHLO client.example.org", "250-mx\r\n250 AUTH LOGIN\r\n"},
                                {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
                                {encodeBase64(User, true), "334 UGFzc3dvcmQ6\r\n"},
                                {encodeBase64(Password, true), "235 ok\r\n"}}
                    + sent)
                << 0;
        QTest::newRow("LOGIN password refused is a login refusal")
                << quint32(Account::AllowPlainLogin)
                << QList<Step>{greeting,
                               {"EHLO client.example.org", "250-mx\r\n250 AUTH LOGIN\r\n"},
                               {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
                               {encodeBase64(User, true), "334 UGFzc3dvcmQ6\r\n"},
                               {encodeBase64(Password, true), "535 no\r\n"}}
                << int(FetchLoginRefused);
        // A server that refuses EHLO can't list any mechanism, and after HELO the client doesn't
        // even try CRAM-MD5, unlike with the bare EHLO reply above.
        QTest::newRow("EHLO refused: HELO and no login")
                << quint32(0)
                << (QList<Step>{greeting,
                                {"EHLO client.example.org", "500 what\r\n"},
                                {"HELO client.example.org", "250 hello\r\n"}}
                    + sent)
                << 0;
        // STARTTLS is sent although the EHLO reply doesn't list it, because the account demands
        // encryption. The 454 then ends everything: the script has no QUIT, so not even that may
        // follow.
        QTest::newRow("STARTTLS refused when the account asks for it: nothing in clear")
                << quint32(Account::Encrypt)
                << QList<Step>{greeting, ehloBare, {"STARTTLS", "454 TLS not available\r\n"}}
                << int(FetchUnexpectedResponse);
        // The second line comes in the same reply as the 220, before any TLS handshake, so it
        // arrived unencrypted. If it were kept in the buffer it would later pass for a reply from
        // inside the encrypted connection.
        QTest::newRow("plain bytes after the STARTTLS go-ahead end the connection")
                << quint32(Account::Encrypt)
                << QList<Step>{greeting,
                               {"EHLO client.example.org", "250-mx\r\n250 STARTTLS\r\n"},
                               {"STARTTLS", "220 go ahead\r\n250-AUTH PLAIN\r\n"}}
                << int(FetchUnexpectedResponse);
        QTest::newRow("greeting refused")
                << quint32(0) << QList<Step>{{"", "554 no service\r\n"}}
                << int(FetchServiceUnavailable);
        {
            // The time-out counts from the last byte: only the bound on one
            // response ends this.
            QByteArray endless;
            // Numbers 0 to 19999 make 408890 bytes, and no line has the space after 250 that would
            // end the reply. As bytes keep coming, a limit on silence alone wouldn't stop the
            // client.
            for (int i = 0; i < 20000; ++i)
                endless += "250-EXTENSION-" + QByteArray::number(i) + "\r\n";
            QTest::newRow("EHLO answered by 250- lines without end")
                    << quint32(0) << QList<Step>{greeting, {"EHLO client.example.org", endless}}
                    << int(FetchUnexpectedResponse);
        }
        // An empty reply with the close flag: the server drops the connection on MAIL FROM. The
        // message was not accepted, so it has to stay in the outbox.
        QTest::newRow("closed before QUIT was answered")
                << quint32(0)
                << QList<Step>{greeting, ehloBare, {"AUTH CRAM-MD5", "502 no\r\n"},
                               {"MAIL FROM:<alice@example.org>", "", true}}
                << int(FetchConnectionClosed);
    }

    void login()
    {
        QFETCH(quint32, flags);
        QFETCH(QList<Step>, script);
        QFETCH(int, reason);
        m_server->setScript(script);
        // LogAll is added to the flags of every row, so the log checks at the end cover each login
        // path.
        Account *account = makeAccount(flags | Account::LogAll, User);
        QVERIFY(OutboxEntry::queue(Message1, account, false) > 0);
        FetcherRecorder recorder(start(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        // A matching start isn't enough: the script must have been played to its last step, or a
        // client that gave up early would pass.
        QVERIFY(m_server->finished());
        if (reason == 0) {
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        } else {
            QCOMPARE(int(recorder.fatalReason()), reason);
            QCOMPARE(recorder.completions(), 0);
            // After any fatal end the message must still be queued, so that a later transfer can
            // send it.
            QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
        }
        // Nothing after the script (the server notes any further line as a
        // mismatch): no password after a refusal.
        QTest::qWait(100);
        QCOMPARE(m_server->mismatch(), QByteArray());

        // The log shows the conversation, never a secret of the login.
        account->closeLog();
        // The log is closed first so that all of it is in the file before the file is read.
        const QByteArray log = fileBytes(account->logFile());
        QVERIFY(log.contains("<<<< "));
        QVERIFY2(!log.contains(Password), log.constData());
        QVERIFY(!log.contains(plainCredentials()));
        // The password is searched for in each form in which a login could send it: as it is,
        // inside the PLAIN response, as the CRAM-MD5 answer and as the base64 line of LOGIN.
        QVERIFY(!log.contains(cramAnswer()));
        QVERIFY(!log.contains(encodeBase64(Password, true)));
        // Only rows that really sent PLAIN are checked for the masked line; the command stays
        // readable and the credentials after it are replaced.
        if (m_server->received().contains("AUTH PLAIN " + plainCredentials()))
            QVERIFY(log.contains(">>>> AUTH PLAIN ********"));
    }

    // One refused recipient fails the whole message once: RSET, one report
    // with the reply line, reason 6 at the end, the message still queued. A
    // multi-line refusal counts once, with its last line.
    void refusals_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("line");
        QTest::newRow("550 to RCPT TO")
                << QList<Step>{{"MAIL FROM:<alice@example.org>", "250 ok\r\n"},
                               {"RCPT TO:<bob@example.net>", "550 5.1.1 no such user\r\n"}}
                << QStringLiteral("550 5.1.1 no such user");
        QTest::newRow("451 to RCPT TO")
                << QList<Step>{{"MAIL FROM:<alice@example.org>", "250 ok\r\n"},
                               {"RCPT TO:<bob@example.net>", "451 4.3.0 later\r\n"}}
                << QStringLiteral("451 4.3.0 later");
        // Three lines, one refusal: the text reported is "550 5.7.1 last", and the two lines
        // before it must not cause reports of their own.
        QTest::newRow("multi-line 550 to MAIL FROM")
                << QList<Step>{{"MAIL FROM:<alice@example.org>",
                                "550-5.7.1 first\r\n550-5.7.1 second\r\n550 5.7.1 last\r\n"}}
                << QStringLiteral("550 5.7.1 last");
        // The refusal comes on the closing dot, after MAIL, RCPT and DATA were accepted, and must
        // still be treated like an early one.
        QTest::newRow("554 after the data")
                << (sendSteps("554 5.6.0 refused\r\n")) << QStringLiteral("554 5.6.0 refused");
    }

    void refusals()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, line);
        // The row's steps sit between a fixed start and a fixed end. RSET is expected after every
        // refusal, also after the one that follows the data, and then the session closes in the
        // normal way with QUIT.
        m_server->setScript(QList<Step>{{"", "220 mx\r\n"},
                                        {"EHLO client.example.org", "250 mx\r\n"}}
                            + steps + QList<Step>{{"RSET", "250 ok\r\n"}, quitStep()});
        Account *account = makeAccount(0, QByteArray());
        QVERIFY(OutboxEntry::queue(Message1, account, false) > 0);
        FetcherRecorder recorder(start(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(m_server->finished());
        // Two reports: the refusal itself, not fatal, and the fatal one that ends the transfer.
        // The final text gathers the refused lines, each with a line feed, hence the added '\n'
        // below.
        QCOMPARE(recorder.reports().size(), 2);
        QCOMPARE(recorder.reports().at(0).reason, FetchUnexpectedResponse);
        QCOMPARE(recorder.reports().at(0).text, line);
        QVERIFY(!recorder.reports().at(0).fatal);
        QCOMPARE(recorder.fatalReason(), FetchCompletedWithErrors);
        QCOMPARE(recorder.fatalText(), line + QLatin1Char('\n'));
        QCOMPARE(liveMessageTexts(Group::outbox()), QList<QByteArray>{Message1});
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), 0);
    }

    // Addresses that could end or add a command fail their message before
    // anything of it is sent; the good message beside them goes out.
    void unsafeAddresses_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("> in a private recipient")
                << QByteArray("From: alice@example.org\n"
                              "X-TOVREL-RCPT-TO: carol@example.net> NOTIFY=NEVER\n\nb\n");
        QTest::newRow("< in a recipient")
                << QByteArray("From: alice@example.org\nTo: x<y@example.net\n\nb\n");
        // A bare CR, not a line feed, so the header remains one line in the message, but inside
        // MAIL FROM it could be read as the start of a second command.
        QTest::newRow("CR inside the sender's brackets")
                << QByteArray("From: <alice@example.org\rRCPT TO:<carol@example.net>\n"
                              "To: bob@example.net\n\nb\n");
    }

    void unsafeAddresses()
    {
        QFETCH(QByteArray, message);
        // The script has a single MAIL FROM, that of Message1, and no RSET: the message with the
        // bad address must fail before any command for it is sent.
        m_server->setScript(QList<Step>{{"", "220 mx\r\n"},
                                        {"EHLO client.example.org", "250 mx\r\n"}}
                            + sendSteps() + QList<Step>{quitStep()});
        Account *account = makeAccount(0, QByteArray());
        // The bad message is queued first, so the good one also shows that a failure doesn't stop
        // the rest of the queue.
        QVERIFY(OutboxEntry::queue(message, account, false) > 0);
        QVERIFY(OutboxEntry::queue(Message1, account, false) > 0);
        FetcherRecorder recorder(start(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY(m_server->finished());
        QCOMPARE(recorder.fatalReason(), FetchCompletedWithErrors);
        QCOMPARE(recorder.reports().size(), 2);
        QVERIFY(!recorder.reports().at(0).fatal);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
        QCOMPARE(liveMessageTexts(Group::sentMail()), QList<QByteArray>{Message1});
    }

    // Where an accepted message goes: the sent-mail folder; deleted when a
    // copy was filed already or none is kept; locked in the outbox and
    // reported (reason 2) when the sent-mail folder refuses it, so the next
    // transfer does not send it again.
    void acceptedMessageLeavesTheQueue_data()
    {
        QTest::addColumn<bool>("keepSent");
        QTest::addColumn<bool>("filed");
        QTest::addColumn<bool>("sentFolderFails");
        QTest::addColumn<int>("inSent");
        QTest::newRow("moved to sent mail") << true << false << false << 1;
        QTest::newRow("already filed: deleted") << true << true << false << 0;
        QTest::newRow("no sent copies kept: deleted") << false << false << false << 0;
        QTest::newRow("sent-mail folder refuses: locked") << true << false << true << 0;
    }

    void acceptedMessageLeavesTheQueue()
    {
        QFETCH(bool, keepSent);
        QFETCH(bool, filed);
        QFETCH(bool, sentFolderFails);
        QFETCH(int, inSent);
        setConfigBool(Cfg::KeepSentMail, keepSent);
        m_server->setScript(QList<Step>{{"", "220 mx\r\n"},
                                        {"EHLO client.example.org", "250 mx\r\n"}}
                            + sendSteps() + QList<Step>{quitStep()});
        Account *account = makeAccount(0, QByteArray());
        const int article = OutboxEntry::queue(Message1, account, filed);
        QVERIFY(article > 0);
        // A file in place of the sent-mail folder's directory: no bin file
        // of it can be opened (permissions would not stop root).
        const QString sentDir = Group::sentMail()->directory();
        // The directory is created if needed, moved aside and replaced by an ordinary file of the
        // same name. It is done after the message was queued and before the transfer starts, so
        // only the filing of the sent copy is affected.
        if (sentFolderFails) {
            QDir().mkpath(sentDir);
            QVERIFY(QDir().rename(sentDir, sentDir + QStringLiteral(".aside")));
            QFile blocker(sentDir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        FetcherRecorder recorder(start(account));
        const bool ended = recorder.waitForEnd();
        // The folder is put back before the first check on the result, because a failing QVERIFY
        // leaves the function at once and would skip the repair. The count of sent messages below
        // needs the real directory too.
        if (sentFolderFails) {
            QVERIFY(QFile::remove(sentDir));
            QVERIFY(QDir().rename(sentDir + QStringLiteral(".aside"), sentDir));
        }
        QVERIFY(ended);
        QCOMPARE(m_server->mismatch(), QByteArray());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), inSent);
        if (sentFolderFails) {
            // The server took the message, so the transfer counts as completed even though the
            // copy couldn't be filed; the failure appears only as a report.
            QCOMPARE(recorder.reports().size(), 1);
            QCOMPARE(recorder.reports().at(0).reason, FetchLocalFailure);
            // Either state keeps the message from being picked up again, and the second transfer
            // proves it: the count of DATA lines stays at 1.
            QVERIFY(Group::outbox()->isLocked(article)
                    || Group::outbox()->isDeleted(article, false));
            // The next transfer finds nothing to send.
            m_sender.reset();
            FetcherRecorder again(start(account));
            QVERIFY(again.waitForEnd());
            QVERIFY(again.completed());
            QCOMPARE(m_server->received().count("DATA"), 1);
        } else {
            QCOMPARE(recorder.reports().size(), 0);
            QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        }
    }

    // The queued message belongs to the other account, so for this sender the outbox holds
    // nothing. startTransfer() is called directly and completed() is checked without running the
    // event loop: the end must come within the call, with no line sent to the server.
    void emptyOutboxEndsAtOnce()
    {
        Account *account = makeAccount(0, QByteArray());
        Account *other = makeAccount(0, QByteArray());
        QVERIFY(OutboxEntry::queue(Message1, other, false) > 0);
        m_sender = std::make_unique<SMTPSender>(account, Group::outbox());
        FetcherRecorder recorder(m_sender.get());
        QVERIFY(m_sender->startTransfer());
        QVERIFY(recorder.completed());
        QCOMPARE(m_server->received().size(), 0);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
    }

private:
    // The counter runs on through the whole test program, so no two accounts share a name. An
    // empty user also drops the password. The tests never delete the returned pointer;
    // Account::clearAll() in cleanup() disposes of the accounts.
    Account *makeAccount(quint32 flags, const QByteArray &user)
    {
        AccountSettings settings;
        settings.name = QStringLiteral("smtp-%1").arg(++m_accounts);
        settings.type = Account::Smtp;
        settings.host = QStringLiteral("localhost");
        settings.port = m_server->port();
        settings.user = QString::fromLatin1(user);
        settings.password = user.isEmpty() ? QString() : QString::fromLatin1(Password);
        settings.flags = flags;
        return new Account(settings);
    }

    SMTPSender *start(Account *account)
    {
        m_sender = std::make_unique<SMTPSender>(account, Group::outbox());
        SMTPSender *sender = m_sender.get();
        // The start is queued, not called, so it runs only once the event loop does. That gives
        // the caller time to attach its FetcherRecorder to the returned sender, which would
        // otherwise miss whatever happens at the very beginning.
        QMetaObject::invokeMethod(sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        return sender;
    }

    // Declared before m_sender, so it is destroyed after it, the same order that cleanup() keeps.
    std::unique_ptr<ScriptedServer> m_server;
    // Owns the one sender of the running test. Another start() replaces it, and the pointer
    // returned earlier is then no longer valid.
    std::unique_ptr<SMTPSender> m_sender;
    MemoryPasswordStore m_keyring;
    int m_accounts = 0;
};

QUILLOMAR_TEST_MAIN(TestSMTPConversation)
#include "tst_SMTPConversation.moc"
