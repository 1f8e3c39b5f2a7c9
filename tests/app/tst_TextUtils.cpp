/*
 * Checks free-standing text helpers (escaping, quoting, splitting, file names, HTML, digests,
 * sizes, colours, local time, shuffling) against results written out in table rows. Qt Test runs
 * the private slots; where a slot has a partner ending in _data, the partner fills the table first
 * and the test then runs once per row, with QFETCH reading the columns by name. A failed QCOMPARE
 * or QVERIFY returns from the function it stands in, so later checks are skipped for that row. The
 * class has no fields: what the tests share is process-wide, namely the rand() sequence and the
 * local time zone.
 */
#include "app/HtmlEntities.h"
#include "app/TextUtils.h"
#include "message/TextRendering.h"

#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"

#include <QGuiApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// A code point above U+FFFF takes two QChars (a surrogate pair), so it can't be written as a
// single QChar: 0x1F600 gives a string of size 2.
QString fromUcs4(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// The date and time are read as UTC, so the result doesn't move with the machine's zone or with
// the zone a test row sets.
qint64 utcSeconds(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

// The random order as the draw rule states it, naively: used to check that
// the fast implementation draws exactly the same values for the same seed.
QList<int> referenceShuffle(QList<int> list)
{
    QList<int> result;
    while (!list.isEmpty()) {
        // One rand() call is spent per value drawn, reduced by the length the list has at that
        // moment. An implementation that draws more often, or reduces by another length, gets a
        // different order from the same seed.
        const int value = list.at(std::rand() % list.size());
        result.append(value);
        // Dropping all copies makes each value appear once in the result. Copies still count while
        // drawing: in {3, 3, 5} the indexes 0 and 1 both give 3, so 3 is about twice as likely as
        // 5 to come first.
        list.removeAll(value);
    }
    return result;
}

} // namespace

// Qt Test pairs a test with its table by exact name, so renaming a slot means renaming its _data
// partner too. Many slots share their name with the helper they test; inside the class the plain
// name would find the slot, hence the leading :: on those calls.
class TestTextUtils : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void escapeField_data();
    void escapeField();
    void unescapeField_data();
    void unescapeField();
    void quoting_data();
    void quoting();
    void stripQuotes_data();
    void stripQuotes();
    void escapedList_data();
    void escapedList();
    void splitOutsideQuotes_data();
    void splitOutsideQuotes();
    void splitOutsideQuotesIsLinear();

    void safeFileName_data();
    void safeFileName();
    void asciiOnly();
    void lowerCase_data();
    void lowerCase();
    void pathParts_data();
    void pathParts();
    void splitAtLast_data();
    void splitAtLast();
    void fileExtension_data();
    void fileExtension();
    void textBetween_data();
    void textBetween();
    void escapeRegExp_data();
    void escapeRegExp();

    void decodeEntity_data();
    void decodeEntity();
    void entityTable();
    void stripHtmlTags_data();
    void stripHtmlTags();
    void htmlToPlainText_data();
    void htmlToPlainText();

    void md5Hex_data();
    void md5Hex();
    void formatSize_data();
    void formatSize();
    void colourName_data();
    void colourName();
    void todayNumber();
    void utcOffsetMinutes_data();
    void utcOffsetMinutes();
    void shuffleList_data();
    void shuffleList();
    void shuffleListFollowsDrawRule_data();
    void shuffleListFollowsDrawRule();
};

// There is no column for the expected result, because each text must come back as itself after
// encoding and decoding.
void TestTextUtils::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("plain text");
    QTest::newRow("blanks only") << QStringLiteral("   ");
    QTest::newRow("one backslash") << QStringLiteral("a\\b");
    QTest::newRow("backslash at end") << QStringLiteral("C:\\dir\\");
    // This text already looks like escape sequences but holds plain backslashes and letters. The
    // backslashes have to be doubled on the way out, or the reading side would turn them into
    // control characters.
    QTest::newRow("backslash before letters") << QStringLiteral("\\n\\t\\s\\r\\\\");
    QTest::newRow("tab") << QStringLiteral("a\tb\t");
    QTest::newRow("line breaks") << QStringLiteral("line1\r\nline2\nline3\r");
    QTest::newRow("double quotes") << QStringLiteral("\"quoted\" and \\\"escaped\\\"");
    QTest::newRow("lone double quote") << QStringLiteral("\"");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße, 中文, Ελληνικά, 😀");
    QTest::newRow("everything") << QStringLiteral("\\ \t\r\n\"\\s\\\\ é 😀 \t\\");
}

void TestTextUtils::roundTrip()
{
    QFETCH(QString, text);

    // Both directions must be given the same flag. A blank written as \s and read with the flag
    // off would come back as the letter s.
    for (const bool blanks : {false, true}) {
        const QString escaped = ::escapeField(text, QString(), blanks);
        // An escaped field must stay on one line and hold no raw tab, whatever the text contains.
        QVERIFY2(!escaped.contains(u'\t') && !escaped.contains(u'\n') && !escaped.contains(u'\r'),
                 qPrintable(escaped));
        if (blanks)
            QVERIFY(!escaped.contains(u' '));
        QCOMPARE(::unescapeField(escaped, blanks), text);
    }

    // Specials get a backslash and come back as themselves.
    const QString specials = QStringLiteral(";,:\"");
    // This works because unescaping drops a backslash it doesn't need and keeps the character
    // after it. A special such as the letter t would not survive, since \t reads back as a tab.
    QCOMPARE(::unescapeField(::escapeField(text, specials)), text);

    for (const bool quotes : {false, true})
        QCOMPARE(::unquoteString(::quoteString(text, quotes), quotes), text);

    // The text stands both first and last, so for the empty row the list begins and ends with an
    // empty item. The middle item holds a real tab, which must not be taken for a border between
    // items.
    const QStringList list{text, QStringLiteral("next\titem"), text};
    const QString line = ::joinEscapedList(list);
    QVERIFY(!line.contains(u'\t') && !line.contains(u'\n') && !line.contains(u'\r'));
    QCOMPARE(::splitEscapedList(line), list);
}

// The rows also settle which rule wins when several apply to one character: the fixed escapes for
// backslash, tab and line breaks, and the blank encoding when it is on, come before the caller's
// specials.
void TestTextUtils::escapeField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("specials");
    QTest::addColumn<bool>("encodeBlanks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one backslash becomes two")
            << QStringLiteral("a\\b") << QString() << false << QStringLiteral("a\\\\b");
    QTest::newRow("control characters as letters")
            << QStringLiteral("\t\n\r") << QString() << false << QStringLiteral("\\t\\n\\r");
    QTest::newRow("blanks encoded")
            << QStringLiteral("two words") << QString() << true << QStringLiteral("two\\swords");
    QTest::newRow("blanks kept") << QStringLiteral("two words") << QString() << false
                                 << QStringLiteral("two words");
    QTest::newRow("specials") << QStringLiteral("a;b,c:d") << QStringLiteral(";,") << false
                              << QStringLiteral("a\\;b\\,c:d");
    // As a special the blank only gains a backslash and is still in the output. Only encodeBlanks
    // removes it from the text.
    QTest::newRow("blank as special")
            << QStringLiteral("a b") << QStringLiteral(" ") << false << QStringLiteral("a\\ b");
    // The same input as the row above, with the flag on: the result is \s and not a backslash
    // followed by a blank.
    QTest::newRow("encoding wins over blank special")
            << QStringLiteral("a b") << QStringLiteral(" ") << true << QStringLiteral("a\\sb");
    // If the specials were tried first, the tab would be written as a backslash and a raw tab, and
    // the field would no longer be free of tabs.
    QTest::newRow("fixed rows win over specials")
            << QStringLiteral("a\\b\tc\nd\re") << QStringLiteral("\\\t\n\r") << false
            << QStringLiteral("a\\\\b\\tc\\nd\\re");
    QTest::newRow("non-ASCII special")
            << QStringLiteral("1€2") << QStringLiteral("€") << false << QStringLiteral("1\\€2");
}

void TestTextUtils::escapeField()
{
    QFETCH(QString, text);
    QFETCH(QString, specials);
    QFETCH(bool, encodeBlanks);
    QFETCH(QString, expected);

    QCOMPARE(::escapeField(text, specials, encodeBlanks), expected);
}

// These rows include input that escapeField would not write, such as needless escapes and a
// cut-off backslash. Such input is read leniently and not refused.
void TestTextUtils::unescapeField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decodeBlanks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("letters to control characters")
            << QStringLiteral("a\\tb\\nc\\rd") << false << QStringLiteral("a\tb\nc\rd");
    QTest::newRow("blank decoded")
            << QStringLiteral("two\\swords") << true << QStringLiteral("two words");
    // With blank decoding off, \s is just an unneeded escape: the backslash goes and the letter
    // stays, which joins the two words with an s.
    QTest::newRow("blank not decoded")
            << QStringLiteral("two\\swords") << false << QStringLiteral("twoswords");
    QTest::newRow("unneeded escape dropped")
            << QStringLiteral("\\x\\;") << false << QStringLiteral("x;");
    // A backslash with nothing after it is dropped, so a field cut off in the middle of an escape
    // still yields the text before it.
    QTest::newRow("lone backslash at end")
            << QStringLiteral("abc\\") << false << QStringLiteral("abc");
    // The text must be read once from left to right. The first two backslashes make one, and the n
    // is then ordinary; replacing sequences one kind after another could find \n in the middle and
    // produce a line break.
    QTest::newRow("escaped backslash then letter")
            << QStringLiteral("\\\\n") << false << QStringLiteral("\\n");
    QTest::newRow("real control characters pass")
            << QStringLiteral("a\tb") << false << QStringLiteral("a\tb");
}

void TestTextUtils::unescapeField()
{
    QFETCH(QString, text);
    QFETCH(bool, decodeBlanks);
    QFETCH(QString, expected);

    QCOMPARE(::unescapeField(text, decodeBlanks), expected);
}

// Unlike escapeField, quoting escapes just the double quote and the backslash. Tabs, line breaks
// and blanks pass through, so a quoted string may span lines.
void TestTextUtils::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("quotes");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("quote and backslash")
            << QStringLiteral("say \"hi\" \\") << true << QStringLiteral("\"say \\\"hi\\\" \\\\\"");
    // With quotes off, the surrounding pair is left out but the quote inside is still escaped.
    QTest::newRow("without quotes") << QStringLiteral("a\"b") << false << QStringLiteral("a\\\"b");
    QTest::newRow("empty quoted") << QString() << true << QStringLiteral("\"\"");
    QTest::newRow("other characters stay")
            << QStringLiteral("\t\n é") << true << QStringLiteral("\"\t\n é\"");
}

void TestTextUtils::quoting()
{
    QFETCH(QString, text);
    QFETCH(bool, quotes);
    QFETCH(QString, quoted);

    QCOMPARE(::quoteString(text, quotes), quoted);
    // The flag has to match the one used for quoting, as it tells unquoteString whether to look
    // for a surrounding pair.
    QCOMPARE(::unquoteString(quoted, quotes), text);
}

void TestTextUtils::stripQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<QString>("unquoted");

    // stripQuotes only removes the pair; unquoteString also reads the
    // backslash escapes between them.
    QTest::newRow("pair") << QStringLiteral("\"a\"") << QStringLiteral("a") << QStringLiteral("a");
    // One quote can't be both the opening and the closing one, so stripQuotes leaves it alone,
    // while unquoteString reads it as empty.
    QTest::newRow("lone quote") << QStringLiteral("\"") << QStringLiteral("\"") << QString();
    QTest::newRow("empty pair") << QStringLiteral("\"\"") << QString() << QString();
    // A quote on one side only is no pair. Both helpers keep it, here and in the next row.
    QTest::newRow("opening only") << QStringLiteral("\"a") << QStringLiteral("\"a")
                                  << QStringLiteral("\"a");
    QTest::newRow("closing only") << QStringLiteral("a\"") << QStringLiteral("a\"")
                                  << QStringLiteral("a\"");
    QTest::newRow("escapes inside") << QStringLiteral("\"a\\\"b\\\\\"")
                                    << QStringLiteral("a\\\"b\\\\") << QStringLiteral("a\"b\\");
    QTest::newRow("trailing backslash dropped")
            << QStringLiteral("a\\") << QStringLiteral("a\\") << QStringLiteral("a");
}

void TestTextUtils::stripQuotes()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QFETCH(QString, unquoted);

    QCOMPARE(::stripQuotes(text), stripped);
    QCOMPARE(::unquoteString(text, true), unquoted);
}

// The line is escaped twice: each item first, then the whole line after joining with tabs. That
// leaves no raw tab in the line, not even between items.
void TestTextUtils::escapedList_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("line");

    QTest::newRow("empty list") << QStringList() << QString();
    QTest::newRow("one empty item") << QStringList{QString()} << QString();
    // The item b, tab, c becomes b\tc; joined behind a with a real tab and escaped again, the
    // border turns into \t and the item's own backslash is doubled. So \t marks a border and \\t a
    // tab inside an item.
    QTest::newRow("tab inside an item") << QStringList{QStringLiteral("a"), QStringLiteral("b\tc")}
                                        << QStringLiteral("a\\tb\\\\tc");
    // The empty first and last items show up as a border at each end of the line.
    QTest::newRow("empty items kept")
            << QStringList{QString(), QStringLiteral("x"), QString()} << QStringLiteral("\\tx\\t");
}

void TestTextUtils::escapedList()
{
    QFETCH(QStringList, items);
    QFETCH(QString, line);

    QCOMPARE(::joinEscapedList(items), line);
    // The empty line cannot tell an empty list from one empty item; it reads
    // back as the one empty item.
    const QStringList expected = items.isEmpty() ? QStringList{QString()} : items;
    QCOMPARE(::splitEscapedList(line), expected);
}

// A separator inside double quotes doesn't split, and the quotes stay in the pieces. The keepEmpty
// rows come in pairs, to show the same text with the flag on and off.
void TestTextUtils::splitOutsideQuotes_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepEmpty");
    QTest::addColumn<QStringList>("pieces");

    const QString comma = QStringLiteral(",");
    QTest::newRow("quoted separator, final separator")
            << comma << QStringLiteral("a,\"b,c\",") << false
            << QStringList{QStringLiteral("a"), QStringLiteral("\"b,c\"")};
    // A separator at the very end closes the last piece and doesn't open an empty one, even when
    // empty pieces are kept.
    QTest::newRow("final separator, empty kept")
            << comma << QStringLiteral("a,\"b,c\",") << true
            << QStringList{QStringLiteral("a"), QStringLiteral("\"b,c\"")};
    QTest::newRow("leading empty kept")
            << comma << QStringLiteral(",a") << true << QStringList{QString(), QStringLiteral("a")};
    QTest::newRow("leading empty dropped")
            << comma << QStringLiteral(",a") << false << QStringList{QStringLiteral("a")};
    QTest::newRow("inner empty kept")
            << comma << QStringLiteral("a,,b") << true
            << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("inner empty dropped") << comma << QStringLiteral("a,,b") << false
                                         << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // Only the last separator is swallowed. In a,, the first comma ends a, the second ends an
    // empty piece, and nothing follows, so the result has two pieces and not three.
    QTest::newRow("two final separators kept") << comma << QStringLiteral("a,,") << true
                                               << QStringList{QStringLiteral("a"), QString()};
    // Empty text counts as one empty piece, so the flag decides between a list of one and an empty
    // list.
    QTest::newRow("empty text kept") << comma << QString() << true << QStringList{QString()};
    QTest::newRow("empty text dropped") << comma << QString() << false << QStringList();
    QTest::newRow("no separator") << comma << QStringLiteral("abc") << false
                                  << QStringList{QStringLiteral("abc")};
    // The whole separator has to match: b,c stays together because no blank follows its comma, and
    // the quotes protect the comma and blank in "d, e".
    QTest::newRow("two-character separator")
            << QStringLiteral(", ") << QStringLiteral("a, b,c, \"d, e\"") << false
            << QStringList{QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("\"d, e\"")};
    // A quote that is never closed protects everything up to the end of the text, so the comma
    // after b doesn't split.
    QTest::newRow("unterminated quote")
            << comma << QStringLiteral("a,\"b,c") << false
            << QStringList{QStringLiteral("a"), QStringLiteral("\"b,c")};
    // Quotes count anywhere in a piece, not just at its start: the comma between y and z lies
    // inside them and the one before v doesn't.
    QTest::newRow("quote inside a word")
            << comma << QStringLiteral("x\"y,z\"w,v") << false
            << QStringList{QStringLiteral("x\"y,z\"w"), QStringLiteral("v")};
    // An empty separator would match at every position without moving on. It is taken as never
    // matching, and the text comes back whole.
    QTest::newRow("empty separator never matches")
            << QString() << QStringLiteral("a,b") << false << QStringList{QStringLiteral("a,b")};
}

void TestTextUtils::splitOutsideQuotes()
{
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(bool, keepEmpty);
    QFETCH(QStringList, pieces);

    QCOMPARE(::splitOutsideQuotes(separator, text, keepEmpty), pieces);
}

void TestTextUtils::splitOutsideQuotesIsLinear()
{
    // A long recipient or newsgroup list: copying the rest of the text at
    // every separator would take minutes here, a single pass milliseconds.
    const int count = 200000;
    QString text;
    // Each round adds one quoted item with a comma inside and a comma after it. The inner commas
    // don't split and the final one opens no piece, so exactly count pieces result, from 1.2
    // million characters.
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("\"x,y\",");
    // The clock starts once the text is built, so building it doesn't count towards the limit.
    QElapsedTimer timer;
    timer.start();
    const QStringList pieces = ::splitOutsideQuotes(QStringLiteral(","), text, false);
    QCOMPARE(pieces.size(), count);
    QCOMPARE(pieces.last(), QStringLiteral("\"x,y\""));
    // The limit is far above what a single pass needs, so a slow or busy machine doesn't fail the
    // test, while a quadratic implementation does.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestTextUtils::safeFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Each character is replaced by exactly one other, in the order written here, so the length
    // stays the same. The mapping can't be undone: slash and backslash both become a hyphen, and
    // colon and bar both become a semicolon.
    QTest::newRow("every replaced character")
            << QStringLiteral(" \"*/\\:|<>?") << QStringLiteral("_'+--;;()#");
    QTest::newRow("subject") << QStringLiteral("Re: What? <urgent>")
                             << QStringLiteral("Re;_What#_(urgent)");
    QTest::newRow("others unchanged")
            << QStringLiteral("Grüße-1.txt") << QStringLiteral("Grüße-1.txt");
}

void TestTextUtils::safeFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(::safeFileName(text), expected);
}

void TestTextUtils::asciiOnly()
{
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and the c would become part of it. Tab and tilde are kept; the delete character and
    // everything beyond ASCII vanish with nothing put in their place.
    QCOMPARE(::asciiOnly(QStringLiteral("a\tb\x7f"
                                        "cé中😀~")),
             QStringLiteral("a\tbc~"));
    QCOMPARE(::forwardSlashes(QStringLiteral("C:\\a\\b/c")), QStringLiteral("C:/a/b/c"));
}

// The direct lowering of ASCII text gives what QString::toLower gives, and
// anything beyond ASCII still goes through the Unicode tables.
void TestTextUtils::lowerCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("lower already") << QStringLiteral("surname12 first-name");
    QTest::newRow("capitals") << QStringLiteral("Surname12 FIRST Name");
    // These are the direct neighbours of the ranges A to Z and a to z. A range check that is off
    // by one would change one of them, for example @ (0x40) into the backtick (0x60).
    QTest::newRow("letters beside A and Z") << QStringLiteral("@AZ[`az{");
    QTest::newRow("controls and punctuation") << QStringLiteral("\t\x01~\x7f!Q");
    // The text starts as pure ASCII, so an implementation that has begun the direct way must still
    // get the later letters right.
    QTest::newRow("accented after ASCII capitals") << QStringLiteral("ABC Ölund ÉTÉ");
    QTest::newRow("capital I with dot") << QStringLiteral("I\u0130i");
    QTest::newRow("Greek final sigma") << QStringLiteral("ΟΔΟΣ");
    // U+10400 is stored as a surrogate pair, and lowering works only on the pair as a whole, not
    // on each half alone.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"X\U00010400Y");
    QTest::newRow("fullwidth capitals") << QStringLiteral("\uFF21\uFF22c");
}

void TestTextUtils::lowerCase()
{
    QFETCH(QString, text);
    // Qt's own result is the expected value, so no row has to spell out how Unicode lowers its
    // letters.
    QCOMPARE(::lowerCase(text), text.toLower());
}

void TestTextUtils::pathParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("last of several") << QStringLiteral("a/b/c") << QStringLiteral("/")
                                     << QStringLiteral("a/b") << QStringLiteral("c");
    // When the separator is missing, both helpers return the whole text, so a caller can't tell
    // from the results alone that nothing was found.
    QTest::newRow("absent") << QStringLiteral("abc") << QStringLiteral("/") << QStringLiteral("abc")
                            << QStringLiteral("abc");
    QTest::newRow("at the end") << QStringLiteral("dir/") << QStringLiteral("/")
                                << QStringLiteral("dir") << QString();
    // The part after must start behind the whole separator. Skipping one character would leave a
    // colon in front of c.
    QTest::newRow("long separator") << QStringLiteral("a::b::c") << QStringLiteral("::")
                                    << QStringLiteral("a::b") << QStringLiteral("c");
}

void TestTextUtils::pathParts()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QString, before);
    QFETCH(QString, after);

    QCOMPARE(::textBeforeLast(text, separator), before);
    QCOMPARE(::textAfterLast(text, separator), after);
    // directoryPart takes no separator and splits at the slash, so it is compared only in the rows
    // that use one.
    if (separator == QStringLiteral("/"))
        QCOMPARE(::directoryPart(text), before);
}

void TestTextUtils::splitAtLast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // This must be the same word as the starting value in splitAtLast below, since these rows
    // compare against it.
    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("found") << QStringLiteral("user@host@domain") << QStringLiteral("@") << true
                           << QStringLiteral("user@host") << QStringLiteral("domain");
    // Without a match the result is false, but both outputs are still filled, each with the whole
    // text.
    QTest::newRow("absent") << QStringLiteral("user") << QStringLiteral("@") << false
                            << QStringLiteral("user") << QStringLiteral("user");
    // An empty separator is turned away before anything is written, so the outputs keep what they
    // held.
    QTest::newRow("empty separator")
            << QStringLiteral("user") << QString() << false << untouched << untouched;
}

void TestTextUtils::splitAtLast()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, found);
    QFETCH(QString, before);
    QFETCH(QString, after);

    // A known starting value tells an output that was left alone from one that was set to empty.
    QString outBefore = QStringLiteral("untouched");
    QString outAfter = outBefore;
    QCOMPARE(::splitAtLast(text, separator, outBefore, outAfter), found);
    QCOMPARE(outBefore, before);
    QCOMPARE(outAfter, after);

    // Callers split a value into itself.
    if (!separator.isEmpty()) {
        // The text and the first output are the same variable here. Both parts must be worked out
        // before either is stored: writing user@host into it first would leave no domain to copy
        // into the rest. The row with the empty separator is left out because its expected values
        // are the marker word, which this block doesn't use.
        QString same = text;
        QString rest;
        QCOMPARE(::splitAtLast(same, separator, same, rest), found);
        QCOMPARE(same, before);
        QCOMPARE(rest, after);
    }
}

// The extension is returned with its dot, and only when it is short: these rows accept up to four
// letters after the dot and refuse six.
void TestTextUtils::fileExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");

    QTest::newRow("last of two") << QStringLiteral("archive.tar.gz") << QStringLiteral(".gz");
    QTest::newRow("four letters") << QStringLiteral("photo.jpeg") << QStringLiteral(".jpeg");
    QTest::newRow("three letters") << QStringLiteral("notes.txt") << QStringLiteral(".txt");
    QTest::newRow("one letter") << QStringLiteral("main.c") << QStringLiteral(".c");
    QTest::newRow("too long") << QStringLiteral("notes.backup") << QString();
    // A dot with nothing behind it is no extension, so the result is empty and not a lone dot.
    QTest::newRow("trailing dot") << QStringLiteral("notes.") << QString();
    QTest::newRow("none") << QStringLiteral("notes") << QString();
}

void TestTextUtils::fileExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);

    QCOMPARE(::fileExtension(name), extension);
}

void TestTextUtils::textBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("expected");

    const QString html = QStringLiteral("<b>one</b><b>two</b>");
    const QString open = QStringLiteral("<b>");
    const QString close = QStringLiteral("</b>");
    QTest::newRow("first") << html << open << close << 0 << QStringLiteral("one");
    // The search for the start marker begins at the given position. From 1 the marker at 0 is
    // already missed, and the next one, at 10, leads to the second word.
    QTest::newRow("from a position") << html << open << close << 1 << QStringLiteral("two");
    QTest::newRow("no start") << html << QStringLiteral("<i>") << close << 0 << QString();
    QTest::newRow("no end") << html << open << QStringLiteral("</i>") << 0 << QString();
    // The end marker is looked for only behind the start marker. Here it stands at 0 and the start
    // at 2, so nothing is found and the result is empty.
    QTest::newRow("end must follow the start") << QStringLiteral("]x[y") << QStringLiteral("[")
                                               << QStringLiteral("]") << 0 << QString();
    // With equal markers the search for the end has to begin after the start marker, or it would
    // find that one again and return an empty string.
    QTest::newRow("same marker") << QStringLiteral("a|b|c") << QStringLiteral("|")
                                 << QStringLiteral("|") << 0 << QStringLiteral("b");
}

void TestTextUtils::textBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, from);
    QFETCH(QString, expected);

    QCOMPARE(::textBetween(text, start, end, from), expected);
}

// The rows hold only the raw text. The test judges the escaped form by how it matches, so it
// doesn't fix which characters get a backslash.
void TestTextUtils::escapeRegExp_data()
{
    QTest::addColumn<QString>("text");

    // Unescaped, this would be a character class, and one with the backward range t-i, which makes
    // the whole expression invalid.
    QTest::newRow("list prefix") << QStringLiteral("[qt-interest]");
    QTest::newRow("every special") << QStringLiteral("$()*+.?[\\]^{|}");
    QTest::newRow("price") << QStringLiteral("Cost: $5.00 (approx.) + tax?");
    QTest::newRow("plain") << QStringLiteral("Hello");
}

void TestTextUtils::escapeRegExp()
{
    QFETCH(QString, text);

    const QString escaped = ::escapeRegExp(text);
    // The anchors force the match to cover the text from start to end; a match of some part would
    // hide a wrong escape.
    const QRegularExpression expression(QLatin1String("^") + escaped + QLatin1String("$"));
    QVERIFY2(expression.isValid(), qPrintable(expression.errorString()));
    QVERIFY(expression.match(text).hasMatch());
    // It matches itself only: a dot must not stand for any character.
    QString altered = text;
    // Replacing the dots and stars gives a text that an unescaped dot would still accept: 5.00
    // becomes 5x00. Rows without either character stay equal and skip the check.
    altered.replace(u'.', u'x').replace(u'*', u'y');
    if (altered != text)
        QVERIFY(!expression.match(altered).hasMatch());
}

// An empty result stands for every reference that can't be decoded. The expected values show that
// wrong input is refused as a whole and not decoded as far as it goes.
void TestTextUtils::decodeEntity_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");

    const QString empty;
    QTest::newRow("named") << QStringLiteral("&amp;") << QStringLiteral("&");
    // The ampersand and the semicolon are both optional, so a caller may pass the bare name.
    QTest::newRow("bare name") << QStringLiteral("lt") << QStringLiteral("<");
    QTest::newRow("without semicolon") << QStringLiteral("&gt") << QStringLiteral(">");
    QTest::newRow("case matters, capital") << QStringLiteral("&Agrave;") << QStringLiteral("À");
    QTest::newRow("case matters, small") << QStringLiteral("&agrave;") << QStringLiteral("à");
    // Names are matched by exact case. They have to be, because Agrave and agrave are different
    // letters.
    QTest::newRow("unknown case") << QStringLiteral("&AMP;") << empty;
    QTest::newRow("unknown name") << QStringLiteral("&bogus;") << empty;
    QTest::newRow("empty name") << QStringLiteral("&;") << empty;
    QTest::newRow("euro") << QStringLiteral("&euro;") << QStringLiteral("€");
    QTest::newRow("nbsp") << QStringLiteral("&nbsp;") << QString(QChar(0xA0));
    QTest::newRow("decimal") << QStringLiteral("&#65;") << QStringLiteral("A");
    QTest::newRow("hex lower x") << QStringLiteral("&#x41;") << QStringLiteral("A");
    QTest::newRow("hex capital X") << QStringLiteral("&#X41;") << QStringLiteral("A");
    QTest::newRow("hex digits either case") << QStringLiteral("&#x20aC;") << QStringLiteral("€");
    // 128512 is 0x1F600, so this row and the next must give the same two-unit string.
    QTest::newRow("decimal above U+FFFF") << QStringLiteral("&#128512;") << fromUcs4(0x1F600);
    QTest::newRow("hex above U+FFFF") << QStringLiteral("&#x1F600;") << fromUcs4(0x1F600);
    QTest::newRow("last code point") << QStringLiteral("&#x10FFFF;") << fromUcs4(0x10FFFF);
    // Zero is refused, so no null character gets into the text.
    QTest::newRow("zero") << QStringLiteral("&#0;") << empty;
    QTest::newRow("past the last code point") << QStringLiteral("&#x110000;") << empty;
    // U+D800 to U+DFFF are halves of surrogate pairs and not characters. This row takes the first
    // of them and the next the last, as 57343 is 0xDFFF.
    QTest::newRow("high surrogate") << QStringLiteral("&#xD800;") << empty;
    QTest::newRow("low surrogate, decimal") << QStringLiteral("&#57343;") << empty;
    // The value doesn't fit an integer. It must be refused and not wrap round to some valid code
    // point.
    QTest::newRow("overflowing digits") << QStringLiteral("&#99999999999999999999999999;") << empty;
    QTest::newRow("no digits") << QStringLiteral("&#;") << empty;
    QTest::newRow("no hex digits") << QStringLiteral("&#x;") << empty;
    QTest::newRow("hex digits without x") << QStringLiteral("&#4a;") << empty;
    // This row and the next three hold forms that general number parsers or Unicode digit tests
    // may accept: a sign, a leading blank, a 0x prefix and digits of another script. Only plain
    // ASCII digits count.
    QTest::newRow("sign") << QStringLiteral("&#-65;") << empty;
    QTest::newRow("blank") << QStringLiteral("&# 65;") << empty;
    QTest::newRow("prefixed hex") << QStringLiteral("&#x0x41;") << empty;
    QTest::newRow("non-ASCII digits") << QStringLiteral("&#٦٥;") << empty;
}

void TestTextUtils::decodeEntity()
{
    QFETCH(QString, reference);
    QFETCH(QString, expected);

    QCOMPARE(::decodeEntity(reference), expected);
}

void TestTextUtils::entityTable()
{
    const auto entities = htmlEntities();
    // The size comes first for a reason: if the table were empty, this check would end the test
    // before front() and back() are called.
    QCOMPARE(entities.size(), size_t(252));
    QCOMPARE(QLatin1String(entities.front().name), QLatin1String("nbsp"));
    // The casts give both sides of the comparison the same type.
    QCOMPARE(int(entities.front().codePoint), 160);
    QCOMPARE(QLatin1String(entities.back().name), QLatin1String("euro"));
    QCOMPARE(int(entities.back().codePoint), 8364);

    // Every name decodes to its own character, and no two share one: a
    // copy-and-paste slip in the table shows up here.
    QSet<QString> names;
    QSet<int> codePoints;
    for (const HtmlEntity &entity : entities) {
        const QString name = QString::fromLatin1(entity.name);
        names.insert(name);
        codePoints.insert(entity.codePoint);
        // A single QChar is enough as long as each code point in the table is at most U+FFFF. An
        // entry above that would need a surrogate pair here.
        QCOMPARE(::decodeEntity(QLatin1Char('&') + name + QLatin1Char(';')),
                 QString(QChar(entity.codePoint)));
    }
    // A set keeps equal entries once, so a repeated name or code point would make its set smaller
    // than the table.
    QCOMPARE(names.size(), 252);
    QCOMPARE(codePoints.size(), 252);
    // HTML 4.01 places lang at U+2329; HTML5 moved it to U+27E8, so a table copied from there
    // would fail here.
    QCOMPARE(int(htmlEntityCodePoint(u"lang")), 0x2329);
    QCOMPARE(int(htmlEntityCodePoint(u"thetasym")), 977);
    QCOMPARE(int(htmlEntityCodePoint(u"apos")), 0); // XHTML only, not HTML 4.01
}

void TestTextUtils::stripHtmlTags_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("named reference") << QStringLiteral("x &amp; y") << QStringLiteral("x & y");
    QTest::newRow("number reference") << QStringLiteral("x &#65; y") << QStringLiteral("x A y");
    QTest::newRow("hex reference above U+FFFF")
            << QStringLiteral("&#x1F600; ok") << fromUcs4(0x1F600) + QStringLiteral(" ok");
    QTest::newRow("tags") << QStringLiteral("a <b>bold</b> c") << QStringLiteral("a bold c");
    // The ampersand opens a reference, and with no semicolon to close it the rest of the text is
    // dropped, including the blank behind it.
    QTest::newRow("ampersand takes the rest")
            << QStringLiteral("Salt & Pepper") << QStringLiteral("Salt ");
    // An open tag without its closing bracket likewise swallows everything to the end.
    QTest::newRow("unterminated tag") << QStringLiteral("a <b c") << QStringLiteral("a ");
    // A decoded bracket is text and must not be read as a tag. Decoding first and removing tags
    // afterwards would leave just ac.
    QTest::newRow("escaped markup") << QStringLiteral("a&lt;b&gt;c") << QStringLiteral("a<b>c");
    QTest::newRow("non-ASCII text")
            << QStringLiteral("<p>Grüße 中文</p>") << QStringLiteral("Grüße 中文");
}

void TestTextUtils::stripHtmlTags()
{
    QFETCH(QString, html);
    QFETCH(QString, text);

    QCOMPARE(::stripHtmlTags(html), text);
}

void TestTextUtils::htmlToPlainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("other scripts kept") << QStringLiteral("<p>Grüße, 中文, Ελληνικά, €, 😀</p>")
                                        << QStringLiteral("Grüße, 中文, Ελληνικά, €, 😀");
    // The line break goes between the paragraphs only; there is none after the last.
    QTest::newRow("paragraphs") << QStringLiteral("<p>one</p><p>two</p>")
                                << QStringLiteral("one\ntwo");
    QTest::newRow("line break") << QStringLiteral("one<br>two") << QStringLiteral("one\ntwo");
    QTest::newRow("no-break space") << QStringLiteral("a&nbsp;b") << QStringLiteral("a b");
    // References are decoded after the markup is recognised, so the brackets they produce stay in
    // the text.
    QTest::newRow("references") << QStringLiteral("&lt;&#x20AC;&gt;") << QStringLiteral("<€>");
}

void TestTextUtils::htmlToPlainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);

    QCOMPARE(::htmlToPlainText(html), text);
}

void TestTextUtils::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");

    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QStringLiteral("abc")
                         << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("APOP example") << QStringLiteral("<1896.697170952@dbc.mtview.ca.us>tanstaaf")
                                  << QStringLiteral("c4c9334bac560ecc979e58001b3e22fb");
    // The letter is hashed as the single Latin-1 byte 0xE9, not as its two UTF-8 bytes. Changing
    // the encoding would change the digest of any text with such letters.
    QTest::newRow("Latin-1 byte, not UTF-8")
            << QStringLiteral("é") << QStringLiteral("3406877694691ddd1dfb0aca54681407");
    // The euro sign has no byte in Latin-1, so this digest pins down what the conversion puts in
    // its place.
    QTest::newRow("no Latin-1 form")
            << QStringLiteral("Grü€e") << QStringLiteral("b1dd1bebc6296eb75580abfaedb7581b");
}

void TestTextUtils::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);

    QCOMPARE(::md5Hex(text), digest);
}

// The next unit is used only once the size exceeds 1024 of the current one, so exactly 1024 stays
// in the smaller unit. KB is shown as a whole number, MB and GB with two decimals.
void TestTextUtils::formatSize_data()
{
    QTest::addColumn<quint32>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << quint32(0) << QStringLiteral("0 B");
    QTest::newRow("1024") << quint32(1024) << QStringLiteral("1024 B");
    // 1025 / 1024 is just over 1 and rounds down to 1, so the step to the next unit makes the
    // number much smaller.
    QTest::newRow("1025") << quint32(1025) << QStringLiteral("1 KB");
    QTest::newRow("1.5 KiB rounds to even") << quint32(1536) << QStringLiteral("2 KB");
    // 1792 / 1024 is 1.75, which must round to 2 and not be cut to 1.
    QTest::newRow("1.75 KiB") << quint32(1792) << QStringLiteral("2 KB");
    QTest::newRow("1 MiB") << quint32(1048576) << QStringLiteral("1024 KB");
    QTest::newRow("1 MiB + 1") << quint32(1048577) << QStringLiteral("1.00 MB");
    QTest::newRow("1.5 MiB") << quint32(1572864) << QStringLiteral("1.50 MB");
    QTest::newRow("1 GiB") << quint32(1073741824) << QStringLiteral("1024.00 MB");
    QTest::newRow("1 GiB + 1") << quint32(1073741825) << QStringLiteral("1.00 GB");
    // 3221225472 is three times 2 to the 30th and more than a signed 32-bit integer can hold. It
    // would turn negative if the size passed through one.
    QTest::newRow("above 2 GiB") << quint32(3221225472u) << QStringLiteral("3.00 GB");
    // One byte short of 4 GiB rounds up to 4.00 at two decimals.
    QTest::newRow("largest") << quint32(4294967295u) << QStringLiteral("4.00 GB");
}

void TestTextUtils::formatSize()
{
    QFETCH(quint32, bytes);
    QFETCH(QString, text);

    QCOMPARE(::formatSize(bytes), text);
}

void TestTextUtils::colourName_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("name");

    QTest::newRow("black") << QColor(Qt::black) << QStringLiteral("Black");
    QTest::newRow("white") << QColor(Qt::white) << QStringLiteral("White");
    QTest::newRow("red") << QColor(Qt::red) << QStringLiteral("Red");
    QTest::newRow("dark red") << QColor(Qt::darkRed) << QStringLiteral("Dark red");
    QTest::newRow("green") << QColor(Qt::green) << QStringLiteral("Green");
    QTest::newRow("dark green") << QColor(Qt::darkGreen) << QStringLiteral("Dark green");
    QTest::newRow("blue") << QColor(Qt::blue) << QStringLiteral("Blue");
    QTest::newRow("dark blue") << QColor(Qt::darkBlue) << QStringLiteral("Dark blue");
    QTest::newRow("cyan") << QColor(Qt::cyan) << QStringLiteral("Cyan");
    QTest::newRow("dark cyan") << QColor(Qt::darkCyan) << QStringLiteral("Dark cyan");
    QTest::newRow("magenta") << QColor(Qt::magenta) << QStringLiteral("Magenta");
    QTest::newRow("dark magenta") << QColor(Qt::darkMagenta) << QStringLiteral("Dark magenta");
    QTest::newRow("yellow") << QColor(Qt::yellow) << QStringLiteral("Yellow");
    QTest::newRow("dark yellow") << QColor(Qt::darkYellow) << QStringLiteral("Dark yellow");
    // The three grays are written as components, which fixes the exact values the names belong to;
    // note the slightly higher blue in this one.
    QTest::newRow("gray") << QColor(0xa0, 0xa0, 0xa4) << QStringLiteral("Gray");
    QTest::newRow("dark gray") << QColor(0x80, 0x80, 0x80) << QStringLiteral("Dark gray");
    QTest::newRow("light gray") << QColor(0xc0, 0xc0, 0xc0) << QStringLiteral("Light gray");
    // QColor's own comparison also looks at the colour model, so a red given as HSV isn't equal to
    // Qt::red. The lookup has to go by the RGB value.
    QTest::newRow("given as HSV") << QColor::fromHsv(0, 255, 255) << QStringLiteral("Red");
    // There is no nearest match: one step off in one component already counts as a custom colour.
    QTest::newRow("near miss") << QColor(0xfe, 0, 0) << QStringLiteral("Custom");
    // The components are those of red, so it is the alpha value alone that rules the name out.
    QTest::newRow("translucent") << QColor(255, 0, 0, 128) << QStringLiteral("Custom");
    // An invalid colour reports the RGB value of black, so without a check for validity it would
    // be named Black.
    QTest::newRow("invalid") << QColor() << QStringLiteral("Custom");
}

void TestTextUtils::colourName()
{
    QFETCH(QColor, colour);
    QFETCH(QString, name);

    QCOMPARE(::colourName(colour), name);
}

void TestTextUtils::todayNumber()
{
    // The date is read before and after the call, so a run that crosses midnight still passes with
    // either day.
    const QDate before = QDate::currentDate();
    const int number = ::todayNumber();
    const QDate after = QDate::currentDate();
    // Year, month and day are packed into one decimal number that sorts by date: 31 July 2009
    // gives 20090000 + 700 + 31 = 20090731.
    const auto asNumber
            = [](QDate date) { return date.year() * 10000 + date.month() * 100 + date.day(); };
    QVERIFY2(number == asNumber(before) || number == asNumber(after),
             qPrintable(QString::number(number)));
    // This also requires the machine's clock to be set later than 31 July 2009.
    QVERIFY(number > 20090731);
}

void TestTextUtils::utcOffsetMinutes_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("instant");
    QTest::addColumn<int>("minutes");

    // POSIX zone strings, so the rows need no time zone database. Their
    // offsets have the opposite sign: "<+14>-14" is 14 hours east of UTC.
    const qint64 midYear = utcSeconds(2009, 7, 31, 12, 0);
    QTest::newRow("UTC") << QByteArray("UTC0") << midYear << 0;
    // The name stands in angle brackets and the offset follows it: 5 * 60 + 30 = 330 minutes.
    QTest::newRow("half hour east") << QByteArray("<+0530>-5:30") << midYear << 330;
    QTest::newRow("half hour west") << QByteArray("<-0330>3:30") << midYear << -210;
    // 20:00 UTC is 10:00 on the next day there. Comparing the clock times alone would give -600
    // minutes; the day has to be taken into account to reach 840.
    QTest::newRow("next day east")
            << QByteArray("<+14>-14") << utcSeconds(2009, 7, 31, 20, 0) << 840;
    // 05:00 UTC is 18:00 on the day before, so the clock times alone would give 780 instead of
    // -660.
    QTest::newRow("previous day west")
            << QByteArray("<-11>11") << utcSeconds(2009, 8, 1, 5, 0) << -660;
    // The local date is already 1 January 2010, where the day of the year falls from 365 back to
    // 1. Comparing days of the year without looking at the year would go wrong by a whole year.
    QTest::newRow("next year east")
            << QByteArray("<+14>-14") << utcSeconds(2009, 12, 31, 20, 0) << 840;
    QTest::newRow("previous year west")
            << QByteArray("<-11>11") << utcSeconds(2010, 1, 1, 5, 0) << -660;
    // 2008 was a leap year, so 31 December was day 366. Local time is 12:30 on 1 January 2009.
    QTest::newRow("leap year end east")
            << QByteArray("<+13>-13") << utcSeconds(2008, 12, 31, 23, 30) << 780;
    // The rule means one hour east in winter and two in summer, from the last Sunday in March to
    // the last Sunday in October. July falls in the summer part: 120 minutes.
    QTest::newRow("summer time") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << midYear << 120;
    // The instant is 00:30 on 16 January in local time, so this row tests the winter offset
    // together with a change of day.
    QTest::newRow("winter time") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3")
                                 << utcSeconds(2009, 1, 15, 23, 30) << 60;
}

void TestTextUtils::utcOffsetMinutes()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, instant);
    QFETCH(int, minutes);

    // The override has to exist before the first call and lives until the end of the function, so
    // both checks below see the row's zone.
    const TimeZoneOverride override(zone);
    QCOMPARE(::utcOffsetMinutes(instant), minutes);

    // Now, cross-checked with Qt's own view of the local zone.
    const int qtMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    QCOMPARE(::utcOffsetMinutes(), qtMinutes);
}

// The second column holds the distinct values of the first. Their order doesn't matter, as the
// test sorts both sides.
void TestTextUtils::shuffleList_data()
{
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("empty") << QList<int>() << QList<int>();
    QTest::newRow("one") << QList<int>{7} << QList<int>{7};
    QTest::newRow("repeated values collapse") << QList<int>{3, 3, 5} << QList<int>{3, 5};
    QTest::newRow("all the same") << QList<int>{4, 4, 4, 4} << QList<int>{4};
    QList<int> hundred;
    // The step of 7 gives a hundred different values from -300 to 393, so negative numbers are
    // covered and none may be lost.
    for (int i = 0; i < 100; ++i)
        hundred.append(i * 7 - 300);
    QTest::newRow("hundred distinct") << hundred << hundred;
}

void TestTextUtils::shuffleList()
{
    QFETCH(QList<int>, list);
    QFETCH(QList<int>, values);

    // The seed isn't set here, so the rounds see different draws. What is checked must hold for
    // any order.
    for (int round = 0; round < 20; ++round) {
        // The helper changes the list in place, so each round starts from a fresh copy.
        QList<int> shuffled = list;
        ::shuffleList(shuffled);
        QCOMPARE(shuffled.size(), values.size());
        QList<int> sorted = shuffled;
        std::sort(sorted.begin(), sorted.end());
        QList<int> expected = values;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sorted, expected);
    }
}

void TestTextUtils::shuffleListFollowsDrawRule_data()
{
    QTest::addColumn<QList<int>>("list");

    QTest::newRow("three") << QList<int>{1, 2, 3};
    QTest::newRow("repeats") << QList<int>{3, 3, 5, 1, 5, 5, 9, 3};
    QList<int> large;
    // The fixed seed keeps this row the same from run to run with the same C library.
    std::srand(12345);
    // 3000 entries drawn from 500 possible values mean at least 2500 repeats, so a single draw
    // often has to remove several entries at once.
    for (int i = 0; i < 3000; ++i)
        large.append(std::rand() % 500);
    QTest::newRow("large with many repeats") << large;
    QList<int> oddSize;
    // 1023 different values, so each draw removes exactly one entry and the length passes through
    // every size from 1023 down to 1.
    for (int i = 0; i < 1023; ++i)
        oddSize.append(i);
    QTest::newRow("one short of a power of two") << oddSize;
}

void TestTextUtils::shuffleListFollowsDrawRule()
{
    QFETCH(QList<int>, list);

    // Several seeds are tried, as one order could agree by chance, above all for the short lists.
    for (const unsigned seed : {1u, 42u, 20090731u}) {
        std::srand(seed);
        const QList<int> expected = referenceShuffle(list);
        // Seeding again rewinds rand(), so the helper sees the same numbers as the reference.
        // Without it the helper would carry on where the reference stopped.
        std::srand(seed);
        QList<int> shuffled = list;
        ::shuffleList(shuffled);
        // The order itself is compared here, with nothing sorted. Any change to how the helper
        // uses rand() shows up, even if its result is just as random.
        QCOMPARE(shuffled, expected);
    }
}

// The include below brings in the code moc generates for Q_OBJECT. It is needed because the class
// is declared in a .cpp file, and it must come after the class.
QUILLOMAR_TEST_MAIN(TestTextUtils)
#include "tst_TextUtils.moc"
