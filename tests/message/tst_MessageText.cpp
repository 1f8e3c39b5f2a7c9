/*
 * Table-driven checks of the helpers that split, unfold, look up and decode header bytes. Each
 * _data function fills rows of input, and the function it is named after runs once per row on the
 * free function under test. The header look-up exists twice, as a walk over the block and as
 * HeaderLineIndex, and the two are held together here: the index runs on the rows of the walk, and
 * its decoded values are compared with those of the walk for every combination of flags.
 */
#include "message/MessageText.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// The byte-level helpers every message parser shares.
class TestMessageText : public QObject
{
    Q_OBJECT

private slots:
    void splitLines_data();
    void splitLines();
    void unfoldHeaderBlock_data();
    void unfoldHeaderBlock();
    void unfoldingWithoutFoldsSharesTheBytes();
    void findRawHeader_data();
    void findRawHeader();
    void headerLineIndexFindsWhatTheWalkFinds_data();
    void headerLineIndexFindsWhatTheWalkFinds();
    void headerLineIndexKeepsItsBytes();
    void unquoteHeaderValue_data();
    void unquoteHeaderValue();
    void headerField_data();
    void headerField();
    void decodedHeaderField_data();
    void decodedHeaderField();
    void indexedDecodingAgreesWithTheWalk_data();
    void indexedDecodingAgreesWithTheWalk();
    void firstBlankLine_data();
    void firstBlankLine();
};

void TestMessageText::splitLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("dropTrailingEmpty");
    QTest::addColumn<QList<QByteArray>>("expected");

    using L = QList<QByteArray>;
    // Each LF separates two pieces, so three of them give four: a, b and two empty ones. Dropping
    // takes empty pieces off the end only and leaves those between lines alone, as the third row
    // shows.
    QTest::newRow("trailing empties kept")
            << QByteArray("a\nb\n\n") << false << L{"a", "b", "", ""};
    QTest::newRow("trailing empties dropped") << QByteArray("a\nb\n\n") << true << L{"a", "b"};
    QTest::newRow("inner empty kept when dropping")
            << QByteArray("a\n\nb\n") << true << L{"a", "", "b"};
    // No bytes give no pieces at all, not one empty piece, even with trailing empties kept.
    QTest::newRow("empty input") << QByteArray() << false << L{};
    QTest::newRow("one LF") << QByteArray("\n") << false << L{"", ""};
    QTest::newRow("one LF dropped") << QByteArray("\n") << true << L{};
    QTest::newRow("no LF") << QByteArray("abc") << true << L{"abc"};
    // The length 5 is given because the text would otherwise end at the NUL; the splitter must
    // treat NUL as an ordinary byte.
    QTest::newRow("NUL kept") << QByteArray("a\0b\nc", 5) << false << L{QByteArray("a\0b", 3), "c"};
}

void TestMessageText::splitLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, dropTrailingEmpty);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(::splitLines(bytes, dropTrailingEmpty), expected);
}

void TestMessageText::unfoldHeaderBlock_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("tab fold") << QByteArray("Subject: a\n\tb\n") << QByteArray("Subject: a b\n");
    // Only the first blank is part of the fold. Of the three after the LF one stands for the fold
    // and two are kept, so three remain.
    QTest::newRow("further blanks kept") << QByteArray("A: x\n   y\n") << QByteArray("A: x   y\n");
    // Within quotes the fold vanishes with its first blank, so nothing is put between the comma
    // and John.
    QTest::newRow("quoted display name closes up") << QByteArray("From: \"Doe,\n John\" <j@x>\n")
                                                   << QByteArray("From: \"Doe,John\" <j@x>\n");
    // The quote after the backslash is escaped, so the quotes are still open at the fold and b and
    // c close up to bc. In the next row the backslash escapes a backslash, the quote closes, and
    // the fold leaves a space.
    QTest::newRow("escaped quote does not close the quotes")
            << QByteArray("A: \"a\\\" b\n c\"\n") << QByteArray("A: \"a\\\" bc\"\n");
    QTest::newRow("escaped backslash before quote closes them")
            << QByteArray("A: \"a\\\\\" b\n c\n") << QByteArray("A: \"a\\\\\" b c\n");
    // The quote after 12 never closes, so its fold counts as quoted. The next row checks that this
    // state ends with the header: Received unfolds with a space again.
    QTest::newRow("unbalanced quote folds its own header")
            << QByteArray("Subject: 12\" pizza\n tonight\n")
            << QByteArray("Subject: 12\" pizzatonight\n");
    QTest::newRow("unbalanced quote stops at the next header")
            << QByteArray("Subject: 12\" pizza\nReceived: from x\n\tby y\n")
            << QByteArray("Subject: 12\" pizza\nReceived: from x by y\n");
    QTest::newRow("fold at the very end") << QByteArray("A: b\n\t") << QByteArray("A: b ");
    QTest::newRow("several folds")
            << QByteArray("A: 1\n 2\n\t3\nB: 4\n") << QByteArray("A: 1 2 3\nB: 4\n");
    QTest::newRow("text after the last fold kept")
            << QByteArray("A: 1\n 2\nB: 3\nC: 4") << QByteArray("A: 1 2\nB: 3\nC: 4");
}

void TestMessageText::unfoldHeaderBlock()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(::unfoldHeaderBlock(bytes), expected);
}

void TestMessageText::unfoldingWithoutFoldsSharesTheBytes()
{
    const QByteArray bytes("A: 1\nB: \"2\n");
    const QByteArray unfolded = ::unfoldHeaderBlock(bytes);
    QCOMPARE(unfolded, bytes);
    // Equal bytes would pass with a copy too; isSharedWith() is what proves that the input buffer
    // itself came back.
    QVERIFY(unfolded.isSharedWith(bytes));
}

void TestMessageText::findRawHeader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("A: 1\nSubject: hi\n") << QByteArray("Subject")
                           << QByteArray("hi");
    QTest::newRow("name case ignored")
            << QByteArray("SUBJECT: hi\n") << QByteArray("subject") << QByteArray("hi");
    QTest::newRow("blank before colon")
            << QByteArray("Subject : x\n") << QByteArray("Subject") << QByteArray("x");
    // An empty expectation stands for both a missing header and an empty value, as QByteArray
    // compares null and empty as equal.
    QTest::newRow("longer name is another header")
            << QByteArray("X-Subject: y\n") << QByteArray("Subject") << QByteArray();
    QTest::newRow("prefix of a longer name")
            << QByteArray("Subjects: y\n") << QByteArray("Subject") << QByteArray();
    QTest::newRow("first occurrence wins")
            << QByteArray("A: 1\nA: 2\n") << QByteArray("A") << QByteArray("1");
    QTest::newRow("continuation joined")
            << QByteArray("A: 1\n 2\n\t3\nB: x\n") << QByteArray("A") << QByteArray("1 2 3");
    QTest::newRow("continuation keeps further blanks")
            << QByteArray("A: 1\n   2\n") << QByteArray("A") << QByteArray("1   2");
    QTest::newRow("continuation line is no candidate")
            << QByteArray("A: 1\n B: 2\n") << QByteArray("B") << QByteArray();
    QTest::newRow("body not searched")
            << QByteArray("A: 1\n\nB: 2\n") << QByteArray("B") << QByteArray();
    // Blanks after the colon are skipped, but one at the end of the value stays, so v keeps its
    // trailing blank.
    QTest::newRow("white space after colon skipped")
            << QByteArray("A:\t  v \n") << QByteArray("A") << QByteArray("v ");
    QTest::newRow("empty value") << QByteArray("A:\nB: 2\n") << QByteArray("A") << QByteArray();
    QTest::newRow("no final LF") << QByteArray("A: 1") << QByteArray("A") << QByteArray("1");
    QTest::newRow("no colon") << QByteArray("Subject x\n") << QByteArray("Subject") << QByteArray();
    QTest::newRow("name fills the rest")
            << QByteArray("Subject") << QByteArray("Subject") << QByteArray();
    QTest::newRow("empty name") << QByteArray(": x\n") << QByteArray() << QByteArray();
    QTest::newRow("first line may be a continuation")
            << QByteArray(" A: 1\nA: 2\n") << QByteArray("A") << QByteArray("2");
    // The header ends at the first LF LF. A single LF at the start is not that, so A is found,
    // while a text that starts with two has no header at all.
    QTest::newRow("an empty first line belongs to the header")
            << QByteArray("\nA: 1\n\nB: 2\n") << QByteArray("A") << QByteArray("1");
    QTest::newRow("nothing after the empty line counts")
            << QByteArray("\nA: 1\n\nB: 2\n") << QByteArray("B") << QByteArray();
    QTest::newRow("a value does not fold across the empty line")
            << QByteArray("A: 1\n\n 2\n") << QByteArray("A") << QByteArray("1");
    QTest::newRow("header of only an empty line")
            << QByteArray("\n\nA: 1\n") << QByteArray("A") << QByteArray();
    // The name is matched as a whole and not cut at the first colon, so A:B finds its line. The
    // next row does not match it, since the blank after its first colon is not in the name.
    QTest::newRow("name holding a colon")
            << QByteArray("A:B: 1\nA: 2\n") << QByteArray("A:B") << QByteArray("1");
    QTest::newRow("name holding a colon, plain line")
            << QByteArray("A: B: 1\n") << QByteArray("A:B") << QByteArray();
    // The blank in the asked name has to be there in the line, so the first Subject is passed over
    // and the answer is b.
    QTest::newRow("name ending in a blank")
            << QByteArray("Subject: a\nSubject : b\n") << QByteArray("Subject ") << QByteArray("b");
    QTest::newRow("repeated name after other lines")
            << QByteArray("Received: one\nX: 1\nReceived: two\n") << QByteArray("received")
            << QByteArray("one");
    QTest::newRow("colon only on a continuation line")
            << QByteArray("A\n : 1\nA: 2\n") << QByteArray("A") << QByteArray("2");
    QTest::newRow("8-bit bytes before the colon")
            << QByteArray("X-\xe9t\xe9: 1\nX-\xc9T\xc9: 2\n") << QByteArray("x-\xe9t\xe9")
            << QByteArray("1");
}

void TestMessageText::findRawHeader()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    QCOMPARE(::findRawHeader(text, name), expected);
}

// The index built in one pass must answer every look-up as the walk over
// the block does.
void TestMessageText::headerLineIndexFindsWhatTheWalkFinds_data()
{
    // Sharing the rows means that a case added for the walk is checked on the index as well.
    findRawHeader_data();
}

void TestMessageText::headerLineIndexFindsWhatTheWalkFinds()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    const HeaderLineIndex index(text);
    QCOMPARE(index.find(name), expected);
    // Asked again and for other names in between, the answer stays.
    (void)index.find("Other");
    QCOMPARE(index.find(name), expected);
}

void TestMessageText::headerLineIndexKeepsItsBytes()
{
    QByteArray block("Subject: first\n");
    const HeaderLineIndex index(block);
    // Both words have five letters, so the bytes could be changed in place; the index must still
    // answer from what it was built with.
    block.replace("first", "other");
    QCOMPARE(index.find("Subject"), QByteArray("first"));
    QCOMPARE(index.block(), QByteArray("Subject: first\n"));
}

void TestMessageText::unquoteHeaderValue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("keepQuotes");
    QTest::addColumn<QByteArray>("expected");

    // The value reads "Doe \"JJ\" John" <a@b>. keepQuotes spares the enclosing quotes only; the
    // escaping backslashes go either way, so the kept form has bare inner quotes.
    const QByteArray name("\"Doe \\\"JJ\\\" John\" <a@b>");
    QTest::newRow("quotes dropped") << name << false << QByteArray("Doe \"JJ\" John <a@b>");
    QTest::newRow("quotes kept") << name << true << QByteArray("\"Doe \"JJ\" John\" <a@b>");
    QTest::newRow("backslash outside quotes stays")
            << QByteArray("a\\b") << true << QByteArray("a\\b");
    QTest::newRow("escaped backslash") << QByteArray("\"a\\\\b\"") << false << QByteArray("a\\b");
    QTest::newRow("trailing backslash inside quotes")
            << QByteArray("\"a\\") << false << QByteArray("a");
}

void TestMessageText::unquoteHeaderValue()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, keepQuotes);
    QFETCH(QByteArray, expected);
    QCOMPARE(::unquoteHeaderValue(value, keepQuotes), expected);
}

void TestMessageText::headerField_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("stripComments");
    QTest::addColumn<bool>("unescape");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("comments removed, blanks kept")
            << QByteArray("(x) box (y)") << true << true << QByteArray(" box ");
    QTest::newRow("comments kept")
            << QByteArray("(x) box (y)") << false << true << QByteArray("(x) box (y)");
    // A comment ends at the first closing parenthesis. From a (b (c) d) e only (b (c) is cut,
    // which leaves a, two blanks and d) e.
    QTest::newRow("no nesting") << QByteArray("a (b (c) d) e") << true << true
                                << QByteArray("a  d) e");
    QTest::newRow("unclosed comment removes the rest")
            << QByteArray("a (b") << true << true << QByteArray("a ");
    QTest::newRow("quotes do not protect comments")
            << QByteArray("\"a (b)\" c") << true << false << QByteArray("\"a \" c");
    // Unescaping first turns \( into a plain parenthesis, which then opens a comment. It ends at
    // the first closing one, so just the quote and the a are left.
    QTest::newRow("unescape before comment removal")
            << QByteArray("\"a\\(\" (b)") << true << true << QByteArray("\"a");
}

void TestMessageText::headerField()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, stripComments);
    QFETCH(bool, unescape);
    QFETCH(QByteArray, expected);
    // The (z) in the body must not reach the result: neither look-up nor comment removal may go
    // past the blank line.
    const QByteArray text = "X: " + value + "\n\nbody (z)\n";
    QCOMPARE(::headerField(text, "x", stripComments, unescape, true), expected);
}

void TestMessageText::decodedHeaderField_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("trimmed after comment removal")
            << QByteArray("(x) box (y)") << QStringLiteral("box");
    QTest::newRow("encoded word") << QByteArray("=?iso-8859-1?q?J=F6rg?= x")
                                  << (QStringLiteral("J") + QChar(0xF6) + QStringLiteral("rg x"));
    // Raw 8-bit bytes name no charset, so e9 maps straight to U+00E9.
    QTest::newRow("8-bit bytes read as Latin-1")
            << QByteArray("caf\xe9") << (QStringLiteral("caf") + QChar(0xE9));
}

void TestMessageText::decodedHeaderField()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const QByteArray text = "X: " + value + "\n";
    QCOMPARE(::decodedHeaderField(text, "X", true, true, true), expected);
}

// The index answers the usual one-line ASCII value without the decoder;
// whatever the value and the flags, it must give what the walk gives, down
// to a null text for an empty value.
void TestMessageText::indexedDecodingAgreesWithTheWalk_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("name");

    // Each value is used in three rows below, plain, after a tab and folded, which makes 45 from
    // these 15. The NUL value needs its length of 3, and the UTF-8 literal is split because the e
    // would otherwise be read as one more hex digit.
    const QList<QPair<const char *, QByteArray>> values{
            {"plain", "Meeting notes"},
            {"blanks around", "  padded value \t "},
            {"empty", ""},
            {"blanks only", "   "},
            {"carriage return only", "\r"},
            {"quotes and escapes", "\"Doe \\\"JJ\\\" John\" <a@b>"},
            {"comments", "box (comment) here (x)"},
            {"unclosed comment", "a (b"},
            {"encoded word", "=?iso-8859-1?q?J=F6rg?= x"},
            {"equals sign without a word", "a=b ?= c =?"},
            {"broken encoded word", "=?utf-8?x?abc?="},
            {"8-bit Latin-1", "caf\xe9"},
            {"UTF-8", "Gr\xc3\xbc\xc3\x9f" "e"},
            {"NUL byte", QByteArray("a\0b", 3)},
            {"control bytes", "a\x01\x7f b"},
    };
    for (const auto &value : values) {
        QTest::addRow("%s", value.first) << ("A: 1\nX: " + value.second + "\nZ: 2\n") << QByteArray("x");
        QTest::addRow("%s, tab after the colon", value.first)
                << ("X:\t" + value.second + "\n") << QByteArray("X");
        QTest::addRow("%s, folded", value.first)
                << ("X: " + value.second + "\n\tmore (y)\nZ: 2\n") << QByteArray("X");
    }
    QTest::newRow("blank before the colon") << QByteArray("X : v\n") << QByteArray("x");
    QTest::newRow("absent") << QByteArray("A: 1\n") << QByteArray("X");
    QTest::newRow("name with a blank") << QByteArray("X Y: v\n") << QByteArray("X Y");
    QTest::newRow("first of two") << QByteArray("x: one\nX: two\n") << QByteArray("X");
    QTest::newRow("last line without LF") << QByteArray("A: 1\nX: end") << QByteArray("X");
}

void TestMessageText::indexedDecodingAgreesWithTheWalk()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, name);
    // The index starts on another block and is then reset, so entries left over from the old block
    // would show.
    HeaderLineIndex index(QByteArray("Other: block\n"));
    index.reset(block);
    // Each bit is one flag, so 0 to 7 covers all eight combinations; 5, for instance, strips
    // comments and keeps quotes without unescaping.
    for (int flags = 0; flags < 8; ++flags) {
        const bool strip = flags & 1;
        const bool unescape = flags & 2;
        const bool keepQuotes = flags & 4;
        const QString walked = ::decodedHeaderField(block, name, strip, unescape, keepQuotes);
        const QString indexed = ::decodedHeaderField(index, name, strip, unescape, keepQuotes);
        QCOMPARE(indexed, walked);
        // QString compares null and empty as equal, so the null state needs its own check.
        QCOMPARE(indexed.isNull(), walked.isNull());
    }
}

void TestMessageText::firstBlankLine_data()
{
    QTest::addColumn<QByteArray>("text");
    // There is no expected column: the test takes indexOf("\n\n") as the answer. A blank line has
    // to be two LFs in a row, so in the row with a space the answer is 9 and not 4, and a text
    // without one gives -1.
    QTest::newRow("header and body") << QByteArray("A: 1\nB: 2\n\nbody\n\nmore");
    QTest::newRow("first line empty") << QByteArray("\nA: 1\n\n");
    QTest::newRow("starts with a blank line") << QByteArray("\n\nA");
    QTest::newRow("ends with LF LF") << QByteArray("A: 1\n\n");
    QTest::newRow("ends with one LF") << QByteArray("A: 1\n");
    QTest::newRow("blank line with a space") << QByteArray("A: 1\n \n\tx\n\nb");
    QTest::newRow("CR between") << QByteArray("A: 1\n\r\n\n");
    QTest::newRow("three LFs") << QByteArray("A\n\n\n");
    QTest::newRow("none") << QByteArray("A: 1");
    QTest::newRow("empty") << QByteArray();
}

void TestMessageText::firstBlankLine()
{
    QFETCH(QByteArray, text);
    QCOMPARE(::firstBlankLine(text), text.indexOf("\n\n"));
}

QUILLOMAR_TEST_MAIN(TestMessageText)
#include "tst_MessageText.moc"
