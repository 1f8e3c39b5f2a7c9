/*
 * Generated mail is tested by a round trip: raw bytes go into a Message, readReceipt() or
 * cancelMessage() returns new bytes, and these are parsed again or searched directly. What the
 * generator learns about the user comes from lookup callbacks that init() installs and that read
 * the fields of the test object, so a test changes a field first and generates afterwards.
 * Attribution lines take their pattern from the configuration instead, which tests overwrite.
 * cleanup() puts back both the lookups and the two patterns, because they live outside the test
 * object and would carry over to later tests.
 */
#include "message/Message.h"

#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "message/AddressList.h"
#include "message/MessageLookups.h"

#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QLocale>
#include <QTest>

// Read receipts and cancel messages are read back through Message, the way
// the outbox and the receiving side will see them; attribution lines are
// compared as text.
class TestGeneratedMessages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, and init and cleanup around every test function and every
    // row of its table. A change made by one row is therefore gone before the next.
    void initTestCase();
    void init();
    void cleanup();

    void receiptParsesBack();
    // A slot ending in _data fills the table for the slot of the same name without the suffix; the
    // two names must stay in step.
    void receiptNeedsRequestAndIdentity_data();
    void receiptNeedsRequestAndIdentity();
    void receiptOfMessageWithoutId();
    void receiptSubject_data();
    void receiptSubject();
    void receiptKeepsCharactersOutsideLatin1();
    void receiptFromWithSpecialCharactersIsOneAddress();
    void receiptValuesCannotStartHeaderLines();

    void cancelParsesBack();
    void cancelWithoutNewsgroups();

    void attribution_data();
    void attribution();
    void personalAttribution();

private:
    // The lookups hand out a pointer to this member, so it has to live as long as they are
    // installed.
    Identity m_identity{1};
    // This field and the next two are read when a lookup is called, not when it is installed.
    // Assigning them inside a test is enough to change the generated headers.
    QString m_name;
    QString m_address;
    QString m_replyTo;
    // Records the last address passed to identityByAddress, so a test can check which address the
    // generator asked about.
    QString m_lookedUpAddress;
};

namespace {

// Passing the braced list through a function call keeps its commas inside parentheses; QCOMPARE
// would otherwise split it into several macro arguments.
QStringList latin1List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromLatin1(item));
    return list;
}

// The names of the header lines, in order.
QStringList headerNames(const Message &message)
{
    QStringList names;
    // Works on raw lines, not on parsed headers: a folded continuation line would show up as an
    // entry of its own. The lists compared in the tests thus also state that these headers are
    // written unfolded.
    for (const QByteArray &line : message.headerBlock().split('\n')) {
        // A block ending in a newline gives an empty last element, which is no header.
        if (!line.isEmpty())
            names.append(QString::fromLatin1(line.left(line.indexOf(':'))));
    }
    return names;
}

// The message behind the full receipt test. Its subject has an upper-case reply prefix and its
// References holds one id, so the receipt has to normalise the first and extend the second.
const QByteArray answered = "From: Bob Sender <bob@example.com>\n"
                            "To: Ann Me <me@home.example>\n"
                            "Cc: carol@example.com\n"
                            "Subject: RE: Lunch\n"
                            "Date: Tue, 2 Jan 2007 10:05:00 +0000\n"
                            "Message-ID: <orig@example.com>\n"
                            "References: <first@example.com>\n"
                            "Disposition-Notification-To: Bob Sender <bob@example.com>\n"
                            "\n"
                            "Shall we?\n";

} // namespace

void TestGeneratedMessages::initTestCase()
{
    // Month names in the expected texts, such as "2 Jan 2007", are English; the C locale keeps
    // them so on a machine set to another language.
    QLocale::setDefault(QLocale::c());
}

void TestGeneratedMessages::init()
{
    m_name = QStringLiteral("Ann Me");
    m_address = QStringLiteral("me@home.example");
    m_replyTo = QStringLiteral("replies@home.example");
    m_lookedUpAddress.clear();
    // A fresh set for each run, so a callback that a test has removed is back for the next one.
    MessageLookups lookups;
    lookups.primaryIdentity = [this] { return &m_identity; };
    lookups.identityName = [this](const Identity *) { return m_name; };
    lookups.identityAddress = [this](const Identity *) { return m_address; };
    lookups.identityReplyTo = [this](const Identity *) { return m_replyTo; };
    // A null identity gives no host name. cancelWithoutNewsgroups() relies on this to reach the
    // case where the message id takes its host from the address.
    lookups.identityHostName = [](const Identity *identity) {
        return identity ? QStringLiteral("ids.home.example") : QString();
    };
    // Matches the exact address and answers null for any other. The address is stored before the
    // comparison, so failed lookups are recorded too.
    lookups.identityByAddress = [this](const QString &address) -> Identity * {
        m_lookedUpAddress = address;
        return address == m_address ? &m_identity : nullptr;
    };
    setMessageLookups(lookups);
}

void TestGeneratedMessages::cleanup()
{
    // The installed callbacks hold a pointer to this test object; replacing them with an empty set
    // leaves none behind that could use it later.
    setMessageLookups(MessageLookups());
    // The default is read from the option itself rather than written out here, so the test follows
    // a changed default text.
    setConfigString(Cfg::AttributionText,
                    QString::fromLatin1(configOption(Cfg::AttributionText).defaultText));
    setConfigString(Cfg::AttributionTextPersonal,
                    QString::fromLatin1(configOption(Cfg::AttributionTextPersonal).defaultText));
}

void TestGeneratedMessages::receiptParsesBack()
{
    // Taken before the receipt is made. The Date header has whole seconds and the clock runs on,
    // so the check further down allows a difference of 5 seconds instead of asking for equality.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QByteArray bytes = Message(answered).readReceipt();
    const Message receipt(bytes);

    // Compares names and order at once; an added, missing or moved header fails here.
    QCOMPARE(headerNames(receipt),
             latin1List({"Date", "From", "To", "Subject", "Message-ID", "In-Reply-To", "References",
                         "Reply-To", "User-Agent"}));
    QVERIFY(qAbs(qint64(receipt.sentTime()) - before) <= 5);
    QCOMPARE(receipt.from(), QStringLiteral("Ann Me <me@home.example>"));
    QCOMPARE(receipt.to(), QStringLiteral("Bob Sender <bob@example.com>"));
    // The original subject is "RE: Lunch": the old prefix is dropped and one "Re: " is written,
    // not "Re: RE: Lunch".
    QCOMPARE(receipt.subject(), QStringLiteral("Read receipt Re: Lunch"));
    // The middle of the id is different for each message, so just its start and its host are
    // checked. The host is what identityHostName returned.
    QVERIFY2(receipt.messageId().startsWith(QLatin1String("<quil."))
                     && receipt.messageId().endsWith(QLatin1String("@ids.home.example>")),
             qPrintable(receipt.messageId()));
    QCOMPARE(receipt.inReplyTo(), QStringLiteral("<orig@example.com>"));
    // The chain is the old References followed by the id of the answered message, which keeps the
    // receipt in the same thread.
    QCOMPARE(receipt.references(), QStringLiteral("<first@example.com> <orig@example.com>"));
    QCOMPARE(receipt.replyTo(), QStringLiteral("replies@home.example"));
    QCOMPARE(receipt.header("User-Agent", false, true, true), userAgent());
    // A receipt whose text is plain ASCII has no Content-Type;
    // receiptKeepsCharactersOutsideLatin1() covers the opposite case.
    QCOMPARE(receipt.header("Content-Type", false, true, true), QString());

    // The body quotes six headers of the original and leaves out References and
    // Disposition-Notification-To. The subject is quoted as it came, still with "RE:".
    QCOMPARE(receipt.bodyBytes(),
             QByteArray("This is a read receipt generated automatically in response to the "
                        "following\nmessage that you sent me:\n\n"
                        "From: Bob Sender <bob@example.com>\n"
                        "To: Ann Me <me@home.example>\n"
                        "Cc: carol@example.com\n"
                        "Subject: RE: Lunch\n"
                        "Date: Tue, 2 Jan 2007 10:05:00 +0000\n"
                        "Message-ID: <orig@example.com>\n"));
}

void TestGeneratedMessages::receiptNeedsRequestAndIdentity_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("withIdentity");
    QTest::addColumn<bool>("expectReceipt");

    // An identity is available here, so the empty result comes from the missing request alone.
    QTest::newRow("no request") << QByteArray("From: a@b.example\nSubject: x\n\nbody\n") << true
                                << false;
    // The older request header counts as well, and its address becomes the recipient of the
    // receipt.
    QTest::newRow("Return-Receipt-To")
            << QByteArray("Return-Receipt-To: a@b.example\n\nbody\n") << true << true;
    // The reverse of the first row: a receipt is asked for, but there is nobody to send it as, so
    // the result is empty bytes.
    QTest::newRow("no identity at all")
            << QByteArray("Disposition-Notification-To: a@b.example\n\nbody\n") << false << false;
}

void TestGeneratedMessages::receiptNeedsRequestAndIdentity()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, withIdentity);
    QFETCH(bool, expectReceipt);
    if (!withIdentity) {
        // Changes one callback in a copy of the current set and installs the copy. The callback
        // itself is then unset, which the generator must handle without calling it.
        MessageLookups lookups = messageLookups();
        lookups.primaryIdentity = nullptr;
        setMessageLookups(lookups);
    }
    const QByteArray receipt = Message(message).readReceipt();
    QCOMPARE(!receipt.isEmpty(), expectReceipt);
    // None of the rows that expect a receipt has a From line, so this address can come from the
    // request header alone.
    if (expectReceipt)
        QCOMPARE(Message(receipt).to(), QStringLiteral("a@b.example"));
}

void TestGeneratedMessages::receiptOfMessageWithoutId()
{
    const QByteArray bytes = Message(QByteArray("From: a@b.example\n"
                                                "References: <r@b.example>\n"
                                                "Disposition-Notification-To: a@b.example\n\nx\n"))
                                     .readReceipt();
    // The newline in front ties the match to the start of a line. A message without an id gives no
    // In-Reply-To at all, not an empty one.
    QVERIFY(!bytes.contains("\nIn-Reply-To:"));
    // The blank after the old id is the separator for the id that would follow. With no id to add,
    // it stays at the end of the line.
    QVERIFY(bytes.contains("\nReferences: <r@b.example> \n"));
    const Message receipt(bytes);
    // A header that the original lacks is left out of the quoted list, while the ones it has are
    // still quoted.
    QVERIFY(!receipt.bodyBytes().contains("Message-ID:"));
    QVERIFY(receipt.bodyBytes().contains("From: a@b.example\n"));
}

void TestGeneratedMessages::receiptSubject_data()
{
    // The rows hold raw header lines rather than parsed subjects, so blanks at the end of a
    // subject can be compared too.
    QTest::addColumn<QByteArray>("subjectLine");
    QTest::addColumn<QByteArray>("expected");

    // This row and the next two give the same result: the reply prefix is recognised in either
    // case and with or without a blank after it, and blanks around the text are trimmed.
    QTest::newRow("RE: prefix") << QByteArray("Subject: RE: Lunch\n")
                                << QByteArray("Subject: Read receipt Re: Lunch\n");
    QTest::newRow("re: without blank")
            << QByteArray("Subject: re:Lunch\n") << QByteArray("Subject: Read receipt Re: Lunch\n");
    QTest::newRow("no prefix") << QByteArray("Subject:   Lunch  \n")
                               << QByteArray("Subject: Read receipt Re: Lunch\n");
    // No Subject line at all. The fixed beginning is still written, so the line ends in "Re: "
    // with its blank.
    QTest::newRow("empty") << QByteArray() << QByteArray("Subject: Read receipt Re: \n");
}

void TestGeneratedMessages::receiptSubject()
{
    QFETCH(QByteArray, subjectLine);
    QFETCH(QByteArray, expected);
    // The subject line brings its own newline, so the "\n" after it is the empty line that ends
    // the headers. With an empty subject line it directly follows the request header, and the
    // message is still well formed.
    const QByteArray bytes
            = Message("Disposition-Notification-To: a@b.example\n" + subjectLine + "\nx\n")
                      .readReceipt();
    // Newlines on both sides make this a match of the whole line, so extra text or blanks at
    // either end would fail.
    QVERIFY2(bytes.contains(QByteArray('\n' + expected)), bytes.constData());
}

void TestGeneratedMessages::receiptKeepsCharactersOutsideLatin1()
{
    // Cyrillic and a Greek letter in one name: Latin-1 can hold neither, so a conversion through
    // it would lose them.
    m_name = QStringLiteral("Зоя Ωmega");
    const QByteArray bytes = Message(QByteArray("Disposition-Notification-To: a@b.example\n"
                                                "Subject: =?utf-8?b?0J/RgNC40LLQtdGC?=\n"
                                                "\nx\n"))
                                     .readReceipt();
    const Message receipt(bytes);
    // Headers stay 7-bit; the text comes back whole.
    for (const char c : receipt.headerBytes())
        QVERIFY2(uchar(c) < 0x80, receipt.headerBytes().constData());
    QCOMPARE(receipt.subject(), QStringLiteral("Read receipt Re: Привет"));
    // The generator may put the display name in quotes, which is not what is tested here, so they
    // are removed before comparing.
    QCOMPARE(extractDisplayName(receipt.from()).remove(QLatin1Char('"')),
             QStringLiteral("Зоя Ωmega"));
    QCOMPARE(extractAddress(receipt.from()), QStringLiteral("me@home.example"));
    // The quoted subject makes the body non-ASCII, so the receipt has to declare its charset.
    QCOMPARE(receipt.header("Content-Type", false, true, true),
             QStringLiteral("text/plain; charset=utf-8"));
    // The body has the decoded subject as UTF-8 bytes, not the encoded word from the original
    // header.
    QVERIFY(receipt.bodyBytes().contains(QStringLiteral("Subject: Привет\n").toUtf8()));
}

void TestGeneratedMessages::receiptFromWithSpecialCharactersIsOneAddress()
{
    m_name = QStringLiteral("Me, Ann");
    const Message receipt(
            Message(QByteArray("Disposition-Notification-To: a@b.example\n\nx\n")).readReceipt());
    QCOMPARE(splitAddressList(receipt.from()).size(), 1);
    QCOMPARE(extractAddress(receipt.from()), QStringLiteral("me@home.example"));
}

void TestGeneratedMessages::receiptValuesCannotStartHeaderLines()
{
    // A setting with a line break in it. Copied unchanged, its second half would become a Bcc
    // header of the receipt.
    m_replyTo = QStringLiteral("r@home.example\nBcc: victim@example.com");
    const Message receipt(
            Message(QByteArray("Disposition-Notification-To: a@b.example\n\nx\n")).readReceipt());
    // Checked twice: through the parser, and below on the raw header lines, which does not depend
    // on how Message reads a Bcc.
    QCOMPARE(receipt.bcc(), QString());
    QVERIFY(!headerNames(receipt).contains(QLatin1String("Bcc")));
}

void TestGeneratedMessages::cancelParsesBack()
{
    // The Path and the message id must not be taken over as they are: the cancel gets its own Path
    // and its own id, and names the old id in other places.
    const QByteArray article = "Path: a!b\n"
                               "From: Ann Me <me@home.example>\n"
                               "Newsgroups: alt.test,alt.test.two\n"
                               "Subject: hello\n"
                               "Message-ID: <post@home.example>\n"
                               "\n"
                               "text\n";
    const QByteArray bytes = Message(article).cancelMessage();
    const Message cancel(bytes);

    QCOMPARE(headerNames(cancel),
             latin1List({"Path", "Date", "From", "Newsgroups", "Subject", "Message-ID", "Control",
                         "User-Agent", "Lines"}));
    QCOMPARE(cancel.header("Path", false, true, true), QStringLiteral("not-for-mail"));
    // A time of 0 is what an absent or unreadable date could give, so this shows that the Date
    // header parses.
    QVERIFY(cancel.sentTime() != 0);
    QCOMPARE(cancel.from(), QStringLiteral("Ann Me <me@home.example>"));
    QCOMPARE(cancel.newsgroups(), QStringLiteral("alt.test,alt.test.two"));
    // The id of the article to cancel appears in the subject, in Control and in the body, each
    // time in the form "cancel <id>"; the subject puts "cmsg " in front.
    QCOMPARE(cancel.subject(), QStringLiteral("cmsg cancel <post@home.example>"));
    QCOMPARE(cancel.header("Control", false, true, true),
             QStringLiteral("cancel <post@home.example>"));
    // Must match the body checked at the end, which is a single line.
    QCOMPARE(cancel.header("Lines", false, true, true), QStringLiteral("1"));
    QCOMPARE(cancel.header("User-Agent", false, true, true), userAgent());
    // The identity owning the address names the id's host.
    QCOMPARE(m_lookedUpAddress, QStringLiteral("me@home.example"));
    QVERIFY2(cancel.messageId().endsWith(QLatin1String("@ids.home.example>")),
             qPrintable(cancel.messageId()));
    // The cancel is an article in its own right, so it may not reuse the id it cancels.
    QVERIFY(cancel.messageId() != QLatin1String("<post@home.example>"));
    QCOMPARE(cancel.bodyBytes(), QByteArray("cancel <post@home.example>\n"));
}

void TestGeneratedMessages::cancelWithoutNewsgroups()
{
    const QByteArray bytes
            = Message(QByteArray("From: x@elsewhere.example\nMessage-ID: <p@e>\n\nt\n"))
                      .cancelMessage();
    // The header is written even when there is no group to name, unlike In-Reply-To in a receipt.
    QVERIFY(bytes.contains("\nNewsgroups: \n"));
    // The two newlines show that an empty line separates headers and body, and that the command is
    // the entire body.
    QVERIFY(bytes.endsWith("\n\ncancel <p@e>\n"));
    // No identity has the address: the id takes the address's domain.
    QVERIFY(Message(bytes).messageId().endsWith(QLatin1String("@elsewhere.example>")));
}

void TestGeneratedMessages::attribution_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("expected");

    // The time is given at offset +0000 and the test runs in UTC, so 09:05 is also the local time
    // in the expected texts.
    const QByteArray ann = "From: Ann Smith <ann@example.org>\n"
                           "Date: Tue, 2 Jan 2007 09:05:00 +0000\n"
                           "Message-ID: <m1@example.org>\n\nx\n";
    QTest::newRow("default") << QStringLiteral("%f wrote:") << ann
                             << QStringLiteral("Ann Smith <ann@example.org> wrote:");
    QTest::newRow("name, date, break") << QStringLiteral("%r said on %y:%n") << ann
                                       << QStringLiteral("Ann Smith said on 2 Jan 2007:\n");
    // The hour has no leading zero, "9:05" for 09:05, and %d is the date without its year.
    QTest::newRow("time, day, address, id")
            << QStringLiteral("%t %d %e %m") << ann
            << QStringLiteral("9:05 2 Jan ann@example.org <m1@example.org>");
    QTest::newRow("codes ignore case")
            << QStringLiteral("%D|%R|%Y") << ann << QStringLiteral("2 Jan|Ann Smith|2 Jan 2007");
    // Three edge cases of the percent sign: doubled it gives one, at the end of the pattern it
    // stands for itself, and before an unknown letter both characters disappear, so "a%qb" becomes
    // "ab".
    QTest::newRow("percent") << QStringLiteral("100%%") << ann << QStringLiteral("100%");
    QTest::newRow("trailing percent kept") << QStringLiteral("x%") << ann << QStringLiteral("x%");
    QTest::newRow("unknown code vanishes") << QStringLiteral("a%qb") << ann << QStringLiteral("ab");
    // The address has no display name, and an attribution without any name would be useless, so
    // the From text is used.
    QTest::newRow("name falls back to From")
            << QStringLiteral("%r") << QByteArray("From: ann@example.org\n\nx\n")
            << QStringLiteral("ann@example.org");
    // No readable date leaves the date codes empty: never "1 Jan 1970".
    QTest::newRow("no date")
            << QStringLiteral("On %y %t, %e wrote:") << QByteArray("From: a@b.example\n\nx\n")
            << QStringLiteral("On  , a@b.example wrote:");
    // 22:00 at offset -0500 is 03:00 UTC on the following day, hence 5 Feb. The timestamp is
    // negative, so a test for "no date" must not treat every value below zero as missing.
    QTest::newRow("date before 1970")
            << QStringLiteral("%y %t")
            << QByteArray("From: a@b.example\nDate: Sat, 4 Feb 1950 22:00:00 -0500\n\nx\n")
            << QStringLiteral("5 Feb 1950 3:00");
}

void TestGeneratedMessages::attribution()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);
    // Dates are shown in local time. The override has to exist before the text is made and stays
    // in force until the end of the function.
    TimeZoneOverride zone("UTC");
    setConfigString(Cfg::AttributionText, pattern);
    QCOMPARE(Message(message).attributionText(false), expected);
}

void TestGeneratedMessages::personalAttribution()
{
    const Message message(QByteArray("From: Ann <a@b.example>\n\nx\n"));
    // No pattern has been set yet, so this is the default personal text; the argument chooses
    // between the two patterns.
    QCOMPARE(message.attributionText(true), QStringLiteral("You wrote:"));
    setConfigString(Cfg::AttributionTextPersonal, QStringLiteral("%r, you wrote:"));
    // The same Message gives the new text, so the pattern is read at each call and not kept from
    // construction.
    QCOMPARE(message.attributionText(true), QStringLiteral("Ann, you wrote:"));
    // Setting the personal pattern leaves the general one at its default.
    QCOMPARE(message.attributionText(false), QStringLiteral("Ann <a@b.example> wrote:"));
}

QUILLOMAR_TEST_MAIN(TestGeneratedMessages)
#include "tst_GeneratedMessages.moc"
