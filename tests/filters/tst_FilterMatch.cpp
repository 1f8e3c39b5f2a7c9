/*
 * Checks when a filter may run and which messages its clauses accept, using a fresh message store
 * and messages built from literal bytes. Most tests are tables: a _data slot lists the rows, and
 * the slot of the same name turns a row into a filter through filterOf() and compares the answer
 * of matchClauses(). Where the filter code takes a shortcut, the expected answer comes from a
 * plainer reference worked out in the test: memmem, QRegularExpression, Message::header(), or a
 * message whose structure was built first. initTestCase() sets the folder and article that the
 * later slots share, so it has to succeed before them.
 */
#include "app/Config.h"
#include "app/LogFile.h"
#include "app/Warnings.h"
#include "filters/Filter.h"
#include "filters/FilterBytes.h"
#include "filters/FilterExpression.h"
#include "filters/FilterMessageTexts.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

// Whether a filter may run now (its schedule) and whether a message
// satisfies its clauses, on the full path (message bytes) and on the
// summary path (the stored summary), which must agree where both answer.

namespace {
// A small repeatable generator for the tables of generated cases.
class CaseGenerator
{
public:
    // The seed fixes the whole sequence, so a round that fails comes up again unchanged on the
    // next run.
    explicit CaseGenerator(quint32 seed) : m_state(seed) { }
    quint32 operator()()
    {
        // The arithmetic is on an unsigned 32-bit value, so overflow wraps modulo 2^32, which the
        // language defines. A signed state would make the overflow undefined.
        m_state = m_state * 1103515245u + 12345u;
        // Returns bits 16 to 30, a number from 0 to 32767. The low bits of such a generator repeat
        // quickly (the lowest just alternates), and callers take small remainders like next() % 4,
        // which would then follow a pattern.
        return (m_state >> 16) & 0x7fff;
    }

private:
    quint32 m_state;
};


// Many rows below depend on these exact values: Lines is 1200 for the number operators, the date
// is the Unix time 1717488000, and the body becomes "Hello World buy now" once its white space is
// simplified. Changing a header here means checking those rows again.
const QByteArray sampleText = "From: Ann <ann@example.org>\nTo: bob@example.org\n"
                              "Subject: Clearance sale\nDate: Tue, 4 Jun 2024 08:00:00 +0000\n"
                              "Message-ID: <m1@example.org>\nReferences: <r0@example.org>\n"
                              "Lines: 1200\n\nHello   World\n  buy now\n";

// No time zone is given, so the result is local time and the rows state wall-clock hours, whatever
// zone the machine is in.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Gives the filter clauses and a schedule and leaves the rest empty or 0, including the flags
// argument through which loggedClauses() turns logging on. The caller owns the result; in a
// chained call such as filterOf(...)->matchClauses(...) it lives until the end of the full
// expression.
std::unique_ptr<Filter> filterOf(const QList<FilterClause> &clauses,
                                 const QString &schedule = QString())
{
    auto *f = new Filter(-1, QString(), 0, 0, 0, 0, 0, 0, clauses, {}, {}, 0, schedule);
    return std::unique_ptr<Filter>(f);
}

} // namespace

class tst_FilterMatch : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // Also handed to messages that are built from bytes and never stored; those pass article
    // number 0.
    Group *m_folder = nullptr;
    int m_article = 0;

    // Reads the article from the store anew on each call, so nothing an earlier row made the
    // message work out can influence the next one. The read mark is set by hand because the flags
    // row "Rf" expects a read message.
    Message storedMessage()
    {
        Message message(m_folder->messageData(m_article, true), m_folder, m_article);
        message.setRead(true);
        return message;
    }

private slots:
    // Configuration comes first, then the store, then the group and its article, as each step uses
    // the one before. When a check fails here, Qt Test runs none of the test slots, so they may
    // rely on both members being set.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        setFilterServices(FilterServices());
        m_folder = new Group(QStringLiteral("Folder"), Group::FolderType, nullptr);
        // Stored as read, the same state storedMessage() gives its copy, so that the stored
        // summary and the full message describe one state.
        m_article = m_folder->storeRawMessage(sampleText, false, nullptr, 0, 0, {.read = true});
        QVERIFY(m_article > 0);
    }

    void schedule_data()
    {
        // A schedule is a run of parts: D> and D< with day, month and year, T> and T< with hour
        // and minute, and W with seven digits from Monday to Sunday. Capital D and T ask for a
        // moment within the bounds, small d and t for one outside them.
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("allowed");
        // Both bounds are part of the range: 31 March at 23:59 is still allowed, and the next
        // minute, 1 April at 00:00, is not.
        const QString march = QStringLiteral("D>01032012D<31032012");
        QTest::newRow("March, last day") << march << at(2012, 3, 31, 23, 59) << true;
        QTest::newRow("March, 1 April") << march << at(2012, 4, 1, 0, 0) << false;
        // With small letters the range is turned round, so 15 March is refused while 29 February
        // and 1 April, the days next to it, are allowed.
        const QString outside = QStringLiteral("d>01032012d<31032012");
        QTest::newRow("outside March, 15 March") << outside << at(2012, 3, 15, 12, 0) << false;
        QTest::newRow("outside March, 1 April") << outside << at(2012, 4, 1, 12, 0) << true;
        QTest::newRow("outside March, 29 February") << outside << at(2012, 2, 29, 12, 0) << true;
        // The first day, 31, is larger than the last day, 01. A comparison of the digits from left
        // to right, or of day and month separately, would find this range empty; it has to compare
        // whole dates and allow exactly 31 January and 1 February.
        const QString monthEnd = QStringLiteral("D>31012024D<01022024");
        QTest::newRow("month end, 31 January") << monthEnd << at(2024, 1, 31, 8, 0) << true;
        QTest::newRow("month end, 1 February") << monthEnd << at(2024, 2, 1, 23, 0) << true;
        QTest::newRow("month end, 2 February") << monthEnd << at(2024, 2, 2, 0, 0) << false;
        QTest::newRow("month end, 30 January") << monthEnd << at(2024, 1, 30, 23, 59) << false;
        // The same trap across a year: day and month both fall from 31 and 12 to 01 and 01, and
        // just the year rises.
        const QString yearEnd = QStringLiteral("D>31122023D<01012024");
        QTest::newRow("year end, 31 December") << yearEnd << at(2023, 12, 31, 12, 0) << true;
        QTest::newRow("year end, 1 January") << yearEnd << at(2024, 1, 1, 12, 0) << true;
        QTest::newRow("year end, 2 January") << yearEnd << at(2024, 1, 2, 0, 0) << false;
        QTest::newRow("year end, 30 December") << yearEnd << at(2023, 12, 30, 12, 0) << false;
        // Seconds count at the edges: 16:59:59 is inside and 17:00:01 outside, although both lie
        // within a minute of the bound.
        const QString office = QStringLiteral("T>0900T<1700");
        QTest::newRow("office, 09:00:00") << office << at(2024, 6, 17, 9, 0, 0) << true;
        QTest::newRow("office, 16:59:59") << office << at(2024, 6, 17, 16, 59, 59) << true;
        QTest::newRow("office, 17:00:01") << office << at(2024, 6, 17, 17, 0, 1) << false;
        QTest::newRow("office, 08:59:59") << office << at(2024, 6, 17, 8, 59, 59) << false;
        // All parts have to hold together. Monday at 18:00 is outside the hours as asked but fails
        // the weekday digits, and Saturday noon passes the weekday but lies within the hours.
        const QString evenings = QStringLiteral("t>0900t<1700W0000011");
        QTest::newRow("weekend evenings, Saturday noon") << evenings << at(2024, 6, 15, 12, 0) << false;
        QTest::newRow("weekend evenings, Saturday 18:00") << evenings << at(2024, 6, 15, 18, 0) << true;
        QTest::newRow("weekend evenings, Monday 18:00") << evenings << at(2024, 6, 17, 18, 0) << false;
        QTest::newRow("working days, Saturday") << "W1111100" << at(2024, 6, 15, 12, 0) << false;
        QTest::newRow("working days, Sunday") << "W1111100" << at(2024, 6, 16, 12, 0) << false;
        QTest::newRow("working days, Friday") << "W1111100" << at(2024, 6, 14, 12, 0) << true;
        // Both bounds must hold on the same day: 23:00 is after 22:00 but not before 06:00, and
        // 03:00 is before 06:00 but not after 22:00. A window whose start is later than its end
        // therefore allows neither.
        QTest::newRow("night window never wraps, 23:00") << "T>2200T<0600" << at(2024, 6, 14, 23, 0) << false;
        QTest::newRow("night window never wraps, 03:00") << "T>2200T<0600" << at(2024, 6, 14, 3, 0) << false;
        QTest::newRow("full example inside")
                << "D>01012012D<31122012T>0830T<1700W1111100" << at(2012, 5, 2, 10, 0) << true;
        QTest::newRow("full example on a Sunday")
                << "D>01012012D<31122012T>0830T<1700W1111100" << at(2012, 5, 6, 10, 0) << false;
        QTest::newRow("wrong digit count restricts nothing") << "D>1032012" << at(2030, 1, 1, 0, 0) << true;
        QTest::newRow("empty") << "" << at(2030, 1, 1, 0, 0) << true;
    }

    void schedule()
    {
        QFETCH(QString, schedule);
        QFETCH(QDateTime, now);
        QFETCH(bool, allowed);
        // The moment is passed in, so the result does not depend on the clock of the machine.
        QCOMPARE(filterOf({}, schedule)->scheduleAllowsAt(now), allowed);
    }

    void operators_data()
    {
        QTest::addColumn<QString>("field");
        // The operators are plain numbers: 1 contains, 2 does not contain, 3 equal, 4 not equal, 5
        // less, 6 less or equal, 7 greater, 8 greater or equal, 9 expression found, 10 expression
        // not found. Any table below that has an op column uses these.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("text contains ignores case") << "Subject" << 1 << "SALE" << true;
        QTest::newRow("text does not contain") << "Subject" << 2 << "sale" << false;
        QTest::newRow("text equal after lower-casing") << "Subject" << 3 << "clearance SALE" << true;
        QTest::newRow("text not equal") << "Subject" << 4 << "x" << true;
        QTest::newRow("regular expression keeps case") << "Subject" << 9 << "SALE" << false;
        QTest::newRow("regular expression found") << "Subject" << 9 << "sale$" << true;
        // The blank at the end matters: the first e, in "Cle", is followed by a letter, so the
        // lazy part has to grow until it reaches "Clearance ".
        QTest::newRow("lazy quantifier") << "Subject" << 9 << "^C.*?e " << true;
        QTest::newRow("regular expression not found") << "Subject" << 10 << "^Re:" << true;
        QTest::newRow("invalid expression finds nothing") << "Subject" << 9 << "(" << false;
        // Operator 10 is the plain negation of 9. An expression that does not compile finds
        // nothing, so "not found" holds for every message.
        QTest::newRow("invalid expression, not found holds") << "Subject" << 10 << "(" << true;
        // The header is 1200, so the four number rows sit on or near the bound: 1200 > 1000 and
        // 1200 <= 1200 hold, 1200 < 1200 and 1200 >= 1201 do not.
        QTest::newRow("number greater") << "Lines" << 7 << "1000" << true;
        QTest::newRow("number less or equal") << "Lines" << 6 << "1200" << true;
        QTest::newRow("number less") << "Lines" << 5 << "1200" << false;
        QTest::newRow("number greater or equal") << "Lines" << 8 << "1201" << false;
        // An absent header is not an automatic failure for the number operators: it counts as 0,
        // and 0 > 1000 is false here. With "less than" the same clause would hold.
        QTest::newRow("missing header counts 0") << "X-Lines" << 7 << "1000" << false;
        QTest::newRow("unknown operator") << "Subject" << 11 << "x" << false;
        // The stored body has three blanks and an indented second line. After simplifying it reads
        // "Hello World buy now", so a value may span a line end.
        QTest::newRow("body white space simplified") << "Body" << 1 << "world buy" << true;
        QTest::newRow("body contains ignores case") << "Body" << 1 << "HELLO WORLD" << true;
        QTest::newRow("body does not contain, any case") << "Body" << 2 << "BUY NOW" << false;
        QTest::newRow("header block ignores case") << "Header" << 1 << "SUBJECT: CLEARANCE" << true;
        QTest::newRow("header block") << "Header" << 1 << "message-id: <m1" << true;
        QTest::newRow("date after a text date") << "Date" << 8 << "1 Jan 2012" << true;
        QTest::newRow("date before a text date") << "Date" << 5 << "1 Jan 2012" << false;
        // The value is a time in seconds here and not a text date; any message sent since 1970 is
        // at or after 0.
        QTest::newRow("date 0 lets every message pass") << "Date" << 8 << "0" << true;
        // A capital letter asks for a flag to be set and the small one for it to be unset: the
        // message is read (R) and not flagged (f). "Rr" asks for both states at once and so can
        // never hold.
        QTest::newRow("flags read unflagged") << "X-Tovrel-Flags" << 3 << "Rf" << true;
        QTest::newRow("flags contradictory") << "X-Tovrel-Flags" << 1 << "Rr" << false;
        QTest::newRow("flags replied required") << "X-Tovrel-Flags" << 1 << "A" << false;
        // A message without an account or identity has the number 0, which makes "equals 0" the
        // way to ask for none. Ordering operators have no meaning for these fields and answer
        // false.
        QTest::newRow("account none equals none") << "Account" << 3 << "0" << true;
        QTest::newRow("account, other operators false") << "Account" << 5 << "0" << false;
        QTest::newRow("identity none") << "Identity" << 4 << "0" << false;
        // No group has this id. Membership is then false and its negation true, so a filter that
        // outlives its group keeps giving definite answers.
        QTest::newRow("deleted group never matches") << "Group" << 1 << "999999" << false;
        QTest::newRow("deleted group, not member") << "Group" << 4 << "999999" << true;
    }

    void operators()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(bool, expected);
        // A null summary selects the full path, which reads the message itself.
        Message message = storedMessage();
        QCOMPARE(filterOf({FilterClause{1, field, op, value}})->matchClauses(message, nullptr),
                 expected);
    }

    // Long texts are searched case-folded; outside ASCII too.
    void nonAsciiBodyContainsIgnoresCase()
    {
        // The literal is cut after \x9f because a hexadecimal escape takes in every hexadecimal
        // digit that follows, and the next letter of the word is an e. The same cut appears in the
        // other tables.
        const int article = m_folder->storeRawMessage(
                "From: ann@example.org\nSubject: greetings\nMIME-Version: 1.0\n"
                "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
                "Gr\xc3\xbc\xc3\x9f"
                "e aus M\xc3\xbcnchen\n",
                false, nullptr, 0, 0, {.read = true});
        QVERIFY(article > 0);
        Message message(m_folder->messageData(article, true), m_folder, article);
        // All three questions go to the same message, so the later ones also run on texts it may
        // already have prepared.
        const auto bodyHas = [&message](const QString &value) {
            return filterOf({FilterClause{1, QStringLiteral("Body"), 1, value}})
                    ->matchClauses(message, nullptr);
        };
        QVERIFY(bodyHas(QStringLiteral("AUS M\u00DCNCHEN")));
        QVERIFY(bodyHas(QStringLiteral("gr\u00FC\u00DF")));
        // Folding evens out case and nothing else: u and the letter with the umlaut stay different
        // letters.
        QVERIFY(!bodyHas(QStringLiteral("munchen")));
    }

    // Texts where a quicker comparison could drift from the plain one:
    // folded header lines, quotes and backslashes, letters outside ASCII
    // that fold to ASCII ones, white space outside ASCII, the parts of a
    // multipart message.
    void clausesOverTrickyTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        // As a named field, the subject is unfolded to "quarterly report due". The field "Header"
        // searches the header block as it was written, so there the line break and tab are still
        // in place.
        const QByteArray folded = "From: ann@example.org\nSubject: quarterly\n\treport due\n"
                                  "X-Quoted: \"a \\\"b\\\" c\" d\\e\nX-Path: c:\\dir\\file\n\n"
                                  "Body\n";
        QTest::newRow("value across a header fold") << folded << "Subject" << 1 << "QUARTERLY REPORT" << true;
        QTest::newRow("fold is one blank") << folded << "Subject" << 3 << "quarterly report due" << true;
        QTest::newRow("header text keeps the fold") << folded << "Header" << 1 << "quarterly report" << false;
        QTest::newRow("header text across the fold") << folded << "Header" << 1 << "QUARTERLY\n\tREPORT" << true;
        // Within quotes, a backslash before a quote is dropped while the outer quotes stay; the
        // backslash in d\e stands outside quotes and is kept. The raw bytes therefore differ from
        // the text the clause compares.
        QTest::newRow("escaped quotes unescaped") << folded << "X-Quoted" << 3 << "\"a \"b\" c\" d\\e" << true;
        QTest::newRow("backslash outside quotes kept") << folded << "X-Path" << 1 << "C:\\DIR\\" << true;
        QTest::newRow("missing header contains nothing") << folded << "X-None" << 1 << "a" << false;
        // An absent header reads as the empty text. That contains the empty value, though it
        // contains no letter, as the row before shows.
        QTest::newRow("missing header contains the empty value") << folded << "X-None" << 1 << "" << true;

        // The subject holds the Kelvin sign U+212A and a sharp s. The body has the Kelvin sign, a
        // long s U+017F and two no-break spaces, and after simplifying and folding reads "kelvin
        // scase ends".
        const QByteArray nonAscii = "From: ann@example.org\n"
                                    "Subject: =?utf-8?q?=E2=84=AAelvin_and_Gro=C3=9F?=\n"
                                    "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                                    "Content-Transfer-Encoding: 8bit\n\n"
                                    "\xe2\x84\xaa" "elvin  sca\xc5\xbf" "e\xc2\xa0\xc2\xa0" "ends\n";
        // The value is plain ASCII, yet the letter it must meet is three bytes of UTF-8. A
        // shortcut that compares ASCII values with raw bytes would miss it.
        QTest::newRow("Kelvin sign folds to k in a header") << nonAscii << "Subject" << 1 << "KELVIN" << true;
        // The folding works letter by letter, so a sharp s does not become "ss".
        QTest::newRow("sharp s is no ASCII text") << nonAscii << "Subject" << 1 << "GROSS" << false;
        QTest::newRow("non-ASCII value in a header") << nonAscii << "Subject" << 1 << "GRO\u00DF" << true;
        QTest::newRow("Kelvin sign folds to k in the body") << nonAscii << "Body" << 1 << "kelvin sca" << true;
        QTest::newRow("long s folds to s in the body") << nonAscii << "Body" << 1 << "SCASE" << true;
        QTest::newRow("no-break spaces simplified") << nonAscii << "Body" << 1 << "scase ends" << true;
        QTest::newRow("body equal, simplified") << nonAscii << "Body" << 3 << "\u212Aelvin sca\u017Fe ends" << true;

        // The header text takes in the headers of the parts, while a named field looks at the
        // headers of the message alone. That is why "inner" is found through "Header" and not
        // through X-Part-Note.
        const QByteArray multipart = "From: ann@example.org\nSubject: parts\nMIME-Version: 1.0\n"
                                     "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
                                     "--b1\nContent-Type: text/plain\n\nFirst\tPART text\n"
                                     "--b1\nContent-Type: text/plain\nX-Part-Note: inner\n\n"
                                     "second  part\n--b1--\n";
        QTest::newRow("part header in the header text") << multipart << "Header" << 1 << "x-part-note: INNER" << true;
        QTest::newRow("part header is no message header") << multipart << "X-Part-Note" << 1 << "inner" << false;
        QTest::newRow("text of both parts") << multipart << "Body" << 1 << "part text second part" << true;
        QTest::newRow("body excludes the headers") << multipart << "Body" << 1 << "boundary" << false;
        // Case is kept for expressions: "PART" matches as written. The white space is already
        // simplified, so \s+ meets a single blank between the two parts.
        QTest::newRow("body expression keeps case") << multipart << "Body" << 9 << "PART text\\s+second" << true;

        // A header named twice counts with its first line; lines of the body
        // that look like headers are no headers; the date may be folded,
        // oddly spaced or unreadable.
        const QByteArray repeated = "Received: from a.example by b.example; Tue, 2 Jan 2007 10:00:00 +0000\n"
                                    "Received: from c.example by d.example; Mon, 1 Jan 2007 09:00:00 +0000\n"
                                    "From: ann@example.org\nX-Note: first\nx-note: second\n"
                                    "Date: Tue,  2 Jan\n 2007 10:00:00 +0000\n\n"
                                    "X-Inner: in the body\nDate: Wed, 3 Jan 2007 10:00:00 +0000\n";
        QTest::newRow("first of repeated headers") << repeated << "Received" << 9 << "a\\.example" << true;
        QTest::newRow("second of repeated headers unseen") << repeated << "Received" << 9 << "c\\.example" << false;
        // Header names are compared without regard to case, so "x-note" repeats "X-Note" and its
        // value stays hidden.
        QTest::newRow("repeated name in other case") << repeated << "X-Note" << 3 << "FIRST" << true;
        QTest::newRow("later line of a repeated name unseen") << repeated << "x-note" << 1 << "second" << false;
        QTest::newRow("header-like body line is no header") << repeated << "X-Inner" << 1 << "body" << false;
        // Operators 8 and 7 with the same moment pin the date down from both sides: at or after
        // 10:00 but not after it means exactly 10:00.
        QTest::newRow("folded date is the sending time") << repeated << "Date" << 8 << "Tue, 2 Jan 2007 10:00:00 +0000" << true;
        QTest::newRow("folded date, not later") << repeated << "Date" << 7 << "Tue, 2 Jan 2007 10:00:00 +0000" << false;
        // The body line names 3 January at 10:00, which would satisfy "at or after 3 January
        // 00:00". The false answer shows that the header's 2 January was used.
        QTest::newRow("date of a body line unseen") << repeated << "Date" << 8 << "Wed, 3 Jan 2007 00:00:00 +0000" << false;

        // Bodies whose text is not their bytes: an encoded block is left
        // out, a transfer encoding decoded, a part in another charset read
        // in it, capitals folded, white space of several parts collapsed.
        const QByteArray uuencoded = "From: ann@example.org\nSubject: file\n\nSee the file\n"
                                     "begin 644 note.txt\nM5&AE(&AI9&1E;B!T97AT\n`\nend\nAfter it\n";
        QTest::newRow("uuencoded block left out") << uuencoded << "Body" << 1 << "see the file after it" << true;
        QTest::newRow("uuencoded lines unseen") << uuencoded << "Body" << 1 << "M5&AE" << false;
        // The "=" at the line end joins "Soft" and "ly", and =41 is the letter A, which gives
        // "Softly broken And coded". A search of the raw bytes would miss this and would find
        // "=41" instead.
        const QByteArray quoted = "From: ann@example.org\nMIME-Version: 1.0\n"
                                  "Content-Type: text/plain; charset=us-ascii\n"
                                  "Content-Transfer-Encoding: quoted-printable\n\n"
                                  "Soft=\nly broken =41nd coded\n";
        QTest::newRow("quoted-printable decoded") << quoted << "Body" << 1 << "SOFTLY BROKEN AND" << true;
        QTest::newRow("quoted-printable codes unseen") << quoted << "Body" << 1 << "=41" << false;
        // Byte A4 is the euro sign in ISO 8859-15 but a different currency sign in ISO 8859-1, so
        // the answer depends on the charset named in the header.
        const QByteArray latin = "From: ann@example.org\nMIME-Version: 1.0\n"
                                 "Content-Type: text/plain; charset=iso-8859-15\n\n"
                                 "Price: 5 \xa4 ONLY\n";
        QTest::newRow("other charset read in it") << latin << "Body" << 1 << "5 \u20ac only" << true;
        // All bytes are below 0x80, yet +AKM- stands for the pound sign in UTF-7. Looking at the
        // bytes is not enough to take a body for plain ASCII; the charset has to be looked at too.
        const QByteArray sevenBit = "From: ann@example.org\nMIME-Version: 1.0\n"
                                    "Content-Type: text/plain; charset=utf-7\n\nA +AKM- sign\n";
        QTest::newRow("ASCII bytes in a charset of its own") << sevenBit << "Body" << 1 << "a \u00a3 sign" << true;
        QTest::newRow("charset's codes unseen") << sevenBit << "Body" << 1 << "+akm-" << false;
        // The first part ends and the last one begins with white space, and a data part lies
        // between them. The data part adds nothing, and all the white space between the words
        // shrinks to one blank.
        const QByteArray partsWithSpace = "From: ann@example.org\nMIME-Version: 1.0\n"
                                          "Content-Type: multipart/mixed; boundary=\"b2\"\n\n"
                                          "--b2\nContent-Type: text/plain\n\n  Ends  \n\n"
                                          "--b2\nContent-Type: application/octet-stream\n\nDATA BYTES\n"
                                          "--b2\nContent-Type: text/plain\n\n\tStarts\n--b2--\n";
        QTest::newRow("parts joined by one blank") << partsWithSpace << "Body" << 1 << "ENDS STARTS" << true;
        QTest::newRow("data part is no text") << partsWithSpace << "Body" << 1 << "data bytes" << false;
        QTest::newRow("joined parts equal, simplified") << partsWithSpace << "Body" << 3 << "Ends Starts" << true;
        // The body becomes "the kelvin scale". The rows below then ask with values that do not
        // have this simplified form, because the value itself is folded but not simplified.
        const QByteArray plain = "From: ann@example.org\nSubject: s\n\nThe  Kelvin\tscale\n";
        // The value is not ASCII, but its Kelvin sign folds to k. Whether the byte search applies
        // must be decided after folding, or this match would be lost.
        QTest::newRow("value folding to ASCII in an ASCII body") << plain << "Body" << 1 << "\u212Aelvin SCALE" << true;
        QTest::newRow("value outside ASCII in an ASCII body") << plain << "Body" << 1 << "k\u00E9lvin" << false;
        QTest::newRow("value with two blanks in an ASCII body") << plain << "Body" << 1 << "the  kelvin" << false;
        QTest::newRow("value with a tab in an ASCII body") << plain << "Body" << 1 << "kelvin\tscale" << false;
        // The line break after "scale" is stripped at the end of the text, so no blank is left to
        // match. Between words it remains as one blank, and " kelvin" is found.
        QTest::newRow("value ending in a blank at the end") << plain << "Body" << 1 << "scale " << false;
        QTest::newRow("value starting with a blank") << plain << "Body" << 1 << " kelvin" << true;
        QTest::newRow("empty value in an ASCII body") << plain << "Body" << 1 << "" << true;
        QTest::newRow("not contained in an ASCII body") << plain << "Body" << 2 << "kelvin scale" << false;

        const QByteArray badDate = "From: ann@example.org\nDate: someday soon\nSubject: s\n\nText\n";
        // With the date counted as 0, "less than 1" holds and "1 or more" does not. A filter for
        // old messages therefore accepts messages whose date cannot be read.
        QTest::newRow("unreadable date is time zero") << badDate << "Date" << 5 << "1" << true;
        QTest::newRow("unreadable date is no later time") << badDate << "Date" << 8 << "1" << false;
        const QByteArray zoneComment = "From: ann@example.org\nDate: Tue, 2 Jan 2007 10:00:00 -0500 (EST)\n\nText\n";
        // 10:00 at -0500 is 15:00 UTC. The offset decides and the comment in parentheses is passed
        // over; the next row shows that the time is not a second later.
        QTest::newRow("date with a zone comment") << zoneComment << "Date" << 8 << "Tue, 2 Jan 2007 15:00:00 +0000" << true;
        QTest::newRow("date with a zone comment, exact") << zoneComment << "Date" << 7 << "Tue, 2 Jan 2007 15:00:00 +0000" << false;
        const QByteArray resent = "From: ann@example.org\nResent-Date: Tue, 2 Jan 2007 10:00:00 +0000\n\nText\n";
        QTest::newRow("resent date without a date") << resent << "Date" << 8 << "Tue, 2 Jan 2007 10:00:00 +0000" << true;
        QTest::newRow("resent date without a date, exact") << resent << "Date" << 7 << "Tue, 2 Jan 2007 10:00:00 +0000" << false;
        const QByteArray emptyDate = "From: ann@example.org\nDate:  \nResent-Date: Tue, 2 Jan 2007 10:00:00 +0000\n\nText\n";
        // A Date header with nothing but blanks counts like an absent one, and Resent-Date takes
        // its place.
        QTest::newRow("resent date after an empty date") << emptyDate << "Date" << 8 << "Tue, 2 Jan 2007 10:00:00 +0000" << true;
        const QByteArray encodedDate = "From: ann@example.org\nDate: =?us-ascii?q?Tue=2C_2_Jan_2007_10:00:00_+0000?=\n\nText\n";
        // The header is one encoded word: =2C is the comma and each underscore a blank. It must be
        // decoded before it is read as a date.
        QTest::newRow("encoded date") << encodedDate << "Date" << 8 << "Tue, 2 Jan 2007 10:00:00 +0000" << true;
    }

    void clausesOverTrickyTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(bool, expected);
        // Built straight from the bytes, so nothing about this message is in the store; the folder
        // just gives it a group.
        Message message(text, m_folder, 0);
        QCOMPARE(filterOf({FilterClause{1, field, op, value}})->matchClauses(message, nullptr),
                 expected);
    }

    // The byte search behind the body's "contains": memmem's answer for
    // needles found near the ends, at every place within a block of
    // sixteen, missing by their first or last byte, longer than the text.
    void byteSearchFindsAsMemmem()
    {
        // The fixed seed makes all 20000 rounds the same in every run.
        CaseGenerator next(777u);
        for (int round = 0; round < 20000; ++round) {
            QByteArray text;
            const int length = int(next() % 130);
            // Nine places are drawn from a literal of eight characters: the ninth is its closing
            // NUL. NUL therefore turns up twice as often as byte FF, and the few letters make near
            // misses frequent.
            for (int k = 0; k < length; ++k)
                text += char("abab c\0\xff"[next() % 9]);
            QByteArray needle;
            // Kind 0 copies the needle out of the text, kind 1 copies it and then changes a byte,
            // and kinds 2 and 3 make it up. An empty text has nothing to copy and takes the last
            // way too, which also keeps the remainder by length away from 0.
            const quint32 kind = next() % 4;
            if (kind < 2 && length > 0) {
                const int from = int(next() % length);
                // mid() cuts at the end of the text, so a start near the end gives shorter needles
                // that touch the last byte, and a drawn length of 0 gives an empty one.
                needle = text.mid(from, int(next() % 20));
                // The new letter may equal the old one, or the changed needle may occur elsewhere.
                // The expected answer is therefore asked of memmem and not concluded from the
                // kind.
                if (kind == 1 && !needle.isEmpty())
                    needle[next() % needle.size()] = char("abc"[next() % 3]);
            } else {
                const int size = int(next() % 6);
                for (int k = 0; k < size; ++k)
                    needle += char("ab c"[next() % 4]);
            }
            // An empty needle is found in any text, the empty one included, and this is settled
            // without memmem.
            const bool expected = needle.isEmpty()
                    || memmem(text.constData(), size_t(text.size()), needle.constData(),
                              size_t(needle.size()))
                            != nullptr;
            // The bytes are shown as hexadecimal digits because NUL and FF would not survive as
            // printed text.
            QVERIFY2(bytesContain(text, needle) == expected,
                     qPrintable(QString::fromLatin1(text.toHex() + " / " + needle.toHex())));
        }
        QVERIFY(bytesContain("", ""));
        QVERIFY(!bytesContain("", "a"));
        // The match ends with the last of 46 bytes, so a search that works in blocks must still
        // look at the remainder.
        QVERIFY(bytesContain(QByteArray(QByteArray(40, 'x') + "begin "), "begin "));
        // The text is one byte shorter and lacks the closing blank. Finding it would mean the
        // search had read beyond the end.
        QVERIFY(!bytesContain(QByteArray(QByteArray(40, 'x') + "begin"), "begin "));
    }

    // Header clauses compare the bytes of a plain one-line value without
    // making its text; every answer must be the text's, whether the message
    // was read before or not, for values the bytes do not stand for too.
    void headerBytesAnswerAsTheText_data()
    {
        // There is no column for the expected answer: the test works it out from
        // Message::header(), so a row just needs a header line and a value worth asking for.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("X-Test: Team Report 7") << "report";
        QTest::newRow("plain, case differs") << QByteArray("X-Test: team REPORT") << "Team report";
        QTest::newRow("blanks around") << QByteArray("X-Test:  \t padded value \t ") << "padded value";
        // The raw line does have a blank before "padded". Whether the clause may see it depends on
        // what header() keeps, and the bytes have to follow that.
        QTest::newRow("blanks around, kept inside") << QByteArray("X-Test:  padded value ") << " padded";
        QTest::newRow("tab inside") << QByteArray("X-Test: a\tb") << "a\tB";
        QTest::newRow("folded") << QByteArray("X-Test: first\n second") << "first second";
        QTest::newRow("folded, no blank") << QByteArray("X-Test: first\n\tsecond") << "FIRST";
        QTest::newRow("repeated") << QByteArray("X-Test: one\nx-test: two") << "two";
        QTest::newRow("repeated, first") << QByteArray("X-Test: one\nx-test: two") << "ONE";
        QTest::newRow("encoded word") << QByteArray("X-Test: =?utf-8?q?caf=C3=A9_Report?=") << "caf\u00e9 report";
        // Here the value stands in the bytes but not in the decoded text, the reverse of the row
        // before. A byte comparison would answer yes where the text says no.
        QTest::newRow("encoded word, raw form") << QByteArray("X-Test: =?utf-8?q?caf=C3=A9?=") << "=?utf-8";
        QTest::newRow("equals without a word") << QByteArray("X-Test: a=b c=") << "A=B";
        QTest::newRow("8-bit bytes") << QByteArray("X-Test: Caf\xe9 au lait") << "caf\u00e9";
        QTest::newRow("8-bit bytes, ASCII value") << QByteArray("X-Test: Caf\xe9 au lait") << "AU LAIT";
        QTest::newRow("UTF-8 bytes") << QByteArray("X-Test: Gr\xc3\xbc\xc3\x9f") << "gr";
        QTest::newRow("quotes") << QByteArray("X-Test: \"Ann \\\"A\\\" B\" <ann@x>") << "ann \"a\" b";
        QTest::newRow("quotes, raw form") << QByteArray("X-Test: \"Ann \\\"A\\\" B\" <ann@x>") << "\\\"";
        QTest::newRow("backslash outside quotes") << QByteArray("X-Test: c:\\dir") << "C:\\DIR";
        QTest::newRow("comment") << QByteArray("X-Test: ann@x (Ann) more") << "(ann)";
        QTest::newRow("comment, unclosed") << QByteArray("X-Test: ann@x (Ann") << "x (ANN";
        QTest::newRow("closing parenthesis only") << QByteArray("X-Test: a) b") << "A) B";
        // Empty and absent headers are asked for both the empty value and a real one, since
        // "contains" and "equals" part company there from their negations.
        QTest::newRow("empty value") << QByteArray("X-Test:") << "";
        QTest::newRow("blank value") << QByteArray("X-Test:   ") << "";
        QTest::newRow("empty value, something asked") << QByteArray("X-Test:") << "a";
        QTest::newRow("absent") << QByteArray("X-Other: report") << "report";
        QTest::newRow("absent, empty asked") << QByteArray("X-Other: report") << "";
        QTest::newRow("name with blanks before the colon") << QByteArray("X-Test  : spaced") << "SPACED";
        // The length 11 is given because a QByteArray made from a bare literal would stop at the
        // NUL and lose the b.
        QTest::newRow("NUL byte") << QByteArray("X-Test: a\0b", 11) << "a";
        QTest::newRow("value longer than the text") << QByteArray("X-Test: ab") << "abc";
        QTest::newRow("capitals in the value") << QByteArray("X-Test: [Mixed]") << "[MIXED]";
        QTest::newRow("at sign and brackets") << QByteArray("X-Test: <user5@Host5.example>") << "USER5@host5.";
        // Long values are looked over many bytes at a time: what needs the
        // decoding may stand in any block of them.
        const QByteArray longRun = "a long run of plain words";
        QTest::newRow("long plain value") << QByteArray("X-Test: " + longRun + " " + longRun + " end") << "WORDS A LONG";
        QTest::newRow("long value, 8-bit byte late") << QByteArray("X-Test: " + longRun + " " + longRun + " caf\xe9") << "caf\u00e9";
        QTest::newRow("long value, quote late") << QByteArray("X-Test: " + longRun + " \"quoted\" end") << "quoted\" end";
        QTest::newRow("long value, comment late") << QByteArray("X-Test: " + longRun + " " + longRun + " (note)") << "words (NOTE)";
        // Moves the start of the encoded word from offset 10 to 19 of the value. At 15 the "=" is
        // the sixteenth byte and the "?" the seventeenth, so a scan in blocks of sixteen could see
        // the pair split in two.
        for (int at = 10; at < 20; ++at) {
            const QByteArray value = QByteArray(at, 'x') + "=?utf-8?q?caf=C3=A9?= tail " + longRun;
            QTest::addRow("long value, encoded word at %d", at) << QByteArray("X-Test: " + value) << "caf\u00e9 tail";
        }
        // "=" and "?" both occur but not side by side, so this is no encoded word and the text
        // equals the bytes.
        QTest::newRow("long value, equals and question mark apart") << QByteArray("X-Test: " + longRun + "= ?" + longRun) << "= ?a";
        // From here on the rows aim at operators 5 to 8. The reference is toInt() in base 10:
        // "+13" and "013" give 13, whereas "1e3", "0x1F", "12 lines" and 99999999999 are no 32-bit
        // numbers and count 0.
        QTest::newRow("number") << QByteArray("X-Test: 12") << "12";
        QTest::newRow("number, blanks around") << QByteArray("X-Test:  12 \t") << "12";
        QTest::newRow("number with a sign") << QByteArray("X-Test: +13") << "12";
        QTest::newRow("negative number") << QByteArray("X-Test: -13") << "-12";
        QTest::newRow("number with an exponent") << QByteArray("X-Test: 1e3") << "12";
        QTest::newRow("hexadecimal number") << QByteArray("X-Test: 0x1F") << "12";
        QTest::newRow("number and words") << QByteArray("X-Test: 12 lines") << "12";
        QTest::newRow("number beyond 32 bits") << QByteArray("X-Test: 99999999999") << "12";
        QTest::newRow("number with a zero ahead") << QByteArray("X-Test: 013") << "12";
        QTest::newRow("number in parentheses") << QByteArray("X-Test: (13)") << "12";
        QTest::newRow("number, encoded") << QByteArray("X-Test: =?us-ascii?q?13?=") << "12";
    }

    void headerBytesAnswerAsTheText()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        // The line under test stands between two other headers, so its end and that of any folded
        // continuation have to be found by the next header name.
        const QByteArray text = "From: ann@example.org\n" + line + "\nSubject: s\n\nBody\n";
        const QString field = QStringLiteral("X-Test");
        // Read from a message of its own, so that this reading leaves nothing behind in the
        // messages the filter is tried on. The flags keep comments and quotes, which is the form
        // the clauses compare.
        const QString shown = Message(text, m_folder, 0).header(field, false, true, true);
        const bool contained = shown.contains(value, Qt::CaseInsensitive);
        const bool equal = shown.compare(value, Qt::CaseInsensitive) == 0;
        // In the order of operators 1 to 4, hence the index op - 1.
        const bool expected[] = {contained, !contained, equal, !equal};
        for (int op = 1; op <= 4; ++op) {
            const auto filter = filterOf({FilterClause{1, field, op, value}});
            // Its header has not been read yet, so this is where the comparison of the bytes can
            // come into play.
            Message fresh(text, m_folder, 0);
            QVERIFY2(filter->matchClauses(fresh, nullptr) == expected[op - 1],
                     qPrintable(QStringLiteral("operator %1, fresh").arg(op)));
            // A value read before is the cache's.
            Message read(text, m_folder, 0);
            (void)read.header(field, false, true, true);
            QVERIFY2(filter->matchClauses(read, nullptr) == expected[op - 1],
                     qPrintable(QStringLiteral("operator %1, read before").arg(op)));
            // Later readings with other flags get what they got when the
            // clause's reading came first.
            for (const bool stripComments : {false, true}) {
                for (const bool keepQuotes : {false, true}) {
                    // Both messages get two readings. One has the header text read first and the
                    // other the clause; if the clause left a wrong value behind, the second
                    // reading would differ for some pair of flags.
                    Message first(text, m_folder, 0);
                    (void)first.header(field, false, true, true);
                    Message matched(text, m_folder, 0);
                    (void)filter->matchClauses(matched, nullptr);
                    QCOMPARE(matched.header(field, stripComments, true, keepQuotes),
                             first.header(field, stripComments, true, keepQuotes));
                }
            }
            // Its bytes asked before its text and the other way round, in
            // texts shared by two clauses.
            const auto regex = filterOf({FilterClause{1, field, 9, QStringLiteral(".")}});
            // The dot finds any character, so this expression holds exactly when the text is not
            // empty, and being an expression it asks for the text. The first filter runs before
            // and after it, to show that its answer does not change once the text exists.
            Message bytesFirst(text, m_folder, 0);
            FilterMessageTexts bytesTexts(bytesFirst);
            QCOMPARE(filter->matchClauses(bytesFirst, nullptr, &bytesTexts), expected[op - 1]);
            QCOMPARE(regex->matchClauses(bytesFirst, nullptr, &bytesTexts), !shown.isEmpty());
            QCOMPARE(filter->matchClauses(bytesFirst, nullptr, &bytesTexts), expected[op - 1]);
            // The opposite order: the text is there before the first filter could use the bytes.
            Message textFirst(text, m_folder, 0);
            FilterMessageTexts textTexts(textFirst);
            QCOMPARE(regex->matchClauses(textFirst, nullptr, &textTexts), !shown.isEmpty());
            QCOMPARE(filter->matchClauses(textFirst, nullptr, &textTexts), expected[op - 1]);
        }
        // Numbers: the texts read as 32-bit numbers, 0 when they are none.
        bool shownOk = false;
        // Kept in 64 bits although toInt() reads 32; a number too large for it is reported through
        // shownOk and replaced by 0 below.
        const qint64 shownNumber = shown.trimmed().toInt(&shownOk);
        bool valueOk = false;
        const qint64 valueNumber = value.trimmed().toInt(&valueOk);
        const qint64 v = shownOk ? shownNumber : 0;
        const qint64 w = valueOk ? valueNumber : 0;
        // In the order of operators 5 to 8, hence the index op - 5. For "+13" against 12 the row
        // reads false, false, true, true.
        const bool compared[] = {v < w, v <= w, v > w, v >= w};
        for (int op = 5; op <= 8; ++op) {
            const auto filter = filterOf({FilterClause{1, field, op, value}});
            Message fresh(text, m_folder, 0);
            QVERIFY2(filter->matchClauses(fresh, nullptr) == compared[op - 5],
                     qPrintable(QStringLiteral("operator %1").arg(op)));
        }
        // Expressions: the value as it stands, without case, anchored.
        const QStringList patterns{QRegularExpression::escape(value),
                                   QStringLiteral("(?i)") + QRegularExpression::escape(value),
                                   QLatin1Char('^') + QRegularExpression::escape(value) + QLatin1Char('$')};
        // The values are escaped, so "[MIXED]" is searched as those characters and not as a set of
        // letters. The anchored pattern asks for the whole text, and an empty value turns it into
        // ^$.
        for (const QString &pattern : patterns) {
            const bool found = QRegularExpression(pattern).match(shown).hasMatch();
            for (const int op : {9, 10}) {
                const auto filter = filterOf({FilterClause{1, field, op, pattern}});
                Message fresh(text, m_folder, 0);
                QVERIFY2(filter->matchClauses(fresh, nullptr) == (op == 9 ? found : !found),
                         qPrintable(pattern));
            }
        }
    }

    // The filters of one run share the texts of a message; whichever
    // clause asks first, each filter must answer as it would alone.
    void sharedTextsAnswerLikeFreshOnes()
    {
        const QByteArray text = "From: Ann <ann@example.org>\nSubject: Mixed Case\n"
                                "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n"
                                "  Hello\tWORLD \n\n apples \n";
        // Each clause holds for the message above, whose body simplifies to "Hello WORLD apples",
        // so the loop can demand true throughout. Body and header are both asked folded and as
        // written, and the subject under two spellings of its name.
        const QList<FilterClause> clauses{
                {1, QStringLiteral("Body"), 1, QStringLiteral("world apples")},
                {1, QStringLiteral("Body"), 3, QStringLiteral("hello WORLD APPLES")},
                {1, QStringLiteral("Body"), 9, QStringLiteral("^Hello WORLD")},
                {1, QStringLiteral("Header"), 1, QStringLiteral("SUBJECT: MIXED")},
                {1, QStringLiteral("Header"), 9, QStringLiteral("Subject: Mixed")},
                {1, QStringLiteral("subject"), 1, QStringLiteral("MIXED")},
                {1, QStringLiteral("Subject"), 3, QStringLiteral("mixed case")},
                {1, QStringLiteral("Date"), 8, QStringLiteral("0")},
        };
        // The second pass runs from back to front, so that a folded text is asked once before and
        // once after the text as written.
        for (int order = 0; order < 2; ++order) {
            Message shared(text, m_folder, 0);
            // These texts live through a whole pass, as they do for the filters of one run, while
            // "alone" is made anew for each clause.
            FilterMessageTexts texts(shared);
            for (qsizetype n = 0; n < clauses.size(); ++n) {
                const FilterClause &clause = clauses.at(order == 0 ? n : clauses.size() - 1 - n);
                const auto filter = filterOf({clause});
                Message alone(text, m_folder, 0);
                QVERIFY2(filter->matchClauses(shared, nullptr, &texts),
                         qPrintable(clause.field + QLatin1Char(' ') + clause.value));
                QVERIFY(filter->matchClauses(alone, nullptr));
            }
        }
    }

    // A plain one-part message gives its texts without the MIME split;
    // they must be the split's texts, whichever text is asked first.
    void textsWithoutTheSplit_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The subject is folded over two lines and holds a capital in the second, so both
        // unfolding and case folding would show in the header texts.
        const QByteArray head = "From: ann@example.org\nSubject: a\n folded  Subject\n";
        QTest::newRow("plain") << head + "Content-Type: text/plain; charset=us-ascii\n\n"
                                         "  Hello\tWORLD \n\n apples \n";
        QTest::newRow("no content type") << head + "\nBody Text\n";
        QTest::newRow("no type word") << head + "Content-Type: html\n\n<B>Bold</B>\n";
        QTest::newRow("empty body") << head + "\n";
        QTest::newRow("blank body") << head + "\n \t\n\n";
        QTest::newRow("no final line end") << head + "\nlast words";
        // The literal has five characters; the length 6 takes in its closing NUL as well. The body
        // thus has a NUL between A and B and another after the last line break.
        QTest::newRow("NUL byte") << head + QByteArray("\nA\0B\n", 6);
        // The message is marked as plain text by default, but the block has to be left out of its
        // text. The row "begin without a block" is the counterpart, where the word must stay.
        QTest::newRow("uuencoded block") << head + "\nSee the file\nbegin 644 note.txt\n"
                                                  "M5&AE(&AI9&1E;B!T97AT\n`\nend\nAfter It\n";
        QTest::newRow("yEnc block") << head + "\nText\n=ybegin line=128 size=3 name=a.bin\n"
                                              "abc\n=yend size=3\nMore\n";
        QTest::newRow("begin without a block") << head + "\nLet us begin now\n";
        // The label promises ASCII and the bytes break the promise, so the label alone must not
        // decide for the ASCII form.
        QTest::newRow("8-bit bytes labelled us-ascii")
                << head + "Content-Type: text/plain; charset=us-ascii\n\nCaf\xe9 AU LAIT\n";
        QTest::newRow("UTF-8") << head + "Content-Type: text/plain; charset=utf-8\n\n"
                                         "Gr\xc3\x9c\xc3\x9f" "E  aus\n";
        QTest::newRow("charset outside ASCII")
                << head + "Content-Type: text/plain; charset=iso-8859-15\n\nPrice: 5 \xa4 ONLY\n";
        QTest::newRow("quoted-printable")
                << head + "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n"
                          "\nSoft=\nly =41nd\n";
        QTest::newRow("base64")
                << head + "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                          "SGVsbG8gV29ybGQK\n";
        QTest::newRow("multipart")
                << head + "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
                          "--b1\nContent-Type: text/plain\n\nFirst\tPART\n"
                          "--b1\nContent-Type: text/plain\nX-Part-Note: inner\n\nsecond\n--b1--\n";
        // The last two rows lack the usual layout: one starts with an empty line, the other never
        // has one to part headers from body.
        QTest::newRow("first line empty") << QByteArray("\nFrom: a\n\nbody\n");
        QTest::newRow("no blank line") << QByteArray("From: a\nSubject: b\n");
    }

    void textsWithoutTheSplit()
    {
        QFETCH(QByteArray, text);
        Message split(text, m_folder, 0);
        // Building the structure up front makes this message the reference, whose texts come from
        // the MIME split.
        QVERIFY(split.buildStructure(false));
        FilterMessageTexts expected(split);
        // A new message and new texts for each order of questions, since what was asked earlier
        // may be kept and would hide a difference.
        Message bodyFirst(text, m_folder, 0);
        FilterMessageTexts plainFirst(bodyFirst);
        QCOMPARE(plainFirst.bodyText(), expected.bodyText());
        QCOMPARE(plainFirst.foldedBodyText(), expected.foldedBodyText());
        QCOMPARE(plainFirst.headerText(), expected.headerText());
        Message foldedFirst(text, m_folder, 0);
        FilterMessageTexts texts(foldedFirst);
        QCOMPARE(texts.foldedBodyText(), expected.foldedBodyText());
        QCOMPARE(texts.foldedHeaderText(), expected.foldedHeaderText());
        QCOMPARE(texts.bodyText(), expected.bodyText());
        QCOMPARE(texts.headerText(), expected.headerText());
        // Compared last, after the four texts were given, so it also covers a split made after
        // them.
        QCOMPARE(texts.split(), expected.split());
        Message bytesFirst(text, m_folder, 0);
        FilterMessageTexts asBytes(bytesFirst);
        QByteArrayView bytes;
        // The ASCII form may be refused, for instance for a body in another charset; then just the
        // text is compared, which has to work right after a refusal too.
        if (asBytes.foldedAsciiBody(&bytes))
            QCOMPARE(QString::fromLatin1(bytes), expected.foldedBodyText());
        QCOMPARE(asBytes.foldedBodyText(), expected.foldedBodyText());
    }

    // The ASCII body is folded many bytes at a time where its white space
    // is single blanks; runs of white space, white space at the ends and at
    // the edges of each block of bytes, and 8-bit bytes must come out as
    // the decoding path's simplified, folded text.
    void asciiBodyFoldsAsTheTextDoes()
    {
        // The repeated blanks weight the draw towards single spaces. Vertical tab and form feed
        // are in the list because they count as white space as well.
        const char alphabet[] = {'a', 'Z', 'q', '.', ' ', ' ', ' ', '\t', '\n', '\v', '\f', 'b'};
        CaseGenerator next(12345u);
        for (int round = 0; round < 3000; ++round) {
            QByteArray body;
            const int length = int(next() % 80);
            // Long runs of plain words, so that whole blocks of single blanks
            // meet the odd runs.
            for (int k = 0; k < length; ++k) {
                // 52 of 64 draws take one of the first four characters. The other twelve, 52 to
                // 63, reach each entry of the list once (52 % 12 is 4, 63 % 12 is 3), so about one
                // byte in nine, 7 of 64, is white space.
                const quint32 pick = next() % 64;
                body += pick < 52 ? alphabet[pick % 4] : alphabet[pick % 12];
            }
            // Puts one 8-bit byte into 60 of the 3000 bodies. The remainder by size + 1 allows the
            // place after the last byte and also works for an empty body.
            if (round % 50 == 7)
                body.insert(int(next() % (body.size() + 1)), '\xe9');
            const QByteArray text = "From: ann@example.org\nSubject: s\n\n" + body;
            Message split(text, m_folder, 0);
            QVERIFY(split.buildStructure(false));
            FilterMessageTexts expected(split);
            // The reference simplifies the text first and folds it afterwards, in two separate
            // steps; the byte path has to reach the same result.
            const QString expectedFolded = expected.bodyText().toCaseFolded();
            Message message(text, m_folder, 0);
            FilterMessageTexts texts(message);
            QByteArrayView bytes;
            const bool ascii = texts.foldedAsciiBody(&bytes);
            // The ASCII form must be given exactly when no 8-bit byte is present: refusing a plain
            // body would lose the shortcut unnoticed, and accepting the other would give wrong
            // text.
            QCOMPARE(ascii, !body.contains('\xe9'));
            if (ascii)
                QCOMPARE(QString::fromLatin1(bytes), expectedFolded);
        }
    }

    // The clauses' expressions are found without Qt's match objects; every
    // answer must be Qt's, for odd patterns and odd texts too.
    void expressionsFindAsQtDoes_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        const QString surrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        // The run of 5000 letters gives nested repeats such as (a+)+b and (a|aa)*c a vast number
        // of ways to divide it, so the answer must match even where the search is heavy.
        const QList<QPair<const char *, QString>> texts{
                {"empty", QString()},
                {"word", QStringLiteral("Clearance sale #12399")},
                {"lines", QStringLiteral("first line\nsecond LINE\n")},
                {"non-ASCII", QStringLiteral("Gr\u00FC\u00DFe aus M\u00FCnchen \u212A")},
                {"lone surrogate", surrogate},
                {"long run", QString(5000, QLatin1Char('a')) + QStringLiteral("c")},
                {"Kelvin letter", QStringLiteral("Known Kelvin values 5")},
        };
        // Some of these may be refused when compiled, which the test compares as well. Others need
        // backtracking: #\d+99$ on "#12399" first takes all the digits and must then give back the
        // last two.
        const QStringList patterns{
                QStringLiteral(""), QStringLiteral("sale"), QStringLiteral("^Clearance"),
                QStringLiteral("#\\d+99$"), QStringLiteral("(sale|line) #?(\\d*)"),
                QStringLiteral("^second"), QStringLiteral("LINE$"), QStringLiteral("(?m)^second"),
                QStringLiteral("(?i)m\u00DCnchen"), QStringLiteral("\\w+\u00DF"), QStringLiteral("\\bM\\w"),
                QStringLiteral("(.)\\1"), QStringLiteral("(?<=Gr).{2}e"), QStringLiteral("[\u0100-\uFFFF]"),
                QStringLiteral("a.b"), QStringLiteral("(a+)+b"), QStringLiteral("(a|aa)*c"),
                QStringLiteral("\\x{D800}"), QStringLiteral("k"),
                QStringLiteral("(?i)\u212A"), QStringLiteral("\\p{Lu}\\p{Ll}+"), QStringLiteral("\\C\\d"),
                QStringLiteral("\\N{U+0053}ale"), QStringLiteral("[^\u00E9]+$"), QStringLiteral("(?i)SALE\\s#"),
        };
        // Every pattern meets every text, 175 rows in all.
        for (const auto &text : texts) {
            for (const QString &pattern : patterns)
                QTest::addRow("%s / %s", text.first, qPrintable(pattern)) << pattern << text.second;
        }
    }

    void expressionsFindAsQtDoes()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // No options are set, so case counts unless the pattern itself says (?i), and ^ means the
        // start of the text unless it says (?m).
        QRegularExpression expression(pattern);
        expression.optimize();
        const FilterExpression finder(pattern);
        QCOMPARE(finder.isValid(), expression.isValid());
        QCOMPARE(finder.foundIn(text), expression.match(text).hasMatch());
        // The view begins at the second character, and what lies before it must stay out of sight:
        // "Gr" is no longer there for the look-behind, and ^ belongs at the new start.
        QCOMPARE(finder.foundIn(QStringView(text).mid(1)),
                 expression.match(QStringView(text).mid(1)).hasMatch());
        // ASCII text as its bytes.
        const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        // An expression may be run on bytes just for ASCII text, where each byte stands for one
        // character. An invalid one has nothing to run and is left to the check above.
        if (ascii && finder.isValid()) {
            QVERIFY(finder.hasAsciiForm());
            QCOMPARE(finder.foundInAscii(text.toLatin1()), expression.match(text).hasMatch());
            // A null view has to behave like the empty text, so that a pattern able to match
            // nothing is still found.
            QCOMPARE(finder.foundInAscii(QByteArrayView()), expression.match(QString()).hasMatch());
        }
        // As a clause: found, not found.
        for (int op : {9, 10}) {
            // A text with line breaks or a lone surrogate need not come back unchanged from a
            // header. The expectation is therefore taken from what header() returns and not from
            // the text of the row.
            Message message("Subject: " + text.toUtf8() + "\n\nbody\n", m_folder, 0);
            const bool qtFound = expression.isValid()
                    && expression.match(message.header("Subject", false, true, true)).hasMatch();
            QCOMPARE(filterOf({FilterClause{1, QStringLiteral("Subject"), op, pattern}})
                             ->matchClauses(message, nullptr),
                     op == 9 ? qtFound : !qtFound);
        }
    }

    void groupClause()
    {
        // This message has no list of groups, so its own folder is the group that counts. Field
        // names are taken without regard to case, and an ordering operator such as 5 is false for
        // a group.
        Message message = storedMessage();
        const QString id = QString::number(m_folder->id());
        QVERIFY(filterOf({FilterClause{1, QStringLiteral("Group"), 3, id}})->matchClauses(message, nullptr));
        QVERIFY(!filterOf({FilterClause{1, QStringLiteral("group"), 2, id}})->matchClauses(message, nullptr));
        QVERIFY(!filterOf({FilterClause{1, QStringLiteral("Group"), 5, id}})->matchClauses(message, nullptr));
    }

    // A cross-posted article is in each of its groups and no longer in its
    // own; a deleted one leaves the list.
    void groupClauseOfCrossPosts()
    {
        // The test owns both groups and deletes them itself, "gone" while the message still lists
        // it.
        auto *other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
        auto *gone = new Group(QStringLiteral("Gone"), Group::FolderType, nullptr);
        const QString ownId = QString::number(m_folder->id());
        const QString otherId = QString::number(other->id());
        const QString goneId = QString::number(gone->id());
        Message message = storedMessage();
        message.setGroups({other, gone});
        const auto matches = [&message](int op, const QString &id) {
            return filterOf({FilterClause{1, QStringLiteral("Group"), op, id}})
                    ->matchClauses(message, nullptr);
        };
        QVERIFY(matches(3, otherId));
        QVERIFY(!matches(4, otherId));
        // For a group, "contains" asks for membership just as "equals" does, and 2 and 4 are the
        // negations of both.
        QVERIFY(matches(1, goneId));
        QVERIFY(!matches(3, ownId));
        QVERIFY(matches(2, ownId));
        // From here on the message's list has lost a member. The id was kept as text beforehand,
        // so the clause can go on asking for a group that no longer exists.
        delete gone;
        QVERIFY(!matches(3, goneId));
        QVERIFY(matches(4, goneId));
        // With no list the message counts again as belonging to its own folder. It also lets go of
        // "other" before that is deleted below.
        message.setGroups({});
        QVERIFY(matches(3, ownId));
        QVERIFY(!matches(3, otherId));
        delete other;
    }

    // Every field the summary path is taken for gives the same answer as
    // the full path.
    void summaryAndFullPathAgree_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        // The ordering operators are left out here because these fields hold text; the date rows
        // below cover them.
        const QList<int> ops{1, 2, 3, 4, 9, 10};
        // The sample has no Newsgroups header, so the empty value checks that the summary and the
        // message treat a missing field alike.
        const QList<QPair<QString, QString>> fields{
                {QStringLiteral("From"), QStringLiteral("ann@example")},
                {QStringLiteral("Subject"), QStringLiteral("Sale")},
                {QStringLiteral("To"), QStringLiteral("bob@example.org")},
                {QStringLiteral("Message-ID"), QStringLiteral("<m1@example.org>")},
                {QStringLiteral("References"), QStringLiteral("r0@")},
                {QStringLiteral("Newsgroups"), QStringLiteral("")},
        };
        for (const auto &field : fields) {
            for (int op : ops)
                QTest::addRow("%s %d", qPrintable(field.first), op) << field.first << op << field.second;
        }
        // 1717488000 is 4 June 2024, 08:00 UTC, exactly the date of the sample. At equality 5 and
        // 7 are false and 6 and 8 true, so a path that is off by one second gives itself away.
        for (int op : {5, 6, 7, 8})
            QTest::addRow("Date %d", op) << "Date" << op << "1717488000";
        QTest::newRow("Date text") << "Date" << 8 << "3 Jun 2024";
        QTest::newRow("Flags") << "X-Tovrel-Flags" << 1 << "Rf";
        QTest::newRow("Account") << "Account" << 3 << "0";
    }

    void summaryAndFullPathAgree()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        const auto filter = filterOf({FilterClause{1, field, op, value}});
        // Confirms that the clause qualifies for the summary path; otherwise the comparison below
        // would say nothing about its real use.
        QVERIFY(filter->usesSummaryFieldsOnly());
        Message full = storedMessage();
        std::unique_ptr<Overview> summary(m_folder->overview(m_article, false));
        QVERIFY(summary);
        // Has no text at all, so any header the clause needs has to come from the summary. Group
        // and read mark are set on the message itself, to equal those of the full one.
        Message empty;
        empty.setGroup(m_folder);
        empty.setRead(true);
        QCOMPARE(filter->matchClauses(empty, summary.get()), filter->matchClauses(full, nullptr));
    }

    void summaryPathSize()
    {
        // The summary has no size: v is 0, so "less than 10" holds.
        const auto filter = filterOf({FilterClause{1, QStringLiteral("Size"), 5, QStringLiteral("10")}});
        std::unique_ptr<Overview> summary(m_folder->overview(m_article, false));
        Message empty;
        QVERIFY(filter->matchClauses(empty, summary.get()));
        // The body is not part of a summary, so one such clause is enough to require the message
        // itself.
        QVERIFY(!filterOf({FilterClause{1, QStringLiteral("Body"), 1, QStringLiteral("x")}})
                         ->usesSummaryFieldsOnly());
    }

    void conjunctions_data()
    {
        QTest::addColumn<QList<FilterClause>>("clauses");
        QTest::addColumn<bool>("expected");
        const FilterClause yes{1, QStringLiteral("Subject"), 1, QStringLiteral("sale")};
        const FilterClause no{1, QStringLiteral("Subject"), 1, QStringLiteral("nothing")};
        // Takes the clause by value, so the template it is made from stays as it is. Conjunction 1
        // is "and", 2 is "or", and it joins a clause to the result of all those before it.
        const auto with = [](FilterClause c, int conjunction) {
            c.conjunction = conjunction;
            return c;
        };
        // Left to right this is (yes or no) and no, which is false. If "and" bound more tightly,
        // it would be yes or (no and no), which is true, so the row tells the two readings apart.
        QTest::newRow("A or B and C: left to right")
                << QList<FilterClause>{yes, with(no, 2), with(no, 1)} << false;
        // A failed "and" ends the evaluation, so the "or" with a clause that holds can no longer
        // rescue the result.
        QTest::newRow("A and B or C fails at once")
                << QList<FilterClause>{no, with(yes, 1), with(yes, 2)} << false;
        QTest::newRow("or rescues") << QList<FilterClause>{no, with(yes, 2)} << true;
        // A clause with conjunction 0 fails the filter anywhere but in first place, where nothing
        // stands before it and its conjunction is not looked at. A filter without clauses accepts
        // every message.
        QTest::newRow("conjunction 0 later fails") << QList<FilterClause>{yes, with(yes, 0)} << false;
        QTest::newRow("conjunction 0 first is harmless") << QList<FilterClause>{with(yes, 0)} << true;
        QTest::newRow("no clauses") << QList<FilterClause>{} << true;
    }

    void conjunctions()
    {
        QFETCH(QList<FilterClause>, clauses);
        QFETCH(bool, expected);
        Message message = storedMessage();
        QCOMPARE(filterOf(clauses)->matchClauses(message, nullptr), expected);
    }

    // A clause whose conjunction already decides the result need not be
    // evaluated, but a logging filter shows every clause the evaluation
    // reaches, and both give the same result.
    void loggedClauses_data()
    {
        QTest::addColumn<QList<FilterClause>>("clauses");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("lines");
        const FilterClause yes{1, QStringLiteral("Subject"), 1, QStringLiteral("sale")};
        const FilterClause no{1, QStringLiteral("Subject"), 1, QStringLiteral("nothing")};
        const FilterClause yesTo{1, QStringLiteral("To"), 3, QStringLiteral("BOB@example.org")};
        const auto with = [](FilterClause c, int conjunction) {
            c.conjunction = conjunction;
            return c;
        };
        // A logged line gives the outcome of the clause, the field, the message's text and the
        // value, with >< for "contains" and == for "equal". Both texts appear as written and not
        // folded.
        const QString yesLine = QStringLiteral("SUCCESS - Subject: 'Clearance sale' >< 'sale'");
        const QString noLine = QStringLiteral("FAILURE - Subject: 'Clearance sale' >< 'nothing'");
        const QString toLine = QStringLiteral("SUCCESS - To: 'bob@example.org' == 'BOB@example.org'");
        // The second clause cannot change the result any more but is still evaluated and logged.
        // After that the evaluation ends, so the third leaves no line.
        QTest::newRow("and after a failure: evaluated, then the end")
                << QList<FilterClause>{no, with(yes, 1), with(yes, 2)} << false
                << QStringList{noLine, yesLine};
        // The first clause already satisfies the "or", yet the failing second one has its line,
        // and evaluation goes on to the third.
        QTest::newRow("or after a success: evaluated")
                << QList<FilterClause>{yes, with(no, 2), with(yesTo, 1)} << true
                << QStringList{yesLine, noLine, toLine};
        QTest::newRow("or after a success, then and after a success")
                << QList<FilterClause>{yesTo, with(yes, 2), with(no, 1)} << false
                << QStringList{toLine, yesLine, noLine};
        // The clause with conjunction 0 is logged as a success of its own although it makes the
        // filter fail, and the third is never reached.
        QTest::newRow("conjunction 0 later: evaluated, then the end")
                << QList<FilterClause>{yes, with(yes, 0), with(yes, 2)} << false
                << QStringList{yesLine, yesLine};
        QTest::newRow("or rescues a failure")
                << QList<FilterClause>{no, with(no, 2), with(yes, 2), with(no, 2)} << true
                << QStringList{noLine, noLine, yesLine, noLine};
    }

    void loggedClauses()
    {
        QFETCH(QList<FilterClause>, clauses);
        QFETCH(bool, expected);
        QFETCH(QStringList, lines);
        setConfigBool(Cfg::EnableLogging, true);
        const QString path = globalLogPath();
        // The log may still be open from an earlier row. It is closed before the file is removed,
        // so that this row starts with an empty file.
        if (globalLog)
            globalLog->close();
        QFile::remove(path);
        Filter logging(-1, QStringLiteral("logging"), 0, 0, 0, 0, 0, 0, clauses, {}, {},
                       FilterSettings::FilterLog, QString());
        Message message = storedMessage();
        QCOMPARE(logging.matches(message, nullptr), expected);
        setConfigBool(Cfg::EnableLogging, false);
        // Closed before reading, so that the lines written are in the file.
        globalLog->close();
        QStringList logged;
        for (const QByteArray &line : readFileBytes(path).split('\n')) {
            // Drops the first 16 bytes, which stand in front of the message on each line.
            if (!line.isEmpty())
                logged.append(QString::fromUtf8(line.mid(16)));
        }
        // matches() writes one line before the clauses and one after them, while the rows list
        // just the lines of the clauses.
        lines.prepend(QStringLiteral("Considering filter 'logging'..."));
        lines.append(expected ? QStringLiteral("Filter match successful")
                              : QStringLiteral("Filter match failed"));
        QCOMPARE(logged, lines);
        Message again = storedMessage();
        // The same clauses in a filter that does not log, which may skip what no longer matters,
        // must give the same result.
        QCOMPARE(filterOf(clauses)->matchClauses(again, nullptr), expected);
    }

    void invalidExpressionReportedOnce()
    {
        // One filter serves all five messages, since the point is that it remembers having
        // reported its expression. A new filter per message would not show that.
        const auto filter = filterOf({FilterClause{1, QStringLiteral("Subject"), 9, QStringLiteral("[unclosed")}});
        const int before = reportedFailureCount();
        for (int n = 0; n < 5; ++n) {
            Message message = storedMessage();
            QVERIFY(!filter->matchClauses(message, nullptr));
        }
        // Counted from the value before the loop, because other tests may have reported failures
        // too.
        QCOMPARE(reportedFailureCount(), before + 1);
    }

    void unparsableMessageMatchesOnlyEmptyFilters()
    {
        Message empty;
        // A message made from nothing still passes a filter without clauses: nothing is asked, so
        // nothing can fail.
        QVERIFY(filterOf({})->matchClauses(empty, nullptr));
    }
};

QUILLOMAR_TEST_MAIN(tst_FilterMatch)
#include "tst_FilterMatch.moc"
