// The SMTP engine against a real exim on loopback: delivery to exactly the
// envelope's recipients, every login mechanism with STARTTLS and TLS from
// the first byte, exim's refusals, and certificates that must not pass.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/HostLookup.h"
#include "outgoing/OutboxEntry.h"
#include "filters/AutomaticAnswers.h"
#include "message/HeaderRemoval.h"
#include "message/Message.h"
#include "protocols/TSocket.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <memory>

namespace {
// Holds only Latin-1 characters, so the log checks can turn it into bytes with toLatin1() without
// loss.
const QString Password = QStringLiteral("exim-secret");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A delivered text without the trace headers exim puts in front (Received
// with its continuation lines).
QByteArray withoutTrace(QByteArray text)
{
    // Only Received is taken out. Any other header added on the way, or one the client failed to
    // remove, still makes the byte comparison fail.
    return removeHeader(text, QStringLiteral("Received"), false);
}

// The address headers must end in a line feed, as they are placed right before Subject. The tag
// appears in Subject, Message-ID and body, which tells the messages of one test apart. Nothing
// varies between calls, so the same arguments rebuild the same bytes and a test can compare a
// delivery with a second call. The last line checks that a leading dot survives the trip.
QByteArray outgoing(const QByteArray &tag, const QByteArray &addressHeaders)
{
    return "From: Alice <alice@example.org>\n" + addressHeaders
            + "Subject: " + tag + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
              "Message-ID: <" + tag + "@example.org>\n\nBody of " + tag + "\n.leading dot\n";
}
} // namespace

// One server, m_exim, is shared by the tests that expect delivery, while refusals() and
// refusedCertificates() start their own with special options. Mail on the shared server outlives a
// test, so each test uses addresses with a prefix of its own (t1-, t2-, t4-) and never counts what
// another one delivered.
class TestSMTPExim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // The user is registered before start(), as the tests with a server of their own do too.
        m_exim.addUser(QStringLiteral("alice"), Password);
        QVERIFY2(m_exim.start(), qPrintable(m_exim.errorString()));
        // The server's certificate comes from an authority made for the tests, which the system
        // doesn't know. Without this line the TLS connections to it would be refused.
        TSocket::addTrustedCertificates(m_exim.certificates().caCertificates());
    }

    // Store, accounts and the setting are reset here, but m_exim runs on with whatever it has
    // already delivered.
    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        setConfigBool(Cfg::KeepSentMail, true);
    }

    void cleanup()
    {
        // The senders were built with pointers to the accounts, so they have to go before the
        // accounts do.
        m_senders.clear();
        Account::clearAll();
    }

    // Three messages with To, Cc and Bcc reach exactly their recipients,
    // byte for byte apart from Bcc, the private headers and exim's trace;
    // copies land in the sent-mail folder and the outbox is empty.
    void toCcAndBcc()
    {
        for (const char *who : {"t1-bob", "t1-carol", "t1-dave", "t1-erin", "t1-frank"})
            QVERIFY(m_exim.addMailbox(QLatin1String(who) + QStringLiteral("@example.net")));
        // The three messages vary how recipients are written: a name with an address in brackets,
        // a quoted name with a comma that must not split it, a Cc list folded over two lines, and
        // Bcc in two spellings. All but the first also hold a header that must not be delivered.
        const QByteArray first = outgoing("first", "To: t1-bob@example.net\n"
                                                   "Cc: Carol <t1-carol@example.net>\n");
        const QByteArray second = outgoing("second", "To: t1-dave@example.net\n"
                                                     "Bcc: t1-erin@example.net\n");
        const QByteArray third = outgoing("third", "To: \"Bob, B.\" <t1-bob@example.net>\n"
                                                   "Cc: t1-frank@example.net,\n t1-dave@example.net\n"
                                                   "BCC: t1-erin@example.net\n"
                                                   "X-Tovrel-Sign: 0\n");
        Account *account = makeAccount(m_exim.plainPort(), Account::Encrypt);
        for (const QByteArray &message : {first, second, third})
            QVERIFY(OutboxEntry::queue(message, account, false) > 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QCOMPARE(recorder.reports().size(), 0);

        // The expected deliveries are derived from the queued texts, minus Bcc and the private
        // header. Even t1-erin, who is reached by Bcc alone, gets the text without that line.
        const QByteArray secondOut = removeHeader(second, QStringLiteral("bcc"), false);
        const QByteArray thirdOut = removeHeader(
                removeHeader(third, QStringLiteral("bcc"), false), QStringLiteral("x-tovrel-sign"),
                false);
        // Eight copies in all: two of the first message, two of the second and four of the third.
        // t1-dave is in To of the second and in Cc of the third, so he gets both, one copy each.
        const QMap<QString, QList<QByteArray>> expected{
                {QStringLiteral("t1-bob@example.net"), {first, thirdOut}},
                {QStringLiteral("t1-carol@example.net"), {first}},
                {QStringLiteral("t1-dave@example.net"), {secondOut, thirdOut}},
                {QStringLiteral("t1-erin@example.net"), {secondOut, thirdOut}},
                {QStringLiteral("t1-frank@example.net"), {thirdOut}}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Delivery goes on after the client has finished, so each mailbox is waited for. On
            // failure the end of exim's log is printed.
            QVERIFY2(m_exim.waitForMessages(it.key(), int(it.value().size())),
                     m_exim.mainLog().right(3000).constData());
            QList<QByteArray> got;
            for (const QByteArray &text : m_exim.messages(it.key()))
                got.append(withoutTrace(text));
            // Sorted on both sides, since exim may deliver messages in a different order from the
            // one in which they were sent.
            std::sort(got.begin(), got.end());
            QList<QByteArray> want = it.value();
            std::sort(want.begin(), want.end());
            QCOMPARE(got, want);
        }
        QCOMPARE(m_exim.messages(QStringLiteral("other")).size(), 0);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        QList<QByteArray> sent = liveMessageTexts(Group::sentMail());
        std::sort(sent.begin(), sent.end());
        QList<QByteArray> queued{first, second, third};
        std::sort(queued.begin(), queued.end());
        // The sent copies are the full queued texts: Bcc and X-Tovrel-Sign are still there, so
        // only the transmitted form was stripped.
        QCOMPARE(sent, queued);
    }

    // The private recipients decide, whatever To says; a received message
    // carrying the header is stored without it, and a bounce of it goes to
    // the resend address alone.
    void privateRecipients()
    {
        for (const char *who : {"t2-bob", "t2-carol", "t2-dave", "t2-erin", "t2-mallory"})
            QVERIFY(m_exim.addMailbox(QLatin1String(who) + QStringLiteral("@example.net")));
        Account *account = makeAccount(m_exim.tlsPort(), Account::Encrypt | Account::EncryptAtConnect);
        // The envelope names t2-carol and t2-dave while To names t2-bob. Since the envelope wins,
        // t2-bob must get nothing although his address is in the visible header.
        const QByteArray message = OutboxEntry::withEnvelope(
                outgoing("envelope", "To: t2-bob@example.net\n"),
                {QString(), {QStringLiteral("t2-carol@example.net"), QStringLiteral("t2-dave@example.net")}});
        QVERIFY(message.contains("X-TOVREL-RCPT-TO: t2-carol@example.net, t2-dave@example.net\n"));
        QVERIFY(OutboxEntry::queue(message, account, false) > 0);

        // A stranger's message that names a recipient of its own.
        const QByteArray hostile = "X-TOVREL-RCPT-TO: t2-mallory@example.net\n"
                                   "x-tovrel-mail-from: alice@example.org\n"
                + outgoing("hostile", "To: t2-erin@example.net\n");
        // Both private headers, in different letter case, must be gone from the stored text, which
        // is compared with the same message built without them.
        QVERIFY(Group::storeIncomingMessage(Group::inbox(), hostile, false, nullptr, 0, 0,
                                            {.filterAsMail = true}));
        const QList<QByteArray> stored = liveMessageTexts(Group::inbox());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), outgoing("hostile", "To: t2-erin@example.net\n"));
        // Bounced as it arrived (before the store cleaned it), it still goes
        // only to the resend address.
        const QByteArray bounced = AutomaticAnswers::build(AutomaticAnswers::Bounce, Message(hostile),
                                                           QStringLiteral("t2-erin@example.net"));
        QCOMPARE(bounced.count("X-TOVREL-RCPT-TO"), 1);
        QVERIFY(!bounced.contains("mallory"));
        QVERIFY(OutboxEntry::queue(bounced, account, false) > 0);

        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QVERIFY(m_exim.waitForMessages(QStringLiteral("t2-carol@example.net"), 1));
        QVERIFY(m_exim.waitForMessages(QStringLiteral("t2-dave@example.net"), 1));
        QVERIFY(m_exim.waitForMessages(QStringLiteral("t2-erin@example.net"), 1));
        // A wrong delivery could arrive later than the right ones. The pause gives it time to show
        // before the mailboxes that must stay empty are counted.
        QTest::qWait(500);
        QCOMPARE(m_exim.messages(QStringLiteral("t2-bob@example.net")).size(), 0);
        QCOMPARE(m_exim.messages(QStringLiteral("t2-mallory@example.net")).size(), 0);
        QCOMPARE(m_exim.messages(QStringLiteral("other")).size(), 0);
        const QByteArray delivered = m_exim.messages(QStringLiteral("t2-carol@example.net")).first();
        QVERIFY(!delivered.contains("X-TOVREL"));
        // Apart from the trace, the text is what it was before withEnvelope() added its header, so
        // the envelope line steers the delivery and is never part of it.
        QCOMPARE(withoutTrace(delivered), outgoing("envelope", "To: t2-bob@example.net\n"));
        QVERIFY(!m_exim.messages(QStringLiteral("t2-erin@example.net")).first().contains("mallory"));
    }

    // exim's refusals: the message stays in the outbox, the refusal is
    // reported once, the transfer ends with reason 6 (7 for a login).
    void refusals_data()
    {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withLogin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("reply");
        // t3-bob alone would be accepted. The refusal of the second recipient must stop the whole
        // message, or a later transfer would send t3-bob a second copy.
        QTest::newRow("550 for one of two recipients: nobody gets it")
                << QStringLiteral("t3-bob@example.net, refused@example.net") << 0 << true << Password
                << int(FetchCompletedWithErrors) << QStringLiteral("550 5.1.1");
        // A temporary refusal is handled like a permanent one here: reported once, and the message
        // kept.
        QTest::newRow("451 leaves it for the next transfer")
                << QStringLiteral("later@example.net") << 0 << true << Password
                << int(FetchCompletedWithErrors) << QStringLiteral("451 4.3.0");
        QTest::newRow("554 after the data")
                << QStringLiteral("reject-data@example.net") << 0 << true << Password
                << int(FetchCompletedWithErrors) << QStringLiteral("554 5.6.0");
        // The size of 300000 lies above the limit of 200000 that refusals() sets for its server;
        // the rows with size 0 send the short text as it is.
        QTest::newRow("552 over the size limit")
                << QStringLiteral("t3-bob@example.net") << 300000 << true << Password
                << int(FetchCompletedWithErrors) << QStringLiteral("552");
        // The password column has no effect in this row, because makeAccount() drops the password
        // when the user is empty.
        QTest::newRow("530 without login")
                << QStringLiteral("t3-bob@example.net") << 0 << false << Password
                << int(FetchCompletedWithErrors) << QStringLiteral("530 5.7.0");
        // The only row that ends at the login, so no message is ever tried and the check for two
        // reports below doesn't apply to it.
        QTest::newRow("535 for a wrong password is a login refusal")
                << QStringLiteral("t3-bob@example.net") << 0 << true << QStringLiteral("wrong")
                << int(FetchLoginRefused) << QStringLiteral("535");
    }

    void refusals()
    {
        QFETCH(QString, recipients);
        QFETCH(int, size);
        QFETCH(bool, withLogin);
        QFETCH(QString, password);
        QFETCH(int, reason);
        QFETCH(QString, reply);
        // A new server for each row, with a size limit and without mail from earlier tests, which
        // the check for no mailboxes at the end depends on. Being local, it is gone before
        // cleanup() destroys the sender.
        EximServer exim;
        exim.addUser(QStringLiteral("alice"), Password);
        EximServer::Options options;
        options.sizeLimit = 200000;
        QVERIFY2(exim.start(options), qPrintable(exim.errorString()));
        // This server has certificates of its own to offer, so its authority is made known as well
        // before the client connects.
        TSocket::addTrustedCertificates(exim.certificates().caCertificates());
        QVERIFY(exim.addMailbox(QStringLiteral("t3-bob@example.net")));
        QByteArray message = outgoing("refused", "To: " + recipients.toLatin1() + '\n');
        // Grows by lines of 76 bytes until the size is reached, so the big row ends between 300000
        // and 300075 bytes. With size 0 the loop doesn't run.
        while (message.size() < size)
            message += QByteArray(75, 'x') + '\n';
        Account *account = makeAccount(exim.plainPort(), Account::Encrypt,
                                       withLogin ? QStringLiteral("alice") : QString(), password);
        QVERIFY(OutboxEntry::queue(message, account, false) > 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(int(recorder.fatalReason()), reason);
        // Only the start is compared: the rows give the reply code, and the rest of exim's wording
        // may vary.
        QVERIFY2(recorder.fatalText().startsWith(reply), qPrintable(recorder.fatalText()));
        if (reason == FetchCompletedWithErrors) {
            // One report on the way, with the same line as the end.
            QCOMPARE(recorder.reports().size(), 2);
            QVERIFY(!recorder.reports().first().fatal);
            QCOMPARE(recorder.reports().first().text + QLatin1Char('\n'), recorder.fatalText());
        }
        // The queued message must be unchanged as well as present, so that it can be sent again
        // later.
        QCOMPARE(liveMessageTexts(Group::outbox()), QList<QByteArray>{message});
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), 0);
        QTest::qWait(300);
        // After a pause for late deliveries the list must be empty although t3-bob was added
        // above: no recipient got the message, not even one that the server had accepted.
        QCOMPARE(exim.mailboxes(), QStringList());
    }

    // Each mechanism logs in against exim, over STARTTLS, TLS from the
    // first byte or (CRAM-MD5, or when the account allows it) without TLS;
    // the log never shows a secret.
    void mechanisms_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QByteArray>("authenticator");
        // True when the log must show the STARTTLS command. It is false for TLS from the first
        // byte, where the connection is encrypted without that command.
        QTest::addColumn<bool>("startTls");
        const quint32 startTls = Account::Encrypt;
        const quint32 atConnect = Account::Encrypt | Account::EncryptAtConnect;
        QTest::newRow("CRAM-MD5 without TLS") << QStringLiteral("plain") << quint32(0)
                                              << QByteArray("A=cram:alice") << false;
        QTest::newRow("CRAM-MD5 over STARTTLS") << QStringLiteral("plain") << startTls
                                                << QByteArray("A=cram:alice") << true;
        QTest::newRow("CRAM-MD5 over TLS from the first byte") << QStringLiteral("tls") << atConnect
                                                               << QByteArray("A=cram:alice") << false;
        QTest::newRow("PLAIN over STARTTLS") << QStringLiteral("plainonly") << startTls
                                             << QByteArray("A=plain:alice") << true;
        QTest::newRow("LOGIN over STARTTLS") << QStringLiteral("loginonly") << startTls
                                             << QByteArray("A=login:alice") << true;
        // The account neither demands encryption nor allows a plain login, yet STARTTLS is
        // expected: the client turns to it when the server insists, and sends the password only
        // after that.
        QTest::newRow("PLAIN without TLS waits for the server's STARTTLS demand")
                << QStringLiteral("plainonly") << quint32(0) << QByteArray("A=plain:alice") << true;
        // The one row in which a password mechanism runs unencrypted, permitted by
        // AllowPlainLogin.
        QTest::newRow("LOGIN without TLS when the account allows it")
                << QStringLiteral("loginonly") << quint32(Account::AllowPlainLogin)
                << QByteArray("A=login:alice") << false;
    }

    void mechanisms()
    {
        QFETCH(QString, port);
        QFETCH(quint32, flags);
        QFETCH(QByteArray, authenticator);
        QFETCH(bool, startTls);
        // A new address for each row, so a message from an earlier row can't satisfy the wait
        // below. makeAccount() uses the same counter: with t4-1 the account is named smtp-2.
        const QString address = QStringLiteral("t4-%1@example.net").arg(++m_counter);
        QVERIFY(m_exim.addMailbox(address));
        // Any name not listed falls through to the port that offers only LOGIN, so a misspelt name
        // in a row would test the wrong server port without an error here.
        const quint16 portNumber = port == QLatin1String("plain") ? m_exim.plainPort()
                : port == QLatin1String("tls")                    ? m_exim.tlsPort()
                : port == QLatin1String("plainonly")              ? m_exim.plainOnlyPort()
                                                                  : m_exim.loginOnlyPort();
        Account *account = makeAccount(portNumber, flags | Account::LogAll);
        const QByteArray message = outgoing("mechanism", "To: " + address.toLatin1() + '\n');
        QVERIFY(OutboxEntry::queue(message, account, false) > 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        QVERIFY(m_exim.waitForMessages(address, 1));
        const QByteArray eximLog = m_exim.mainLog();
        // exim marks an accepted message with "<=" and the sender. The shared log holds many such
        // lines, so the last one is taken: this row's message is the newest.
        const qsizetype accepted = eximLog.lastIndexOf("<= alice@example.org");
        QVERIFY(accepted >= 0);
        // Only the text up to the end of that line is searched, so that an authenticator named in
        // another entry can't make the check pass.
        QVERIFY2(eximLog.mid(accepted, eximLog.indexOf('\n', accepted) - accepted).contains(authenticator),
                 eximLog.constData());

        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        // Compared in both directions: STARTTLS must be in the log when expected and must be
        // absent when not.
        QCOMPARE(log.contains(">>>> STARTTLS"), startTls);
        QVERIFY(!log.contains(Password.toLatin1()));
        QVERIFY(!log.contains(Password.toLatin1().toBase64()));
        // The length of 12 (5 + 1 + 5 + 1) has to be given, because the constructor would
        // otherwise stop at the first zero byte and leave just "alice".
        const QByteArray plain = QByteArray("alice\0alice\0", 12).append(Password.toLatin1());
        QVERIFY(!log.contains(plain.toBase64()));
        // Asked of every row, CRAM-MD5 included, so a masked line must be there for each
        // mechanism. It also proves that the log was read, as the checks for absence above would
        // pass on empty bytes.
        QVERIFY(log.contains("********"));
    }

    // A certificate for another host and one from an unknown authority fail
    // the connection (reason 3) before anything is sent.
    void refusedCertificates_data()
    {
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("atConnect");
        QTest::newRow("wrong host, TLS from the first byte")
                << int(EximServer::Certificate::WrongHost) << true;
        QTest::newRow("wrong host, STARTTLS") << int(EximServer::Certificate::WrongHost) << false;
        QTest::newRow("unknown authority, TLS from the first byte")
                << int(EximServer::Certificate::UnknownAuthority) << true;
        QTest::newRow("unknown authority, STARTTLS")
                << int(EximServer::Certificate::UnknownAuthority) << false;
    }

    // The certificate travels through the data table as an int and is cast back here, so a row
    // must hold the value of a real enumerator.
    void refusedCertificates()
    {
        QFETCH(int, certificate);
        QFETCH(bool, atConnect);
        EximServer exim;
        exim.addUser(QStringLiteral("alice"), Password);
        EximServer::Options options;
        options.certificate = EximServer::Certificate(certificate);
        QVERIFY2(exim.start(options), qPrintable(exim.errorString()));
        // Encryption is demanded in every row; the added flag only moves the handshake from after
        // STARTTLS to the first byte, and the port is chosen to match.
        quint32 flags = Account::Encrypt | Account::LogAll;
        if (atConnect)
            flags |= Account::EncryptAtConnect;
        Account *account = makeAccount(atConnect ? exim.tlsPort() : exim.plainPort(), flags);
        // No mailbox is added for this address, since nothing is meant to be delivered.
        QVERIFY(OutboxEntry::queue(outgoing("tls", "To: t5@example.net\n"), account, false) > 0);
        FetcherRecorder recorder(startTransfer(account));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.fatalReason(), FetchConnectFailed);
        QVERIFY(!recorder.fatalText().isEmpty());
        // The message is still queued, so a failed connection doesn't cost the user any mail.
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
        account->closeLog();
        const QByteArray log = fileBytes(account->logFile());
        // With STARTTLS some commands have to be sent before the certificate is seen, so the log
        // may show those. Neither a login nor a sender may follow.
        QVERIFY(!log.contains(">>>> AUTH"));
        QVERIFY(!log.contains(">>>> MAIL"));
        QVERIFY(!log.contains(Password.toLatin1()));
    }

private:
    // An empty user leaves the password empty too, whatever was passed. The defaults fit the user
    // registered with the servers, so most callers give just port and flags.
    Account *makeAccount(quint16 port, quint32 flags, const QString &user = QStringLiteral("alice"),
                         const QString &password = Password)
    {
        AccountSettings settings;
        settings.name = QStringLiteral("smtp-%1").arg(++m_counter);
        settings.type = Account::Smtp;
        settings.host = QStringLiteral("localhost");
        settings.port = port;
        settings.user = user;
        settings.password = user.isEmpty() ? QString() : password;
        settings.flags = flags;
        return new Account(settings);
    }

    SMTPSender *startTransfer(Account *account)
    {
        // Kept in a list rather than replaced, so an earlier sender stays alive until cleanup().
        // The vector may move its unique_ptr elements as it grows, but the senders themselves stay
        // put and the returned pointer remains valid.
        m_senders.push_back(std::make_unique<SMTPSender>(account, Group::outbox()));
        SMTPSender *sender = m_senders.back().get();
        // Queued so that the caller can wrap the returned sender in a FetcherRecorder before the
        // transfer begins; nothing happens until the event loop runs.
        QMetaObject::invokeMethod(sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        return sender;
    }

    EximServer m_exim;
    MemoryPasswordStore m_keyring;
    // Declared after m_exim, so any sender left over is destroyed while the server object still
    // exists.
    std::vector<std::unique_ptr<SMTPSender>> m_senders;
    int m_counter = 0;
};

QUILLOMAR_TEST_MAIN(TestSMTPExim)
#include "tst_SMTPExim.moc"
