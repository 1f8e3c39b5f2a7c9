/*
 * HeaderValue::parse() splits a structured header into a main value and a parameter map, and these
 * tests pin down the result for ordinary, odd and very large input. Most cases are rows that parse
 * into a fresh object and compare the return value, the main value and the entire map. Starred
 * names get the most attention: numbered pieces are joined, percent codes decoded and the result
 * stored under the plain name. Further tests reuse one object for several calls, because the map
 * is not emptied between them.
 */
#include "message/HeaderValue.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTest>

namespace {

// The parameter map as "name=value" lines in name order, so a table row
// can state it in one readable list.
QStringList paramLines(const QMap<QString, QString> &params)
{
    // QMap iterates in key order, so expected lists must be sorted by name and not by position in
    // the header: "m=1" comes before "n*1=y" even if it was written later.
    QStringList lines;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        lines.append(it.key() + QLatin1Char('=') + it.value());
    return lines;
}

} // namespace

class TestHeaderValue : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void laterParseKeepsEarlierParameters();
    void failedParseKeepsParameters();
    void paramIgnoresCase();
    void hostileContinuationsAreBounded_data();
    void hostileContinuationsAreBounded();
};

void TestHeaderValue::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("params");

    QTest::newRow("content type") << QStringLiteral("text/plain; charset=\"utf-8\"; format=flowed")
                                  << true << QStringLiteral("text/plain")
                                  << QStringList{QStringLiteral("charset=utf-8"),
                                                 QStringLiteral("format=flowed")};
    QTest::newRow("semicolon inside quotes")
            << QStringLiteral("attachment; filename=\"a;b.txt\"") << true
            << QStringLiteral("attachment") << QStringList{QStringLiteral("filename=a;b.txt")};
    // Just the parameter names are lower-cased; the main value keeps its capital letter.
    QTest::newRow("names lower-cased, blanks trimmed")
            << QStringLiteral("  Attachment ;  FileName = x.txt ") << true
            << QStringLiteral("Attachment") << QStringList{QStringLiteral("filename=x.txt")};
    // Without the C++ escapes the parameter reads f="x\"y\\z", which gives x"y\z.
    QTest::newRow("backslash escapes resolved")
            << QStringLiteral("a; f=\"x\\\"y\\\\z\"") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("f=x\"y\\z")};
    QTest::newRow("piece without equals ignored")
            << QStringLiteral("a; junk; b=c") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("b=c")};
    // Names are lower-cased before they are stored, so b and B are one entry and the later value
    // wins.
    QTest::newRow("repeated name keeps last")
            << QStringLiteral("a; b=1; B=2") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("b=2")};
    // The piece is split at its first equals sign; later ones belong to the value.
    QTest::newRow("value with equals") << QStringLiteral("a; b=x=y") << true << QStringLiteral("a")
                                       << QStringList{QStringLiteral("b=x=y")};

    // The star after the number marks an encoded piece. Piece 0 gives "a " from a%20, piece 1 has
    // no such star and is taken as written.
    QTest::newRow("continuation encoded then plain")
            << QStringLiteral("attachment; filename*0*=utf-8''a%20; filename*1=b.txt") << true
            << QStringLiteral("attachment") << QStringList{QStringLiteral("filename=a b.txt")};
    QTest::newRow("extended value")
            << QStringLiteral("attachment; filename*=utf-8''%C3%A9.txt") << true
            << QStringLiteral("attachment") << QStringList{QStringLiteral("filename=\u00e9.txt")};
    // The extended form takes the place of the plain one, which senders add for readers that do
    // not know the extended form.
    QTest::newRow("extended replaces plain")
            << QStringLiteral("attachment; filename=old.txt; filename*=utf-8''new.txt") << true
            << QStringLiteral("attachment") << QStringList{QStringLiteral("filename=new.txt")};
    // Pieces are ordered by number, not by position, and the joined "abc" replaces the plain value
    // standing between them.
    QTest::newRow("continuation replaces plain")
            << QStringLiteral("a; name*1=\"b\"; name=old; name*0=\"a\"; name*2=c") << true
            << QStringLiteral("a") << QStringList{QStringLiteral("name=abc")};
    QTest::newRow("pieces out of order")
            << QStringLiteral("a; n*2=c; n*0=a; n*1=b") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=abc")};
    // The two bytes of one character, C3 and A9, lie in different pieces. The bytes have to be
    // joined before the charset is applied; decoding piece by piece would give two broken
    // characters.
    QTest::newRow("multibyte character split across pieces")
            << QStringLiteral("a; t*0*=utf-8''%C3; t*1*=%A9") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("t=\u00e9")};
    // Between the apostrophes stands the language, which is dropped. The byte E9 is é in the named
    // charset.
    QTest::newRow("latin-1 with language")
            << QStringLiteral("a; title*=iso-8859-1'en'caf%E9") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("title=caf\u00e9")};
    // %25 becomes a percent sign, which leaves %41. A second pass would wrongly turn that into
    // "A".
    QTest::newRow("percent decoded once")
            << QStringLiteral("a; n*=us-ascii''%2541") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=%41")};
    // The first two apostrophes delimit charset and language; any after them is text.
    QTest::newRow("apostrophe inside the value")
            << QStringLiteral("a; filename*=utf-8''O'Brien.txt") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("filename=O'Brien.txt")};
    // Without apostrophes there is no charset part, so the whole text is the value and its percent
    // codes still count.
    QTest::newRow("no apostrophes") << QStringLiteral("a; n*=abc%41") << true << QStringLiteral("a")
                                    << QStringList{QStringLiteral("n=abcA")};
    // With a charset that is not known, bytes that form valid UTF-8 are read as such. The next row
    // has a lone E9, which is not valid UTF-8 and comes out as in Latin-1.
    QTest::newRow("unknown charset, utf-8 bytes")
            << QStringLiteral("a; n*=x-unknown''caf%C3%A9") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=caf\u00e9")};
    QTest::newRow("unknown charset, latin-1 bytes")
            << QStringLiteral("a; n*=x-unknown''caf%E9") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=caf\u00e9")};
    QTest::newRow("empty charset")
            << QStringLiteral("a; n*=''%C3%A9") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=\u00e9")};
    // These characters do not fit in Latin-1, so joining the pieces must not pass them through
    // single bytes of that charset.
    QTest::newRow("already decoded text kept")
            << QStringLiteral("a; n*0=\u4e2d; n*1=\u6587") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=\u4e2d\u6587")};

    // Starred names the joining does not take keep their own entry.
    QTest::newRow("gap in the numbers")
            << QStringLiteral("a; n*0=x; n*2=z") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=x"), QStringLiteral("n*2=z")};
    QTest::newRow("not starting at zero")
            << QStringLiteral("a; n*1=y; m=1") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("m=1"), QStringLiteral("n*1=y")};
    // The number is too large for 64 bits, so it is no usable index and the name is kept as text.
    QTest::newRow("huge index") << QStringLiteral("a; n*99999999999999999999=x") << true
                                << QStringLiteral("a")
                                << QStringList{QStringLiteral("n*99999999999999999999=x")};
    QTest::newRow("suffix not a number")
            << QStringLiteral("a; n*foo=x") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n*foo=x")};
    // "01" is not accepted as another spelling of 1, so piece 0 stands alone.
    QTest::newRow("leading zero not a piece")
            << QStringLiteral("a; n*0=x; n*01=y") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=x"), QStringLiteral("n*01=y")};
    // With both forms present the extended one supplies n, and the numbered piece remains under
    // its own name.
    QTest::newRow("extended and continued forms")
            << QStringLiteral("a; n*=utf-8''x; n*0=y") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("n=x"), QStringLiteral("n*0=y")};

    // Blanks before the separator count as a main value that trims to nothing, so parsing fails.
    // The next row has nothing at all there: that separator is skipped and "a=b" becomes the main
    // value, not a parameter.
    QTest::newRow("only blanks before separator")
            << QStringLiteral("   ; a=b") << false << QString() << QStringList();
    QTest::newRow("leading separator")
            << QStringLiteral("; a=b; c=d") << true << QStringLiteral("a=b")
            << QStringList{QStringLiteral("c=d")};
    QTest::newRow("empty") << QString() << false << QString() << QStringList();
    QTest::newRow("separators only")
            << QStringLiteral(";;;") << false << QString() << QStringList();
    // An unclosed quote runs to the end of the value, and the quote
    // character is no part of it.
    QTest::newRow("unclosed quote")
            << QStringLiteral("a; b=\"x; c=d") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("b=x; c=d")};
    QTest::newRow("unclosed quote in a file name")
            << QStringLiteral("attachment; filename=\"report.pdf") << true
            << QStringLiteral("attachment") << QStringList{QStringLiteral("filename=report.pdf")};
    // Junk after the closing quote is ignored: the value is the quoted string.
    QTest::newRow("junk after the closing quote")
            << QStringLiteral("text/html; charset=\"utf-8\"rn") << true
            << QStringLiteral("text/html") << QStringList{QStringLiteral("charset=utf-8")};
    QTest::newRow("junk after the closing quote, then a parameter")
            << QStringLiteral("text/plain; charset=\"iso-8859-1\" x; format=flowed") << true
            << QStringLiteral("text/plain")
            << QStringList{QStringLiteral("charset=iso-8859-1"), QStringLiteral("format=flowed")};
    // The escaped quote does not end the string; the next unescaped one does, and the z after it
    // is dropped.
    QTest::newRow("escaped quote inside, junk after")
            << QStringLiteral("a; f=\"x\\\"y\"z") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("f=x\"y")};
    // A quote is special at the start of a value. Inside a bare value it is an ordinary character.
    QTest::newRow("quote inside an unquoted value kept")
            << QStringLiteral("a; f=x\"y") << true << QStringLiteral("a")
            << QStringList{QStringLiteral("f=x\"y")};
    // An empty value still makes an entry, unlike a piece without an equals sign.
    QTest::newRow("empty quoted value") << QStringLiteral("a; f=\"\"") << true
                                        << QStringLiteral("a") << QStringList{QStringLiteral("f=")};
}

void TestHeaderValue::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, result);
    QFETCH(QString, value);
    QFETCH(QStringList, params);
    HeaderValue header;
    QCOMPARE(header.parse(text), result);
    QCOMPARE(header.value, value);
    QCOMPARE(paramLines(header.params), params);
}

void TestHeaderValue::laterParseKeepsEarlierParameters()
{
    // The second header uses the same two names, so its values must replace those of the first.
    // The plain "name=a" left in the map has to give way to the extended form just as it would
    // within one header.
    HeaderValue header;
    QVERIFY(header.parse(QStringLiteral("text/plain; charset=us-ascii; name=a")));
    QVERIFY(header.parse(QStringLiteral("text/html; charset=utf-8; name*=utf-8''%C3%A9")));
    QCOMPARE(header.value, QStringLiteral("text/html"));
    QCOMPARE(paramLines(header.params),
             (QStringList{QStringLiteral("charset=utf-8"), QStringLiteral("name=\u00e9")}));
}

void TestHeaderValue::failedParseKeepsParameters()
{
    HeaderValue header;
    QVERIFY(header.parse(QStringLiteral("text/plain; charset=utf-8")));
    // The two ways to fail treat the main value differently. With separators alone the old value
    // stays.
    QVERIFY(!header.parse(QStringLiteral(";;")));
    QCOMPARE(header.value, QStringLiteral("text/plain"));
    // Here a blank main value is found and stored as empty before the call fails. The parameter
    // after it is not read, so format does not appear in the map.
    QVERIFY(!header.parse(QStringLiteral("  ; format=flowed")));
    QCOMPARE(header.value, QString());
    QCOMPARE(paramLines(header.params), QStringList{QStringLiteral("charset=utf-8")});
}

void TestHeaderValue::paramIgnoresCase()
{
    HeaderValue header;
    QVERIFY(header.parse(QStringLiteral("text/plain; CharSet=utf-8")));
    // Stored names are lower-case, so the name asked for must be brought to the same form before
    // the lookup.
    QCOMPARE(header.param(QStringLiteral("CHARSET")), QStringLiteral("utf-8"));
    // An absent name gives an empty string; callers cannot tell it from a parameter with an empty
    // value by this comparison.
    QCOMPARE(header.param(QStringLiteral("name")), QString());
}

void TestHeaderValue::hostileContinuationsAreBounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joined");
    // Large enough to expose quadratic work: comparing 20000 pieces with one another would take
    // 400 million steps.
    const int count = 20000;
    QString reversed = QStringLiteral("a");
    QString expected;
    // Counts down so that piece 0 comes last and the whole order has to be turned round. The text
    // %41 must go in with the last arg() call, because a further call would take it for a place
    // marker.
    for (int n = count - 1; n >= 0; --n)
        reversed += QStringLiteral("; n*%1*=%2").arg(n).arg(QStringLiteral("%41"));
    expected = QString(count, QLatin1Char('A'));
    QTest::newRow("many pieces in reverse") << reversed << expected;

    // 20000 different names, each with a piece 1 and no piece 0. Nothing can be joined, and
    // finding that out must stay cheap for every name; n itself does not occur, hence the empty
    // result.
    QString bases = QStringLiteral("a");
    for (int n = 0; n < count; ++n)
        bases += QStringLiteral("; p%1*1=x").arg(n);
    QTest::newRow("many bases without a first piece") << bases << QString();

    // The number is 2 to the power of 64 plus 1. Arithmetic that wraps round would read it as 1
    // and append y to x.
    QTest::newRow("index past 64 bits")
            << QStringLiteral("a; n*0=x; n*18446744073709551617*=y") << QStringLiteral("x");
    // 131072 repeats of six characters, 786432 in all, decode to 131072 letters. This tests the
    // length of one piece instead of the number of pieces.
    QTest::newRow("megabyte piece")
            << QStringLiteral("a; n*0*=utf-8''") + QStringLiteral("%C3%A9").repeated(1 << 17)
            << QStringLiteral("\u00e9").repeated(1 << 17);
}

void TestHeaderValue::hostileContinuationsAreBounded()
{
    QFETCH(QString, text);
    QFETCH(QString, joined);
    // The time covers both parsing and the lookup. The limit of 10 seconds is wide, so a slow
    // machine passes while work that grows out of proportion to the input does not.
    QElapsedTimer timer;
    timer.start();
    HeaderValue header;
    QVERIFY(header.parse(text));
    QCOMPARE(header.param(QStringLiteral("n")), joined);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

QUILLOMAR_TEST_MAIN(TestHeaderValue)
#include "tst_HeaderValue.moc"
