/*
 * Feeds lines and whole messages to the tokeniser and compares the exact token lists, order
 * included. The lower tests call addClassifierTokens directly with a line, a prefix, a result list
 * and a set of tokens already seen; the caller owns the last two and keeps them from line to line,
 * which is how repeats are dropped over a whole message. The upper tests build a Message and ask
 * for classifierTokens, classifierText or classifierParts. One of them rebuilds the tokens from
 * classifierText with its own small header parser, so a change to either path must keep the two in
 * step.
 */
#include "message/JunkTokens.h"

#include "message/Message.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// The junk classifier's tokens: the word splitter line by line, and what a
// whole message yields from its headers, part headers and text parts.
class TestJunkTokens : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared, and a slot named like a test plus
    // "_data" fills the table whose rows that test then fetches one by one.
    void words_data();
    void words();
    void seenTokensAreNotRepeated();

    void messageTokens_data();
    void messageTokens();
    void classifierTextOfMultipart();
    void tokensFollowClassifierText_data();
    void tokensFollowClassifierText();
    void classifierPartsClearsAndFills();
};

namespace {

// Decodes the items as UTF-8, as the row helper below does with its input lines, so both sides of
// a comparison are read alike.
QStringList latin1List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

} // namespace

void TestJunkTokens::words_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected");

    const QString none;
    // The prefix defaults to a null string, so tokens of those rows are the bare words.
    const auto row
            = [&](const char *name, const char *line, std::initializer_list<const char *> tokens,
                  const QString &prefix = QString()) {
                  QTest::newRow(name) << QString::fromUtf8(line) << prefix << latin1List(tokens);
              };
    row("letters lower-cased", "Cheap PILLS now", {"cheap", "pills", "now"});
    row("single quotes stripped", "'quoted' words", {"quoted", "words"});
    row("apostrophe inside kept", "don't", {"don't"});
    row("dollar amount is digits", "$100 only", {"only"});
    // The dollar sign is not part of a word. "$100" leaves "100", which is dropped as digits only,
    // while "$100s" leaves "100s", which has a letter and stays.
    row("dollar with letters", "$100s", {"100s"});
    row("thousands separators", "1,000,000", {"1,000,000"});
    row("decimal point", "x2.5 and 3.14", {"x2.5", "and", "3.14"});
    // Digits joined by a comma or a point count as more than plain digits and stay, but a hyphen
    // between numbers splits: "1999-2000" becomes two words of digits only, and both are dropped.
    row("year range splits", "1999-2000", {});
    row("range after decimal", "1.5-2xy", {"1.5", "2xy"});
    row("hyphenated word", "e-mail a1-b2", {"e-mail", "a1-b2"});
    // A comma holds a word together only between digits. Here a letter follows it, so "12" ends
    // there and is dropped, and "abc" starts afresh.
    row("comma after digit before letter", "12,abc", {"abc"});
    row("period ends word", "end.Next", {"end", "next"});
    // This row and the next three fix the length range at 3 to 15 characters. It is measured after
    // the punctuation at both ends is stripped: the "--...!!" row is 19 characters long as written
    // but 15 once stripped, so it is kept.
    row("two letters too short", "ab cd", {});
    row("fifteen letters", "abcdefghijklmno", {"abcdefghijklmno"});
    row("sixteen letters", "abcdefghijklmnop", {});
    row("limit after stripping", "--abcdefghijklmno!!", {"abcdefghijklmno"});
    row("exclamation inside kept", "wow!!now !!!", {"wow!!now"});
    row("pound sign", "£5off £50", {"5off"});
    // Each accented letter ends the word before it. "naïveté" falls into "na", too short to keep,
    // and "vet".
    row("non-ASCII ends word", "café naïveté", {"caf", "vet"});
    // The digit here is a Unicode digit but not an ASCII one, so it splits like an accented
    // letter; "ab" and "cd" are then too short.
    row("non-ASCII digits end word", "ab٣cd abc٣", {"abc"});
    row("punctuation splits", "one;two/three<four>", {"one", "two", "three", "four"});
    // The limits apply to the bare word: "hi" is dropped although "subject*hi" would be long
    // enough. The leading colon is there because header lines are passed on from their colon
    // onwards, and it adds no token.
    row("prefix applies, limit on word", ": hi there", {"subject*there"},
        QStringLiteral("subject*"));
    row("empty line", "", {});
}

void TestJunkTokens::words()
{
    QFETCH(QString, line);
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);
    QStringList tokens;
    QSet<QString> seen;
    addClassifierTokens(line, prefix, tokens, seen);
    QCOMPARE(tokens, expected);
    // The set must hold the tokens with their prefix, just as the list does, or the same word
    // under another prefix would count as a repeat.
    QCOMPARE(seen, QSet<QString>(expected.cbegin(), expected.cend()));
}

void TestJunkTokens::seenTokensAreNotRepeated()
{
    QStringList tokens;
    QSet<QString> seen;
    // All three calls share one list and one set. Words are lower-cased before the lookup, so the
    // first call adds "cheap" once, the second adds only "offer", and the third adds
    // "subject*cheap", since the prefix makes it a different token.
    addClassifierTokens(QStringLiteral("cheap Cheap CHEAP"), QString(), tokens, seen);
    addClassifierTokens(QStringLiteral("cheap offer"), QString(), tokens, seen);
    addClassifierTokens(QStringLiteral("cheap"), QStringLiteral("subject*"), tokens, seen);
    QCOMPARE(tokens, latin1List({"cheap", "offer", "subject*cheap"}));
}

void TestJunkTokens::messageTokens_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("header words carry the name")
            << QByteArray("Subject: Cheap pills now\n\n") << QStringList()
            << latin1List({"subject*cheap", "subject*pills", "subject*now"});
    QTest::newRow("same word in subject and text, once each")
            << QByteArray("Subject: cheap cheap\n\nCheap CHEAP offer\ncheap\n") << QStringList()
            << latin1List({"subject*cheap", "cheap", "offer"});
    // A name with a digit or a blank in it loses its whole line, value included, so "secret"
    // appears nowhere.
    QTest::newRow("names with digits or blanks are skipped")
            << QByteArray("X-Spam2: secret\nBad Name: secret\nTo: friend\n\n") << QStringList()
            << latin1List({"to*friend"});
    QTest::newRow("ignored names are skipped")
            << QByteArray("Received: from relay\nSubject: hello\n\n") << latin1List({"received"})
            << latin1List({"subject*hello"});
    QTest::newRow("line without colon has no prefix")
            << QByteArray("Subject: hello\nloose words here\n\n") << QStringList()
            << latin1List({"subject*hello", "loose", "words", "here"});
    QTest::newRow("address split at @ and dots")
            << QByteArray("From: Ann <ann@example.com>\n\n") << QStringList()
            << latin1List({"from*ann", "from*example", "from*com"});
    QTest::newRow("folded header unfolded")
            << QByteArray("Subject: one\n\ttwo three\n\n") << QStringList()
            << latin1List({"subject*one", "subject*two", "subject*three"});
    // The soft line break joins "Super" and "long" into one word, and "=3D" decodes to "=", which
    // splits "deal" from "now". Ignoring the encoding header keeps its own words out of the
    // result.
    QTest::newRow("text decoded from quoted-printable") << QByteArray(
            "Content-Transfer-Encoding: quoted-printable\n\nSuper=\nlong deal=3Dnow\n")
                                                        << latin1List({"content-transfer-encoding"})
                                                        << latin1List({"superlong", "deal", "now"});
    QTest::newRow("image data read as text")
            << QByteArray("Content-Type: image/gif\nContent-Transfer-Encoding: base64\n\n"
                          "R0lGODlhIGhpZGRlbiB3b3Jkcw==\n")
            << latin1List({"content-type", "content-transfer-encoding"})
            << latin1List({"gif89a", "hidden", "words"});
    QTest::newRow("attachment data left out")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                          "Content-Type: text/plain\n\nvisible\n--b\n"
                          "Content-Type: application/octet-stream\n\nhidden\n--b--\n")
            << latin1List({"content-type"}) << latin1List({"visible"});
}

void TestJunkTokens::messageTokens()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, expected);
    Message m(message);
    QCOMPARE(m.classifierTokens(QSet<QString>(ignored.cbegin(), ignored.cend())), expected);
}

void TestJunkTokens::classifierTextOfMultipart()
{
    Message message(QByteArray("Subject: two\n"
                               "Content-Type: multipart/alternative; boundary=b\n\n"
                               "--b\nContent-Type: text/plain\n\nplain words\n"
                               "--b\nContent-Type: text/html;\n charset=us-ascii\n\n<b>bold</b>\n"
                               "--b--\n"));
    // The order is fixed: message header, part headers, one empty line, then the text parts. The
    // folded Content-Type comes out as one line, and HTML keeps its tags.
    QCOMPARE(message.classifierText(),
             QStringLiteral("Subject: two\n"
                            "Content-Type: multipart/alternative; boundary=b\n"
                            "Content-Type: text/plain\n"
                            "Content-Type: text/html; charset=us-ascii\n"
                            "\n"
                            "plain words\n"
                            "<b>bold</b>\n"));
    // "text" occurs in both part headers but is listed once, while "plain" appears twice because
    // the header's copy has a prefix. The "b" of the tags and of the boundary is too short.
    QCOMPARE(message.classifierTokens({}),
             latin1List({"subject*two", "content-type*multipart", "content-type*alternative",
                         "content-type*boundary", "content-type*text", "content-type*plain",
                         "content-type*html", "content-type*charset", "content-type*us-ascii",
                         "plain", "words", "bold"}));
}

// Whatever shape the header takes, the tokens are those of classifierText's
// lines: header lines (up to the first empty one) with their lower-case
// name as prefix, the rest without. The tokens are read without making that
// text, so the shapes where the two could part are checked against it.
void TestJunkTokens::tokensFollowClassifierText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no empty line: no header lines")
            << QByteArray("Subject: one two\nmore words\n");
    QTest::newRow("no line end at all") << QByteArray("Subject: lonely words");
    QTest::newRow("empty message") << QByteArray();
    QTest::newRow("an empty line first") << QByteArray("\nbody words\nSubject: not header\n");
    // The literals are split after "\xa3" because a hex escape takes every hex digit that follows;
    // "\xa3100" would be read as one oversized character.
    QTest::newRow("8-bit bytes in header and text")
            << QByteArray("Subject: caf\xe9 \xa3" "100 d\xe9j\xe0\n\nprix \xe9t\xe9 \xa3" "5\n");
    QTest::newRow("a fold of a blank line")
            << QByteArray("Subject: first\n \n second\nTo: you\n\ntext words\n");
    QTest::newRow("a quoted fold") << QByteArray("Subject: \"a\n b\" c\n\nt words\n");
    QTest::newRow("CR LF line ends")
            << QByteArray("Subject: crlf\r\n folded\r\nX-Name: val\r\n\r\nbody here\r\n");
    QTest::newRow("several empty lines after the header")
            << QByteArray("Subject: s\n\n\n\nafter blank lines\n");
    QTest::newRow("part header beginning with a blank")
            << QByteArray("Subject: parts\nContent-Type: multipart/mixed; boundary=b\n\n"
                          "--b\n Content-Type: text/plain\nX-Part: inner\n\nword one\n"
                          "--b\nContent-Type: text/plain\n\nword two\n--b--\n");
    QTest::newRow("part without its own header")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nplain part\n"
                          "--b--\n");
    QTest::newRow("ignored name and odd names")
            << QByteArray("Received: from relay\nX-Two2: skipped\nBad Name: skipped\n"
                          ": empty name\nSubject: kept\n\ntext\n");
}

void TestJunkTokens::tokensFollowClassifierText()
{
    QFETCH(QByteArray, message);
    const QSet<QString> ignored{QStringLiteral("received")};
    Message m(message);
    const QString text = m.classifierText();
    QStringList expected;
    QSet<QString> seen;
    bool inHeaders = true;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // The first empty line ends the header for good. Later ones change nothing, and a colon in
        // the lines after it no longer makes a prefix.
        if (line.isEmpty()) {
            inHeaders = false;
            continue;
        }
        const qsizetype colon = inHeaders ? line.indexOf(QLatin1Char(':')) : -1;
        if (colon < 0) {
            addClassifierTokens(line, {}, expected, seen);
            continue;
        }
        const QString name = line.first(colon).toString().toLower();
        // An empty name passes this check, as the loop finds nothing to object to, so ": empty
        // name" gives tokens with the bare prefix "*".
        bool plain = true;
        for (const QChar c : name)
            plain = plain && ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                              || c == QLatin1Char('-'));
        if (!ignored.contains(name) && plain)
            addClassifierTokens(line.sliced(colon), QString(name + QLatin1Char('*')), expected,
                                seen);
    }
    QCOMPARE(m.classifierTokens(ignored), expected);
}

void TestJunkTokens::classifierPartsClearsAndFills()
{
    Message message(QByteArray("Subject: s\n\nbody text\n"));
    // The outputs start out filled so that a call that appends, or leaves one untouched, shows up.
    QByteArray headers = "stale";
    QByteArray partHeaders = "stale";
    QString text = QStringLiteral("stale");
    QByteArray body = "stale";
    QVERIFY(message.classifierParts(headers, partHeaders, text, body));
    QCOMPARE(headers, QByteArray("Subject: s\n\n"));
    QCOMPARE(partHeaders, QByteArray());
    // The decoded text gets one line break more than the raw body, while the header bytes keep
    // their closing empty line.
    QCOMPARE(text, QStringLiteral("body text\n\n"));
    QCOMPARE(body, QByteArray("body text\n"));
    QVERIFY(message.structure());
}

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included here, after the
// class is complete.
QUILLOMAR_TEST_MAIN(TestJunkTokens)
#include "tst_JunkTokens.moc"
