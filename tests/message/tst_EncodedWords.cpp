/*
 * Checks that mail header bytes with encoded words decode to the right text, and that words,
 * address lists and parameter values encode to exact bytes. For the table-driven tests, Qt Test
 * runs the function ending in _data first, then calls the slot of the same name once per row, and
 * QFETCH picks the columns up by name. Two tests need no table: one feeds random input to the
 * decoder, the other sends an encoded address list back through the list parser. The slots share
 * no member state, so a row or a test can be added or run alone.
 */
#include "message/AddressList.h"
#include "message/EncodedWords.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

// Several slots carry the same name as the free function they test. Inside the class the member
// name hides the free one, so the calls are written with a leading "::"; without it,
// decodeEncodedWords(header) would find the slot, which takes no arguments.
class TestEncodedWords : public QObject
{
    Q_OBJECT

private slots:
    void decodeEncodedWords_data();
    void decodeEncodedWords();
    void malformedWordsStayReadable_data();
    void malformedWordsStayReadable();
    void decodingIsLinear_data();
    void decodingIsLinear();
    void randomBytesAreSafe();
    void encodeWord_data();
    void encodeWord();
    void encodeWordRoundTrips_data();
    void encodeWordRoundTrips();
    void encodeAddressList_data();
    void encodeAddressList();
    void encodedAddressListReadsBack();
    void encodeParameterValue_data();
    void encodeParameterValue();
};

void TestEncodedWords::decodeEncodedWords_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("expected");

    QTest::newRow("q latin-1") << QByteArray("=?ISO-8859-1?Q?caf=E9?=")
                               << QStringLiteral("caf\u00e9");
    QTest::newRow("b utf-8") << QByteArray("=?utf-8?B?w6k=?=") << QStringLiteral("\u00e9");
    QTest::newRow("lower-case letters")
            << QByteArray("=?utf-8?b?w6k=?= =?utf-8?q?=C3=A9?=") << QStringLiteral("\u00e9\u00e9");
    QTest::newRow("underscore is blank")
            << QByteArray("=?us-ascii?q?a_b?=") << QStringLiteral("a b");
    // The separator before the text and the "=" of the first escape together look like "?=". A
    // search for the terminator must therefore begin after the separator, or this word would end
    // at once with empty text.
    QTest::newRow("q text starting with an escape")
            << QByteArray("=?utf-8?q?=41?=") << QStringLiteral("A");
    QTest::newRow("empty text") << QByteArray("x=?utf-8?q?"
                                              "?=y")
                                << QStringLiteral("xy");
    // The "*en" after the charset names a language and has to be cut off before the codec is
    // looked up.
    QTest::newRow("language suffix") << QByteArray("=?utf-8*en?q?x?=") << QStringLiteral("x");
    QTest::newRow("charset blanks and case")
            << QByteArray("=? UTF-8 ?Q?x?=") << QStringLiteral("x");
    QTest::newRow("koi8-r") << QByteArray("=?koi8-r?b?8NLJ18XU?=")
                            << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("iso-2022-jp") << QByteArray("=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=")
                                 << QStringLiteral("\u3053\u3093\u306b\u3061\u306f");
    // Mail labelled gb2312 is commonly written in its superset GBK.
    QTest::newRow("gb2312 label with gbk character")
            << QByteArray("=?gb2312?b?1tDOxOlG?=") << QStringLiteral("\u4e2d\u6587\u9555");
    // The newline and blank fall inside the base64 text and are skipped, so the result is the same
    // as for the unfolded w6k=.
    QTest::newRow("base64 folded inside")
            << QByteArray("=?utf-8?b?w6\n k=?=") << QStringLiteral("\u00e9");

    // Adjacent words join; white space around other text stays.
    QTest::newRow("adjacent words join")
            << QByteArray("=?utf-8?q?a?= =?utf-8?q?b?=") << QStringLiteral("ab");
    // White space between two words is dropped even when it holds a line break and the charsets
    // differ.
    QTest::newRow("adjacent words across a fold")
            << QByteArray("=?utf-8?q?a?=\n\t =?iso-8859-1?q?b?=") << QStringLiteral("ab");
    // Only raw white space between words is dropped. The underscore belongs to the first word's
    // text, so its blank survives.
    QTest::newRow("blank inside a word kept")
            << QByteArray("=?utf-8?q?a_?= =?utf-8?q?b?=") << QStringLiteral("a b");
    QTest::newRow("text between words kept")
            << QByteArray("=?utf-8?q?a?= x =?utf-8?q?b?=") << QStringLiteral("a x b");
    QTest::newRow("blanks around words kept")
            << QByteArray("Re: =?utf-8?q?a?= !") << QStringLiteral("Re: a !");
    QTest::newRow("word inside a word")
            << QByteArray("abc=?utf-8?q?x?=def") << QStringLiteral("abcxdef");
    // The character U+00E9 is the bytes C3 A9, and each word carries one of them. The bytes of
    // adjacent words must be joined before the charset is applied, since decoding word by word
    // would give two replacement characters. The differing case of the charset names must not
    // prevent the joining.
    QTest::newRow("character split across words")
            << QByteArray("=?utf-8?q?caf=C3?=\n =?UTF-8?Q?=A9!?=") << QStringLiteral("caf\u00e9!");
    QTest::newRow("split across charsets stays apart")
            << QByteArray("=?utf-8?q?=C3?= =?iso-8859-1?q?=A9?=") << QStringLiteral("\ufffd\u00a9");
    QTest::newRow("text between stops joining")
            << QByteArray("=?utf-8?q?=C3?= - =?utf-8?q?=A9?=") << QStringLiteral("\ufffd - \ufffd");
    // "=?x?=" has no encoding or text, so it counts as ordinary text. The blanks on both sides of
    // it then stand between a word and text, and stay.
    QTest::newRow("a broken word breaks adjacency")
            << QByteArray("=?utf-8?q?a?= =?x?= =?utf-8?q?b?=") << QStringLiteral("a =?x?= b");

    // Charsets the codec library does not know keep their bytes.
    QTest::newRow("unknown charset latin-1")
            << QByteArray("=?x-unknown?q?caf=E9?=") << QStringLiteral("caf\u00e9");
    QTest::newRow("unknown charset utf-8 bytes")
            << QByteArray("=?x-unknown?q?caf=C3=A9?=") << QStringLiteral("caf\u00e9");
    QTest::newRow("empty charset") << QByteArray("=??q?abc?=") << QStringLiteral("abc");

    QTest::newRow("plain ascii") << QByteArray("Hello, world") << QStringLiteral("Hello, world");
    QTest::newRow("plain latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\u00e9");
    QTest::newRow("raw utf-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
    QTest::newRow("raw utf-8 beside a word")
            << QByteArray("\xc3\xa9 =?utf-8?q?=C3=A9?=") << QStringLiteral("\u00e9 \u00e9");
    QTest::newRow("raw latin-1 beside a word")
            << QByteArray("\xe9 =?utf-8?q?=C3=A9?=") << QStringLiteral("\u00e9 \u00e9");
    QTest::newRow("empty") << QByteArray() << QString();

    // Decoded text can never open a new header line or hide a NUL, and is
    // never decoded a second time.
    QTest::newRow("encoded line break becomes blank")
            << QByteArray("=?utf-8?q?a=0D=0AX-Y:_b?=") << QStringLiteral("a  X-Y: b");
    QTest::newRow("encoded nul dropped") << QByteArray("=?utf-8?q?a=00b?=") << QStringLiteral("ab");
    // The length is given because the constructor would otherwise stop at the NUL: 2 letters, the
    // NUL and 13 bytes of word make 16. A raw NUL ends the text, so the valid word after it is not
    // decoded, whereas an encoded NUL is merely left out.
    QTest::newRow("raw nul ends the text")
            << QByteArray("ab\0=?utf-8?q?x?=", 16) << QStringLiteral("ab");
    QTest::newRow("decoded word is not decoded again")
            << QByteArray("=?utf-8?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?=")
            << QStringLiteral("=?utf-8?q?x?=");
}

void TestEncodedWords::decodeEncodedWords()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, expected);
    QCOMPARE(::decodeEncodedWords(header), expected);
}

// Two rules meet here. Input that does not form a complete word comes out unchanged, while a
// complete word with damaged content is still decoded as far as possible.
void TestEncodedWords::malformedWordsStayReadable_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("expected");
    QTest::newRow("opener alone") << QByteArray("=?") << QStringLiteral("=?");
    QTest::newRow("charset only") << QByteArray("=?x?") << QStringLiteral("=?x?");
    QTest::newRow("no text") << QByteArray("=?utf-8?q?") << QStringLiteral("=?utf-8?q?");
    QTest::newRow("no terminator")
            << QByteArray("a =?utf-8?q?abc d") << QStringLiteral("a =?utf-8?q?abc d");
    // The word itself is complete, so it decodes to nothing instead of being shown raw.
    QTest::newRow("padding only") << QByteArray("=?utf-8?b?====?=") << QString();
    // Characters outside the base64 alphabet are skipped, and the rest decodes as usual.
    QTest::newRow("invalid base64")
            << QByteArray("=?utf-8?b?!!!w6k=?=") << QStringLiteral("\u00e9");
    QTest::newRow("unknown encoding letter")
            << QByteArray("=?utf-8?x?abc?=") << QStringLiteral("=?utf-8?x?abc?=");
    QTest::newRow("long encoding name")
            << QByteArray("=?utf-8?qq?abc?=") << QStringLiteral("=?utf-8?qq?abc?=");
    // An "=" that starts no escape stays, as Python's email keeps it.
    QTest::newRow("broken q escapes")
            << QByteArray("=?utf-8?q?a=ZZb=4?=") << QStringLiteral("a=ZZb=4");
    QTest::newRow("invalid utf-8") << QByteArray("=?utf-8?q?a=FFb?=") << QStringLiteral("a\ufffdb");
    QTest::newRow("chain of openers") << QByteArray("=?=?=?=?") << QStringLiteral("=?=?=?=?");
    QTest::newRow("terminators only") << QByteArray("?=?=") << QStringLiteral("?=?=");
    // The "=" after "=?a?" also begins the next opener. After a failed word the decoder must not
    // skip past that byte, or the good word would be lost.
    QTest::newRow("broken then good") << QByteArray("=?a?=?utf-8?q?x?=") << QStringLiteral("=?a?x");
    // A charset name has no length limit. This one is unknown to the codec library, so the text is
    // read by its bytes and gives "x".
    QTest::newRow("very long charset name") << QByteArray("=?") + QByteArray(100000, 'c')
                    + QByteArray("?q?x?=") << QStringLiteral("x");
}

void TestEncodedWords::malformedWordsStayReadable()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, expected);
    QCOMPARE(::decodeEncodedWords(header), expected);
}

// Each repeat count is one mebibyte divided by the length of the piece, for example 19 bytes for a
// valid word with its blank, so the headers are all about the same size. When changing a piece,
// change its divisor too.
void TestEncodedWords::decodingIsLinear_data()
{
    QTest::addColumn<QByteArray>("header");
    const int mega = 1 << 20;
    QTest::newRow("openers") << QByteArray("=?").repeated(mega / 2);
    QTest::newRow("unterminated words") << QByteArray("=?utf-8?q?").repeated(mega / 10);
    // The only "?=" stands at the very end, so a search from any opener crosses the whole rest of
    // the header before it succeeds. Repeating that for some 87,000 openers would make the time
    // quadratic.
    QTest::newRow("unterminated then terminator")
            << QByteArray("=?utf-8?q?a ").repeated(mega / 12) + "?=";
    QTest::newRow("charset runs") << QByteArray("=?xxxxxxxx").repeated(mega / 10) + "?q?x?=";
    QTest::newRow("bad encoding letters") << QByteArray("=?a?z?b?=").repeated(mega / 9);
    QTest::newRow("valid words") << QByteArray("=?utf-8?q?=C3=A9?= ").repeated(mega / 19);
    QTest::newRow("unknown charsets") << QByteArray("=?x-a?b?w6k=?=").repeated(mega / 14);
    QTest::newRow("one huge word") << "=?utf-8?b?" + QByteArray(mega, 'A') + "?=";
    QTest::newRow("question marks") << QByteArray(mega, '?');
}

void TestEncodedWords::decodingIsLinear()
{
    QFETCH(QByteArray, header);
    QElapsedTimer timer;
    timer.start();
    const QString text = ::decodeEncodedWords(header);
    // Decoding never yields more UTF-16 units than there were input bytes; a 19-byte piece of the
    // valid words row, for instance, gives one character.
    QVERIFY(text.size() <= header.size());
    // A decoder that rescans the text for every word takes minutes here.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestEncodedWords::randomBytesAreSafe()
{
    // Fragments of encoded words in random order and random bytes: the
    // sanitizers watch for reads out of bounds.
    const QByteArray pieces[]
            = {"=?",  "?=",  "?", "=",  "utf-8", "b", "q", "B",    "Q",    "w6k",
               "=C3", "=A9", " ", "\t", "\n",    "*", "_", "\xff", "\xc3", QByteArray(1, '\0')};
    // The fixed seed makes every run produce the same headers, so a failure can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 3000; ++round) {
        QByteArray header;
        // The upper bound is exclusive, so a header has 1 to 39 parts.
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i) {
            // About one part in eight is a random byte; the others are fragments, which form
            // near-valid words far more often than pure noise would.
            if (random.bounded(8) == 0)
                header += char(random.bounded(256));
            else
                header += pieces[random.bounded(int(std::size(pieces)))];
        }
        const QString text = ::decodeEncodedWords(header);
        // Whatever the input, no NUL may reach the text, whether it came in raw or through an
        // escape or base64.
        QVERIFY(!text.contains(QChar(u'\0')));
    }
}

void TestEncodedWords::encodeWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("expected");
    // A blank is written as "_", so a real underscore has to become =5F or it would read back as a
    // blank.
    QTest::newRow("blank and underscore") << QStringLiteral("a b_c") << QStringLiteral("utf-8")
                                          << QByteArray("=?utf-8?q?a_b=5Fc?=");
    // Escaping both characters keeps the text from containing "?=", which would end the word
    // early.
    QTest::newRow("question mark and equals") << QStringLiteral("a?=b") << QStringLiteral("utf-8")
                                              << QByteArray("=?utf-8?q?a=3F=3Db?=");
    QTest::newRow("utf-8") << QStringLiteral("caf\u00e9") << QStringLiteral("utf-8")
                           << QByteArray("=?utf-8?q?caf=C3=A9?=");
    QTest::newRow("latin-1") << QStringLiteral("caf\u00e9") << QStringLiteral("iso-8859-1")
                             << QByteArray("=?iso-8859-1?q?caf=E9?=");
    // The charset name is copied into the word as the caller spelled it, not normalised.
    QTest::newRow("name written unchanged") << QStringLiteral("\u00e9") << QStringLiteral("UTF-8")
                                            << QByteArray("=?UTF-8?q?=C3=A9?=");
    QTest::newRow("unknown charset is latin-1")
            << QStringLiteral("\u00e9") << QStringLiteral("x-unknown")
            << QByteArray("=?x-unknown?q?=E9?=");
    QTest::newRow("controls") << QStringLiteral("a\tb\nc") << QStringLiteral("utf-8")
                              << QByteArray("=?utf-8?q?a=09b=0Ac?=");
    // Quotes, commas and parentheses stay as they are, so this output does not suit a display name
    // in an address list; encodeAddressList escapes more.
    QTest::newRow("printable kept") << QStringLiteral("(a),\"b\"") << QStringLiteral("utf-8")
                                    << QByteArray("=?utf-8?q?(a),\"b\"?=");
    // The result is one word however long the text is. A caller that needs shorter words must
    // split the text beforehand.
    QTest::newRow("never split") << QString(200, QLatin1Char('x')) << QStringLiteral("utf-8")
                                 << "=?utf-8?q?" + QByteArray(200, 'x') + "?=";
}

void TestEncodedWords::encodeWord()
{
    QFETCH(QString, text);
    QFETCH(QString, charset);
    QFETCH(QByteArray, expected);
    QCOMPARE(::encodeWord(text, charset), expected);
}

void TestEncodedWords::encodeWordRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charset");
    QTest::newRow("utf-8 mixed scripts")
            << QStringLiteral("R\u00e9sum\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442 \u4e2d ?=_")
            << QStringLiteral("utf-8");
    QTest::newRow("latin-1") << QStringLiteral("Gr\u00fc\u00dfe, M\u00fcller!")
                             << QStringLiteral("iso-8859-1");
    QTest::newRow("koi8-r") << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")
                            << QStringLiteral("koi8-r");
    QTest::newRow("shift_jis") << QStringLiteral("\u3053\u3093\u306b\u3061\u306f")
                               << QStringLiteral("shift_jis");
    // Curly quotes and the euro sign lie in the range 80 to 9F, where windows-1252 differs from
    // Latin-1, so treating the two charsets as one would fail here.
    QTest::newRow("windows-1252 quotes")
            << QStringLiteral("\u201cquoted\u201d \u20ac5") << QStringLiteral("windows-1252");
}

// This can hold only for text that the charset is able to represent, so choose new rows
// accordingly.
void TestEncodedWords::encodeWordRoundTrips()
{
    QFETCH(QString, text);
    QFETCH(QString, charset);
    QCOMPARE(::decodeEncodedWords(::encodeWord(text, charset)), text);
}

// The list is parsed and written anew, not patched in place: addresses come out in angle brackets,
// and only names with non-ASCII characters become encoded words.
void TestEncodedWords::encodeAddressList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii name unchanged, other name encoded")
            << QStringLiteral("Plain Name <a@x.de>, J\u00f6rg <j@x.de>")
            << QByteArray("Plain Name <a@x.de>, =?utf-8?q?J=C3=B6rg?= <j@x.de>");
    QTest::newRow("bare address") << QStringLiteral("box@x.de") << QByteArray("<box@x.de>");
    // The comment after a bare address is taken as the display name and moves in front of the
    // address.
    QTest::newRow("comment form") << QStringLiteral("box@x.de (J\u00f6rg)")
                                  << QByteArray("=?utf-8?q?J=C3=B6rg?= <box@x.de>");
    QTest::newRow("quoted ascii name kept")
            << QStringLiteral("\"Doe, J.\" <j@x.de>") << QByteArray("\"Doe, J.\" <j@x.de>");
    // In a phrase only letters, digits and !*+-/ may stand as themselves: a
    // comma in the name must not split the list when it is read back.
    QTest::newRow("quoted name with comma")
            << QStringLiteral("\"M\u00fcller, Hans\" <m@x.de>")
            << QByteArray("=?utf-8?q?M=C3=BCller=2C_Hans?= <m@x.de>");
    QTest::newRow("phrase specials")
            << QStringLiteral("\"\u00e9!*+-/=?_.:;\" <m@x.de>")
            << QByteArray("=?utf-8?q?=C3=A9!*+-/=3D=3F=5F=2E=3A=3B?= <m@x.de>");
    // Groups stay groups; their names are phrases like display names.
    QTest::newRow("empty group kept")
            << QStringLiteral("undisclosed-recipients:;") << QByteArray("undisclosed-recipients:;");
    // The semicolon closes the group and the comma after it separates the group from the next
    // address; both must survive the rewriting.
    QTest::newRow("group with members")
            << QStringLiteral("Team: a@x.de, J\u00f6rg <j@x.de>;, b@x.de")
            << QByteArray("Team: <a@x.de>, =?utf-8?q?J=C3=B6rg?= <j@x.de>;, <b@x.de>");
    QTest::newRow("group name encoded") << QStringLiteral("\u00c9quipe: a@x.de;")
                                        << QByteArray("=?utf-8?q?=C3=89quipe?=: <a@x.de>;");
    // The route before the colon is dropped and only the final address is kept. The comma inside
    // the route must not split the list.
    QTest::newRow("route address") << QStringLiteral("U <@a.com,@b.com:user@c.com>, d@e.f")
                                   << QByteArray("U <user@c.com>, <d@e.f>");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestEncodedWords::encodeAddressList()
{
    QFETCH(QString, list);
    QFETCH(QByteArray, expected);
    QCOMPARE(::encodeAddressList(list, QStringLiteral("utf-8")), expected);
}

// Commas inside names must not create extra elements: the input has two such names and must still
// give three elements.
void TestEncodedWords::encodedAddressListReadsBack()
{
    const QString list = QStringLiteral(
            "\"M\u00fcller, Hans\" <m@x.de>, \u00c9mile \"Le, Grand\" <e@x.de>, z@x.de");
    const QByteArray encoded = ::encodeAddressList(list, QStringLiteral("utf-8"));
    const QStringList elements = ::splitAddressList(QString::fromLatin1(encoded));
    QCOMPARE(elements.size(), 3);
    QCOMPARE(::extractAddresses(QString::fromLatin1(encoded)),
             (QStringList{QStringLiteral("m@x.de"), QStringLiteral("e@x.de"),
                          QStringLiteral("z@x.de")}));
    // The list is split before it is decoded. The decoded name holds a bare comma without quotes,
    // so decoding first would split this address in two.
    QCOMPARE(::decodeEncodedWords(elements.at(0).toLatin1()),
             QStringLiteral("M\u00fcller, Hans <m@x.de>"));
    for (const QString &element : elements)
        QVERIFY2(::isValidAddress(element), qPrintable(element));
}

// The value is the charset, two single quotes with an empty language between them, and then the
// text's bytes in that charset. Escapes use "%", so a blank is %20 here, not the underscore of
// encoded words.
void TestEncodedWords::encodeParameterValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("blank") << QStringLiteral("a b.txt") << QStringLiteral("utf-8")
                           << QByteArray("utf-8''a%20b.txt");
    QTest::newRow("utf-8") << QStringLiteral("\u00e9.txt") << QStringLiteral("utf-8")
                           << QByteArray("utf-8''%C3%A9.txt");
    // Escapes stand for bytes of the charset, not for characters: U+00E9 is %E9 here but %C3%A9 in
    // the UTF-8 row.
    QTest::newRow("latin-1") << QStringLiteral("\u00e9.txt") << QStringLiteral("iso-8859-1")
                             << QByteArray("iso-8859-1''%E9.txt");
    // The single quote and "%" are part of the value's own syntax, so they must be escaped in the
    // text to keep the parts apart.
    QTest::newRow("specials") << QStringLiteral("\"%'()*,/:;<>=?@[]\\") << QStringLiteral("utf-8")
                              << QByteArray("utf-8''%22%25%27%28%29%2A%2C%2F%3A%3B%3C%3E%3D%3F%40%"
                                            "5B%5D%5C");
    QTest::newRow("harmless punctuation")
            << QStringLiteral("a-b_c.d~e!f#g$h&i+j^k`l{m|n}o") << QStringLiteral("utf-8")
            << QByteArray("utf-8''a-b_c.d~e!f#g$h&i+j^k`l{m|n}o");
    QTest::newRow("controls") << QStringLiteral("a\tb") << QStringLiteral("utf-8")
                              << QByteArray("utf-8''a%09b");
}

void TestEncodedWords::encodeParameterValue()
{
    QFETCH(QString, text);
    QFETCH(QString, charset);
    QFETCH(QByteArray, expected);
    QCOMPARE(::encodeParameterValue(text, charset), expected);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it is included
// after the class, at the end.
QUILLOMAR_TEST_MAIN(TestEncodedWords)
#include "tst_EncodedWords.moc"
