/*
 * Parses whole messages into MessageStructure and checks the flat list of leaf parts, the encoded
 * blocks in the text and the positions of both. The structure gives positions into the parsed
 * bytes, so the decoders take the text along with a part or block found in it. The helpers in the
 * unnamed namespace turn a structure into lists that one comparison can check. Two cross-checks
 * run on ordinary and broken input alike: positions must lie inside the text, and
 * singlePlainTextBody(), which goes by the header lines, must agree with the full parse whenever
 * it answers yes.
 */
#include "message/MessageStructure.h"
#include "message/TransferEncodings.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// One line per leaf part: kind, type, charset, name and transfer encoding.
QStringList describe(const MessageStructure &structure)
{
    // The kind is printed in hex, since its first digit tells the family. A part without type and
    // charset gives "101   [] 2", where the run of blanks is two empty fields. The arg() call with
    // several values fills them in one pass, so a % in a part's name is not taken for a place
    // marker.
    QStringList lines;
    for (const MessagePart &part : structure.parts)
        lines << QStringLiteral("%1 %2 %3 [%4] %5")
                         .arg(QString::number(part.kind, 16), part.contentType.value, part.charset,
                              part.name, QString::number(part.transferEncoding));
    return lines;
}

QList<QByteArray> bodies(const QByteArray &text, const MessageStructure &structure)
{
    // The two flags leave the header out and have the transfer encoding undone, so the rows
    // compare decoded bytes.
    QList<QByteArray> result;
    for (const MessagePart &part : structure.parts)
        result << decodePart(text, part, false, false);
    return result;
}

MessageStructure parsed(const QByteArray &text)
{
    MessageStructure structure;
    structure.parse(text);
    return structure;
}

// Every position must lie inside the text, whatever the input was.
void checkPositions(const QByteArray &text, const MessageStructure &structure)
{
    // A failed check returns from this helper only; the test is marked as failed, but its caller
    // runs on.
    for (const MessagePart &part : structure.parts) {
        QVERIFY(part.headerStart >= 0 && part.headerStart <= text.size());
        QVERIFY(part.bodyStart >= part.headerStart && part.bodyStart <= text.size());
        // The sum is widened to 64 bits so that a huge length can't wrap around and pass as small.
        // An empty body at the very end is allowed.
        QVERIFY(part.bodyLength >= 0 && part.bodyStart + qint64(part.bodyLength) <= text.size());
    }
    for (const EncodedBlock &block : structure.blocks) {
        QVERIFY(block.start >= 0 && block.length > 0);
        QVERIFY(block.start + qint64(block.length) <= text.size());
    }
}

// The inner boundary occurs in three roles: as delimiter, as closing line, and once more after
// outer is closed, where it must count as plain epilogue. The PDF part has two names, and the one
// from Content-Disposition has to win.
const QByteArray mixedWithAlternative = "From: a@example.org\n"
                                        "Content-Type: multipart/mixed; boundary=\"outer\"\n"
                                        "\n"
                                        "preamble\n"
                                        "--outer\n"
                                        "Content-Type: multipart/alternative;\n"
                                        "\tboundary=inner\n"
                                        "\n"
                                        "--inner\n"
                                        "Content-Type: text/plain; charset=UTF-8\n"
                                        "Content-Transfer-Encoding: quoted-printable\n"
                                        "\n"
                                        "caf=C3=A9\n"
                                        "--inner\n"
                                        "Content-Type: text/html; charset=us-ascii\n"
                                        "\n"
                                        "<p>x</p>\n"
                                        "--inner--\n"
                                        "inner epilogue\n"
                                        "--outer\n"
                                        "Content-Type: application/pdf; name=\"old.pdf\"\n"
                                        "Content-Disposition: attachment; filename=\"r.pdf\"\n"
                                        "Content-Transfer-Encoding: base64\n"
                                        "\n"
                                        "JVBERg==\n"
                                        "--outer--\n"
                                        "--inner\n"
                                        "epilogue\n";

// When the header lines alone tell a plain one-part text, the parse must
// find just that part at just that place.
void checkSinglePlainTextBody(const QByteArray &text, const MessageStructure &structure)
{
    // A no is always acceptable, so there is nothing to compare. Only a yes is a claim the parse
    // has to bear out.
    QByteArrayView body;
    if (!singlePlainTextBody(text, &body))
        return;
    QCOMPARE(structure.parts.size(), 1);
    const MessagePart &part = structure.parts.constFirst();
    QCOMPARE(partFamily(part.kind), 0x100);
    QVERIFY(part.transferEncoding >= Encoding7Bit && part.transferEncoding <= EncodingBinary);
    // Empty stands for a part without Content-Type. For a text type, a missing or us-ascii charset
    // comes out of the parse as iso-8859-1, so that name is accepted here too.
    QVERIFY2(part.charset.isEmpty() || part.charset == QLatin1String("iso-8859-1")
                     || part.charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0,
             qPrintable(part.charset));
    // The view points into text itself, so the difference of the two pointers is the offset of the
    // body.
    QCOMPARE(body.data() - text.constData(), qsizetype(part.bodyStart));
    QCOMPARE(body.size(), qsizetype(part.bodyLength));
}

} // namespace

class TestMimeStructure : public QObject
{
    Q_OBJECT

private slots:
    void leafParts_data();
    void leafParts();
    void positionsOfParts();
    void pgpDetection_data();
    void pgpDetection();
    void encodedBlocks_data();
    void encodedBlocks();
    void partTextStripsBlocks();
    void partTextUsesCharset();
    void headerFieldsOfParts();
    void boundaryTypes_data();
    void boundaryTypes();
    void hostileInput_data();
    void hostileInput();
    void deepNestingStaysLinear();
    void singlePlainTextBody_data();
    void singlePlainTextBody();
};

void TestMimeStructure::leafParts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<int>("kind");

    // The last number in each line is the transfer encoding: 2 where no encoding is named, 4 for
    // quoted-printable, 5 for base64, 6 for x-uuencode and 1 for an unknown one. The kind column
    // is that of the whole structure.
    QTest::newRow("single part") << QByteArray(
            "Subject: x\nContent-Type: text/plain; charset=UTF-8\n\nhello\n")
                                 << QStringList{QStringLiteral("101 text/plain UTF-8 [] 2")}
                                 << QList<QByteArray>{"hello\n"} << 0x101;
    // Without a Content-Type the type and the charset stay empty, though the part counts as plain
    // text. A text type that names no charset gets iso-8859-1 instead, as rows further down show.
    QTest::newRow("no content type")
            << QByteArray("Subject: x\n\nhello") << QStringList{QStringLiteral("101   [] 2")}
            << QList<QByteArray>{"hello"} << 0x101;
    QTest::newRow("us-ascii becomes iso-8859-1")
            << QByteArray("Content-Type: TEXT/Plain; charset=US-ASCII\n\nx")
            << QStringList{QStringLiteral("101 text/plain iso-8859-1 [] 2")}
            << QList<QByteArray>{"x"} << 0x101;
    // A charset that can't be decoded moves the part from 0x101 to 0x104, while its type and
    // charset name are kept as given.
    QTest::newRow("charset without codec")
            << QByteArray("Content-Type: text/plain; charset=x-no-such-charset\n\nx")
            << QStringList{QStringLiteral("104 text/plain x-no-such-charset [] 2")}
            << QList<QByteArray>{"x"} << 0x104;
    // A header with no blank line after it and no final LF is all header:
    // its lines never show as the body.
    QTest::newRow("no blank line")
            << QByteArray("Subject: x\nstill header") << QStringList{QStringLiteral("101   [] 2")}
            << QList<QByteArray>{""} << 0x101;
    QTest::newRow("header cut off without final LF")
            << QByteArray("Return-Path: <bounce@example.org>\nContent-Type: text/html\n"
                          "Subject: Delivery failed")
            << QStringList{QStringLiteral("102 text/html iso-8859-1 [] 2")} << QList<QByteArray>{""}
            << 0x102;
    QTest::newRow("header ended by the final LF")
            << QByteArray("Subject: x\nContent-Type: text/html\n")
            << QStringList{QStringLiteral("102 text/html iso-8859-1 [] 2")} << QList<QByteArray>{""}
            << 0x102;
    // The first part starts with its blank line, so it has an empty header and no type. The second
    // breaks off in a field and still counts, with an empty body.
    QTest::newRow("part cut off inside its header")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n"
                          "Content-Type: text/html; charset=utf-8\nContent-Disposition: inl")
            << QStringList{QStringLiteral("101   [] 2"), QStringLiteral("102 text/html utf-8 [] 2")}
            << QList<QByteArray>{"one", ""} << 0x602;
    QTest::newRow("part cut off inside a folded field")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                          "Content-Type: text/plain;\n charset=utf-8")
            << QStringList{QStringLiteral("101 text/plain utf-8 [] 2")} << QList<QByteArray>{""}
            << 0x602;

    // A Content-Type that is no "type/subtype" reads as text/plain.
    QTest::newRow("angle-bracketed type")
            << QByteArray("Content-Type: <html>\n\n<p>hi</p>\n")
            << QStringList{QStringLiteral("101 text/plain iso-8859-1 [] 2")}
            << QList<QByteArray>{"<p>hi</p>\n"} << 0x101;
    QTest::newRow("type without slash keeps its charset")
            << QByteArray("Content-Type: html; charset=UTF-8\n\nx")
            << QStringList{QStringLiteral("101 text/plain UTF-8 [] 2")} << QList<QByteArray>{"x"}
            << 0x101;
    QTest::newRow("type cut off before its slash")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                          "Content-Type: applica\n\nshown\n--b--\n")
            << QStringList{QStringLiteral("101 text/plain iso-8859-1 [] 2")}
            << QList<QByteArray>{"shown"} << 0x602;
    QTest::newRow("type with two slashes")
            << QByteArray("Content-Type: text/html/x; charset=koi8-r\n\nx")
            << QStringList{QStringLiteral("101 text/plain koi8-r [] 2")} << QList<QByteArray>{"x"}
            << 0x101;
    // Unlike html above, the word text is kept as written although it has no slash, and its kind
    // is that of text/plain all the same.
    QTest::newRow("bare text word stays plain text")
            << QByteArray("Content-Type: text; charset=utf-8\n\nx")
            << QStringList{QStringLiteral("101 text utf-8 [] 2")} << QList<QByteArray>{"x"}
            << 0x101;
    QTest::newRow("invalid type with junk after the quoted charset")
            << QByteArray("Content-Type: <html>; charset=\"utf-8\"rn\n\nx")
            << QStringList{QStringLiteral("101 text/plain utf-8 [] 2")} << QList<QByteArray>{"x"}
            << 0x101;

    // Quoted parameter values end at their closing quote; an unclosed one
    // runs to the end of the value.
    QTest::newRow("junk after the quoted charset")
            << QByteArray("Content-Type: text/html; charset=\"utf-8\"rn\n\nx")
            << QStringList{QStringLiteral("102 text/html utf-8 [] 2")} << QList<QByteArray>{"x"}
            << 0x102;
    QTest::newRow("file name with an unclosed quote")
            << QByteArray("Content-Type: application/pdf\n"
                          "Content-Disposition: attachment; filename=\"report.pdf\n\nx")
            << QStringList{QStringLiteral("202 application/pdf  [report.pdf] 2")}
            << QList<QByteArray>{"x"} << 0x202;
    // Even no bytes at all give one empty text part, so the caller finds a first part here too.
    QTest::newRow("empty text") << QByteArray() << QStringList{QStringLiteral("101   [] 2")}
                                << QList<QByteArray>{""} << 0x101;
    // The kind is 0x603 and not the 0x602 of a plain mixed message, because of the alternative
    // nested in it. The html body ends before the LF that belongs to its delimiter, while decoding
    // the quoted-printable body yields a final LF.
    QTest::newRow("mixed with alternative")
            << mixedWithAlternative
            << QStringList{QStringLiteral("101 text/plain UTF-8 [] 4"),
                           QStringLiteral("102 text/html iso-8859-1 [] 2"),
                           QStringLiteral("202 application/pdf  [r.pdf] 5")}
            << QList<QByteArray>{"caf\xc3\xa9\n", "<p>x</p>", "%PDF"} << 0x603;
    // A signature covers the exact bytes of the first part, headers included, so the nested
    // multipart must not be taken apart. It stays one leaf of kind 602 whose body still holds the
    // --m lines.
    QTest::newRow("signed keeps its content whole")
            << QByteArray("Content-Type: multipart/signed; boundary=s;\n"
                          " protocol=\"application/pgp-signature\"\n\n"
                          "--s\n"
                          "Content-Type: multipart/mixed; boundary=m\n\n"
                          "--m\nContent-Type: text/plain\n\nsigned\n--m--\n"
                          "--s\n"
                          "Content-Type: application/pgp-signature\n\nSIG\n"
                          "--s--\n")
            << QStringList{QStringLiteral("602 multipart/mixed  [] 2"),
                           QStringLiteral("204 application/pgp-signature  [] 2")}
            << QList<QByteArray>{"--m\nContent-Type: text/plain\n\nsigned\n--m--", "SIG"} << 0x605;
    QTest::newRow("multipart without boundary")
            << QByteArray("Content-Type: multipart/mixed\n\n--x\nbody\n--x--\n")
            << QStringList{QStringLiteral("602 multipart/mixed  [] 2")}
            << QList<QByteArray>{"--x\nbody\n--x--\n"} << 0x602;
    // The last part runs to the end of the text. It keeps its LF, as no delimiter follows to claim
    // it, so the first body comes without an LF and the second with one.
    QTest::newRow("missing closing delimiter")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n\ntwo\n")
            << QStringList{QStringLiteral("101   [] 2"), QStringLiteral("101   [] 2")}
            << QList<QByteArray>{"one", "two\n"} << 0x602;
    // A delimiter ends a part even in the middle of its header; the first part is left with an
    // empty body and the second is not swallowed.
    QTest::newRow("part header without blank line")
            << QByteArray(
                       "Content-Type: multipart/mixed; boundary=b\n\n"
                       "--b\nContent-Type: text/plain\n--b\nContent-Type: text/html\n\nh\n--b--\n")
            << QStringList{QStringLiteral("101 text/plain iso-8859-1 [] 2"),
                           QStringLiteral("102 text/html iso-8859-1 [] 2")}
            << QList<QByteArray>{"", "h"} << 0x602;
    // A line that cannot be a field ends a part's header: it is the body's
    // first line, as other MIME readers keep it.
    QTest::newRow("text right after a part's header")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n"
                          "--b\nContent-Type: text/html\nJunk html\n\n--b--\n")
            << QStringList{QStringLiteral("102 text/html iso-8859-1 [] 2")}
            << QList<QByteArray>{"Junk html\n"} << 0x602;
    // A field name holds no blank, so "Dear Bob:" can't be a field. Header reading stops there and
    // the line opens the body, although no blank line came before it.
    QTest::newRow("a blank before the first colon is text")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n"
                          "--b\nContent-Type: text/plain\nDear Bob: hello\nmore\n--b--\n")
            << QStringList{QStringLiteral("101 text/plain iso-8859-1 [] 2")}
            << QList<QByteArray>{"Dear Bob: hello\nmore"} << 0x602;
    // The opposite case: a folded line and a name with !#$ are allowed in a header and must not
    // start the body.
    QTest::newRow("odd field names and folding stay header")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n"
                          "--b\nContent-Type: text/plain;\n charset=utf-8\nX-Odd!#$: v\n\n"
                          "body\n--b--\n")
            << QStringList{QStringLiteral("101 text/plain utf-8 [] 2")}
            << QList<QByteArray>{"body"} << 0x602;
    // The order of the two fields matters. An unknown encoding turns the kind read so far into
    // 0x202, but a Content-Type that comes later sets it again, which is why the next row ends as
    // 0x101. Both keep encoding 1.
    QTest::newRow("unknown encoding after type")
            << QByteArray("Content-Type: text/plain\nContent-Transfer-Encoding: x-gzip\n\nz")
            << QStringList{QStringLiteral("202 text/plain iso-8859-1 [] 1")}
            << QList<QByteArray>{"z"} << 0x202;
    QTest::newRow("unknown encoding before type")
            << QByteArray("Content-Transfer-Encoding: x-gzip\nContent-Type: text/plain\n\nz")
            << QStringList{QStringLiteral("101 text/plain iso-8859-1 [] 1")}
            << QList<QByteArray>{"z"} << 0x101;
    // The begin and end lines belong to the encoding of the part, so they are gone from the
    // decoded body and just abc is left.
    QTest::newRow("x-uuencode part decoded whole")
            << QByteArray("Content-Type: application/octet-stream\n"
                          "Content-Transfer-Encoding: x-uuencode\n\n"
                          "begin 644 f.bin\n#86)C\n`\nend\n")
            << QStringList{QStringLiteral("202 application/octet-stream  [] 6")}
            << QList<QByteArray>{"abc"} << 0x202;
    // Attached messages, 0x701 to 0x703, stay leaves and are not opened. The subtype x-mixed
    // counts as mixed, yet x-plain is just other text. A directory with the vCard profile becomes
    // 0x103, and the image's encoded name is decoded.
    QTest::newRow("kinds by suffix")
            << QByteArray("Content-Type: multipart/x-mixed; boundary=b\n\n"
                          "--b\nContent-Type: text/x-plain\n\n1\n"
                          "--b\nContent-Type: text/directory; profile=VCARD\n\n2\n"
                          "--b\nContent-Type: image/png; name==?utf-8?B?w6kucG5n?=\n\n3\n"
                          "--b\nContent-Type: message/rfc822\n\n4\n"
                          "--b\nContent-Type: message/news\n\n5\n"
                          "--b\nContent-Type: message/partial\n\n6\n"
                          "--b\nContent-Type: application/pgp-encrypted\n\n7\n"
                          "--b--\n")
            << QStringList{QStringLiteral("104 text/x-plain iso-8859-1 [] 2"),
                           QStringLiteral("103 text/directory iso-8859-1 [] 2"),
                           QString::fromUtf8("300 image/png  [\xc3\xa9.png] 2"),
                           QStringLiteral("701 message/rfc822  [] 2"),
                           QStringLiteral("703 message/news  [] 2"),
                           QStringLiteral("702 message/partial  [] 2"),
                           QStringLiteral("203 application/pgp-encrypted  [] 2")}
            << QList<QByteArray>{"1", "2", "3", "4", "5", "6", "7"} << 0x602;
}

void TestMimeStructure::leafParts()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, parts);
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(int, kind);
    const MessageStructure structure = parsed(text);
    QCOMPARE(describe(structure), parts);
    QCOMPARE(::bodies(text, structure), bodies);
    QCOMPARE(structure.kind, kind);
    checkPositions(text, structure);
    checkSinglePlainTextBody(text, structure);
}

void TestMimeStructure::positionsOfParts()
{
    const QByteArray text = "Content-Type: multipart/mixed; boundary=b\n\npre\n"
                            "--b\nContent-Type: text/plain\n\nabc\n--b--\nepi\n";
    const MessageStructure structure = parsed(text);
    QCOMPARE(structure.parts.size(), 1);
    const MessagePart &part = structure.parts.first();
    QCOMPARE(part.headerStart, qint32(text.indexOf("Content-Type: text/plain")));
    QCOMPARE(part.bodyStart, qint32(text.indexOf("abc")));
    // The length is 3 for abc: the LF after it belongs to the delimiter. The header bytes below do
    // include the blank line that ends them.
    QCOMPARE(part.bodyLength, 3);
    QCOMPARE(partHeaderBytes(text, part), QByteArray("Content-Type: text/plain\n\n"));
    // The first flag puts the header in front, the second leaves the body in its transfer
    // encoding.
    QCOMPARE(decodePart(text, part, true, true), QByteArray("Content-Type: text/plain\n\nabc"));

    // A closed boundary is closed: its delimiter is ordinary text later on.
    const QByteArray nested = "Content-Type: multipart/mixed; boundary=o\n\n"
                              "--o\nContent-Type: multipart/mixed; boundary=i\n\n"
                              "--i\n\none\n--i--\n--o\n\n--i\nstill two\n--o--\n";
    const MessageStructure two = parsed(nested);
    QCOMPARE(::bodies(nested, two), (QList<QByteArray>{"one", "--i\nstill two"}));

    // Cutting clamps to the text.
    MessagePart outside;
    // Positions like these would fail checkPositions(). In a ten-byte text a start of 5 and a
    // length of 1000 are cut to 56789, and a header from -20 to 5 is cut to 01234.
    outside.bodyStart = 5;
    outside.bodyLength = 1000;
    outside.headerStart = -20;
    outside.transferEncoding = EncodingBase64;
    QCOMPARE(decodePart("0123456789", outside, false, true), QByteArray("56789"));
    QCOMPARE(partHeaderBytes("0123456789", outside), QByteArray("01234"));
    // A start beyond the end of the text gives nothing, even where decoding is asked for.
    outside.bodyStart = 50;
    QCOMPARE(decodePart("0123456789", outside, false, false), QByteArray());
}

void TestMimeStructure::pgpDetection_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<bool>("isEncrypted");

    const QByteArray armour = "-----BEGIN PGP MESSAGE-----\n";
    // Only the first four lines of the body are searched. Here a, b and c push the marker to line
    // four; the next row adds d, and the marker on line five is no longer seen.
    QTest::newRow("fourth body line") << "Subject: x\n\na\nb\nc\n" + armour << false << true;
    QTest::newRow("fifth body line") << "Subject: x\n\na\nb\nc\nd\n" + armour << false << false;
    // The search runs on decoded lines: =2D is a dash, so the raw text has no complete marker to
    // find.
    QTest::newRow("quoted-printable")
            << QByteArray("Content-Transfer-Encoding: quoted-printable\n\n"
                          "=2D----BEGIN PGP SIGNED MESSAGE-----\n")
            << true << false;
    // The marker stands there readable, but it must not count in a part declared as base64.
    QTest::newRow("base64 never") << "Content-Transfer-Encoding: base64\n\n" + armour << false
                                  << false;
    // Here the type alone tells, without any marker in the body.
    QTest::newRow("multipart/encrypted")
            << QByteArray("Content-Type: multipart/encrypted; boundary=e\n\n--e\n\nx\n--e--\n")
            << false << true;
}

void TestMimeStructure::pgpDetection()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isSigned);
    QFETCH(bool, isEncrypted);
    const MessageStructure structure = parsed(text);
    QCOMPARE(structure.pgpSigned, isSigned);
    QCOMPARE(structure.pgpEncrypted, isEncrypted);
    // An inline marker is content found in the text, so the flag is set. For a multipart kind,
    // 0x600 and up, the type told it and the flag stays off.
    if (isSigned || isEncrypted)
        QCOMPARE(structure.parts.first().hasInlineContent, structure.kind < 0x600);
}

void TestMimeStructure::encodedBlocks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("data");
    QTest::addColumn<QByteArray>("firstBlockText");

    const QByteArray uu = encodeUuencode(QStringLiteral("file.bin"), "hello");
    QTest::newRow("uuencoded") << "Subject: x\n\ntext\n" + uu + "after\n"
                               << QStringList{QStringLiteral("file.bin")}
                               << QList<QByteArray>{"hello"} << uu;
    // A begin line counts only with a file name after the mode.
    QTest::newRow("begin without name") << QByteArray("Subject: x\n\nbegin 644 \n#86)C\nend\n")
                                        << QStringList() << QList<QByteArray>() << QByteArray();
    // The whole part is uuencoded here, so decoding the part handles it and no separate block may
    // be listed.
    QTest::newRow("inside an x-uuencode part")
            << "Content-Transfer-Encoding: x-uuencode\n\n" + uu << QStringList()
            << QList<QByteArray>() << QByteArray();
    // A table of the encoding characters may come before begin. The block must start at the table
    // line, or those lines would be left in the text once the block is stripped.
    QTest::newRow("table before begin")
            << "Subject: x\n\ntable\n "
               "!\"#$%&'()*+,-./0123456789:;<=>?\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\n"
                    + uu
            << QStringList{QStringLiteral("file.bin")} << QList<QByteArray>{"hello"}
            << "table\n !\"#$%&'()*+,-./0123456789:;<=>?\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\n" + uu;
    // yEnc adds 42 to each byte: 8b is 139, less 42 is 97, an a, and 8c gives b. The name comes
    // last and runs to the end of the line, blanks included.
    const QByteArray y = "=ybegin line=128 size=2 name=a b.txt\n\x8b\x8c\n=yend size=2\n";
    QTest::newRow("yEnc") << "Subject: x\n\n" + y << QStringList{QStringLiteral("a b.txt")}
                          << QList<QByteArray>{"ab"} << y;
    QTest::newRow("yEnc without line=")
            << QByteArray("Subject: x\n\n=ybegin size=2 name=a\n\x8b\x8c\n=yend size=2\n")
            << QStringList() << QList<QByteArray>() << QByteArray();
    QTest::newRow("unterminated") << "Subject: x\n\n" + uu.left(uu.size() - 4) << QStringList()
                                  << QList<QByteArray>() << QByteArray();
    // The name is handed out as written, path and all, so whoever makes a file name of it has to
    // deal with that.
    QTest::newRow("name with path stays raw")
            << "Subject: x\n\n" + encodeUuencode(QStringLiteral("../x"), "1")
            << QStringList{QStringLiteral("../x")} << QList<QByteArray>{"1"}
            << encodeUuencode(QStringLiteral("../x"), "1");
}

void TestMimeStructure::encodedBlocks()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, data);
    QFETCH(QByteArray, firstBlockText);
    const MessageStructure structure = parsed(text);
    QStringList foundNames;
    QList<QByteArray> foundData;
    for (const EncodedBlock &block : structure.blocks) {
        foundNames << block.name;
        foundData << decodeEncodedBlock(text, block);
        // Each block carries the encoding of the part around it, since decodeEncodedBlock() gets
        // the text and the block but not the part.
        QCOMPARE(block.partEncoding, qint32(structure.parts.first().transferEncoding));
    }
    QCOMPARE(foundNames, names);
    QCOMPARE(foundData, data);
    if (!structure.blocks.isEmpty()) {
        const EncodedBlock &first = structure.blocks.first();
        QCOMPARE(text.mid(first.start, first.length), firstBlockText);
        QVERIFY(structure.parts.first().hasInlineContent);
    }
    checkPositions(text, structure);
}

void TestMimeStructure::partTextStripsBlocks()
{
    // The tail opens a block that never ends, "begin 644 c". It isn't among the three blocks, yet
    // partText() drops that begin line and keeps what follows, so M=ore and last are shown.
    const QByteArray text = "Subject: x\n\nline 1\n" + encodeUuencode(QStringLiteral("a"), "A")
            + "line 2\n" + encodeYEnc(QStringLiteral("y"), "Y") + "line 3\n"
            + encodeUuencode(QStringLiteral("b"), "B") + "line 4\nbegin 644 c\nM=ore\nlast";
    const MessageStructure structure = parsed(text);
    QCOMPARE(structure.blocks.size(), 3);
    const MessagePart &part = structure.parts.first();
    QCOMPARE(partText(text, part, true),
             QStringLiteral("line 1\nline 2\nline 3\nline 4\nM=ore\nlast"));
    QVERIFY(partText(text, part, false).contains(QLatin1String("begin 644 a")));
    // Without blocks the text comes back as it was, line ends and all.
    QCOMPARE(partText("Subject: x\n\na\n\n", parsed("Subject: x\n\na\n\n").parts.first(), true),
             QStringLiteral("a\n\n"));
}

void TestMimeStructure::partTextUsesCharset()
{
    const QByteArray latin = "Content-Type: text/plain; charset=iso-8859-1\n"
                             "Content-Transfer-Encoding: quoted-printable\n\ncaf=E9=\n";
    QCOMPARE(partText(latin, parsed(latin).parts.first(), false), QString::fromUtf8("caf\xc3\xa9"));
    const QByteArray utf8 = "Content-Type: text/plain; charset=utf-8\n"
                            "Content-Transfer-Encoding: base64\n\nY2Fmw6k=\n";
    QCOMPARE(partText(utf8, parsed(utf8).parts.first(), false), QString::fromUtf8("caf\xc3\xa9"));
}

void TestMimeStructure::headerFieldsOfParts()
{
    const QByteArray text = "Content-Type: text/html; charset=utf-8\n"
                            "Content-ID:  <img1@x> \n"
                            "Content-Location: http://a.example/ b c\n"
                            "\tx.html\n"
                            "Content-Description: =?iso-8859-1?q?caf=E9?= \n"
                            "content-disposition: inline; filename*=utf-8''%C3%A9.html\n"
                            "\n<p>\n";
    // The part is copied, since the structure it comes from is a temporary and gone after this
    // line.
    const MessagePart part = parsed(text).parts.first();
    QCOMPARE(part.contentId, QStringLiteral("<img1@x>"));
    // In this field all blanks go, the fold with them: b, c and x.html close up. The Content-ID
    // and the description just lose theirs at the ends.
    QCOMPARE(part.contentLocation, QStringLiteral("http://a.example/bcx.html"));
    QCOMPARE(part.description, QString::fromUtf8("caf\xc3\xa9"));
    // The name comes from filename* in RFC 2231 form, where utf-8 names the charset and %C3%A9 are
    // the bytes of the letter.
    QCOMPARE(part.name, QString::fromUtf8("\xc3\xa9.html"));
    QCOMPARE(part.contentType.param(QStringLiteral("charset")), QStringLiteral("utf-8"));
}

void TestMimeStructure::boundaryTypes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("type");

    // Types are 0 for ordinary text, 1 for a delimiter and 2 for a closing one. The whole line has
    // to match apart from trailing blanks, so --inne and --innerx are both 0, and so is a boundary
    // in other letter case.
    QTest::newRow("delimiter") << QByteArray("--inner") << 1;
    // A line of the outer boundary counts even while inner is open, so a multipart that was never
    // closed does not swallow its parent's delimiter.
    QTest::newRow("closing") << QByteArray("--outer--") << 2;
    QTest::newRow("trailing blanks") << QByteArray("--outer \t") << 1;
    QTest::newRow("innermost first") << QByteArray("--inner--") << 2;
    QTest::newRow("prefix only") << QByteArray("--inne") << 0;
    QTest::newRow("longer") << QByteArray("--innerx") << 0;
    QTest::newRow("case differs") << QByteArray("--INNER") << 0;
    QTest::newRow("no dashes") << QByteArray("inner") << 0;
    QTest::newRow("dashes only") << QByteArray("--") << 0;
}

void TestMimeStructure::boundaryTypes()
{
    QFETCH(QByteArray, line);
    QFETCH(int, type);
    QCOMPARE(boundaryType(line, {"inner", "outer"}), type);
}

void TestMimeStructure::hostileInput_data()
{
    QTest::addColumn<QByteArray>("text");

    const QByteArray multipart = "Content-Type: multipart/mixed; boundary=b\n\n";
    // sizeof less one keeps the NULs in the middle and leaves out the one that ends the literal.
    static const char withNuls[] = "Content-Type: text/plain\0\n\0\n--b\0\n";
    QTest::newRow("NUL bytes") << QByteArray(withNuls, sizeof withNuls - 1);
    QTest::newRow("boundary repeated") << multipart + "--b\n--b\n--b\n--b--\n--b--\n--b\n\nx";
    QTest::newRow("header never ends") << QByteArray("Content-Type: multipart/mixed; boundary=b\n")
                    + QByteArray(100000, ' ') + "\n--b";
    QTest::newRow("megabyte line") << multipart + "--b\n\n" + QByteArray(2 * 1024 * 1024, '-');
    // The long run of = with one ? behind it resembles the marks of an encoded word without ever
    // being one.
    QTest::newRow("megabyte header field") << "Content-Type: text/plain; name=\""
                    + QByteArray(3 * 1024 * 1024, '=') + "?\"\n\nbody";
    QTest::newRow("lone LF") << QByteArray("\n");
    QTest::newRow("only LFs") << QByteArray(10000, '\n');
    QTest::newRow("delimiter ends text") << multipart + "--b";
    QTest::newRow("empty boundary")
            << QByteArray("Content-Type: multipart/mixed; boundary=\"\"\n\n--\n\nx\n----\n");
    QTest::newRow("unterminated blocks")
            << QByteArray("Subject: x\n\nbegin 644 a\n=ybegin line=1 size=1 name=y\ntable\n");
    QTest::newRow("continuation at end") << QByteArray("Content-Type: text/plain;\n ");
    QByteArray random(300000, Qt::Uninitialized);
    // The fixed seed makes the same text in each run, so a failure can be repeated. The alphabet
    // holds dashes, line ends and b, which makes delimiter lines such as --b likely, and letters
    // and signs of the type fields.
    QRandomGenerator generator(4);
    const char alphabet[] = "-\n b=:;\"Cnotety/mulipar";
    for (char &c : random)
        c = alphabet[generator.bounded(int(sizeof alphabet - 1))];
    QTest::newRow("random MIME-ish") << multipart + random;
}

void TestMimeStructure::hostileInput()
{
    QFETCH(QByteArray, text);
    // A copy whose allocation ends exactly at the text, so that any read
    // past it is caught by the sanitizer.
    std::vector<char> exact(text.begin(), text.end());
    MessageStructure structure;
    structure.parse(QByteArrayView(exact.data(), qsizetype(exact.size())));
    // A multipart may end up with no parts, but then its kind has to be set.
    QVERIFY(!structure.parts.isEmpty() || structure.kind != 0);
    checkPositions(text, structure);
    for (const MessagePart &part : structure.parts) {
        decodePart(text, part, true, false);
        partText(text, part, true);
    }
    for (const EncodedBlock &block : structure.blocks)
        decodeEncodedBlock(text, block);
    QByteArrayView body;
    (void)::singlePlainTextBody(QByteArrayView(exact.data(), qsizetype(exact.size())), &body);
    // The check makes its own call on text. The structure came from the exact copy, which works
    // since it holds offsets and both buffers hold the same bytes.
    checkSinglePlainTextBody(text, structure);
}

// Told from the header lines alone, and only where the reading is plain:
// anything that could quote, encode, continue or split the part is left to
// the parse.
void TestMimeStructure::singlePlainTextBody_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("plain");

    QTest::newRow("no content type") << QByteArray("Subject: x\n") << true;
    QTest::newRow("text/plain, us-ascii")
            << QByteArray("Content-Type: text/plain; charset=us-ascii\n") << true;
    // Names and values are matched in any letter case, and blanks around ; and = as well as a
    // final ; do no harm.
    QTest::newRow("html in UTF-8, capitals")
            << QByteArray("CONTENT-TYPE:Text/HTML ; Charset = UTF-8 ;\n") << true;
    QTest::newRow("no type word is text/plain") << QByteArray("Content-Type: html\n") << true;
    QTest::newRow("bare text") << QByteArray("Content-Type: text\n") << true;
    QTest::newRow("8bit, blanks around")
            << QByteArray("Content-Transfer-Encoding:  8BIT \n") << true;
    QTest::newRow("binary") << QByteArray("Content-Transfer-Encoding: binary\n") << true;
    QTest::newRow("file name of a text part")
            << QByteArray("Content-Type: text/plain; name=a.txt\n"
                          "Content-Disposition: inline; filename=\"a b.txt\"\n")
            << true;
    // Unlike findRawHeader(), which accepts a blank before the colon, neither this function nor
    // the parse takes this line as a Content-Type, so the message is plain text.
    QTest::newRow("blank before the colon is no field")
            << QByteArray("Content-Type : multipart/mixed; boundary=b\n") << true;
    // The charset named last is the one that counts, so the two orders give opposite answers.
    QTest::newRow("last charset counts, plain")
            << QByteArray("Content-Type: text/plain; charset=iso-8859-15; charset=utf-8\n") << true;
    QTest::newRow("last charset counts, other")
            << QByteArray("Content-Type: text/plain; charset=utf-8; charset=iso-8859-15\n") << false;
    QTest::newRow("other charset")
            << QByteArray("Content-Type: text/plain; charset=iso-8859-15\n") << false;
    QTest::newRow("utf-7") << QByteArray("Content-Type: text/plain; charset=utf-7\n") << false;
    QTest::newRow("quoted charset")
            << QByteArray("Content-Type: text/plain; charset=\"us-ascii\"\n") << false;
    QTest::newRow("RFC 2231 charset")
            << QByteArray("Content-Type: text/plain; charset*=us-ascii''x\n") << false;
    QTest::newRow("encoded word")
            << QByteArray("Content-Type: =?us-ascii?q?text/plain?=\n") << false;
    QTest::newRow("folded type")
            << QByteArray("Content-Type: text/plain;\n charset=us-ascii\n") << false;
    QTest::newRow("two types")
            << QByteArray("Content-Type: text/plain\nContent-Type: text/html\n") << false;
    QTest::newRow("empty type") << QByteArray("Content-Type:\n") << false;
    QTest::newRow("multipart")
            << QByteArray("Content-Type: multipart/mixed; boundary=b\n") << false;
    QTest::newRow("bare multipart") << QByteArray("Content-Type: multipart\n") << false;
    QTest::newRow("attached message") << QByteArray("Content-Type: message/rfc822\n") << false;
    QTest::newRow("data") << QByteArray("Content-Type: application/octet-stream\n") << false;
    QTest::newRow("quoted-printable")
            << QByteArray("Content-Transfer-Encoding: quoted-printable\n") << false;
    QTest::newRow("base64") << QByteArray("Content-Transfer-Encoding: base64\n") << false;
    QTest::newRow("uuencode") << QByteArray("Content-Transfer-Encoding: x-uuencode\n") << false;
    QTest::newRow("unknown encoding") << QByteArray("Content-Transfer-Encoding: 9bit\n") << false;
}

void TestMimeStructure::singlePlainTextBody()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, plain);
    // The body is made to mislead: it has a multipart type, a delimiter and a begin line, none of
    // which may count once the blank line is passed.
    const QByteArray text = "From: a@b\n" + header
            + "\nContent-Type: multipart/mixed; boundary=b\n--b\nbegin 644 x\nM\nend\n";
    QByteArrayView body;
    QCOMPARE(::singlePlainTextBody(text, &body), plain);
    const MessageStructure structure = parsed(text);
    checkSinglePlainTextBody(text, structure);
    // The body is all that follows the first LF LF, whose two bytes are the 2 taken off.
    if (plain)
        QCOMPARE(body.size(), text.size() - text.indexOf("\n\n") - 2);
    // Without a blank line, or with one first, the parse decides.
    QVERIFY(!::singlePlainTextBody(QByteArray("From: a@b\n" + header), &body));
    QVERIFY(!::singlePlainTextBody(QByteArray("\n" + header + "\nbody\n"), &body));
}

void TestMimeStructure::deepNestingStaysLinear()
{
    // Thousands of nested multiparts: the parser neither recurses nor
    // compares every line against every boundary.
    QByteArray text = "Content-Type: multipart/mixed; boundary=b0\n\n";
    // About 40,000 delimiter lines meet up to 20,001 open boundaries, so comparing each with all
    // would take hundreds of millions of steps.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i)
        text += "--b" + QByteArray::number(i) + "\nContent-Type: multipart/mixed; boundary=b"
                + QByteArray::number(i + 1) + "\n\n";
    // The loop opened b0 to b19999 and declared b20000 last, which this part uses. The closing
    // lines then go from the inside out, 20,001 in all.
    text += "--b" + QByteArray::number(depth) + "\n\ninnermost\n";
    for (int i = depth; i >= 0; --i)
        text += "--b" + QByteArray::number(i) + "--\n";
    QElapsedTimer timer;
    timer.start();
    const MessageStructure structure = parsed(text);
    QVERIFY2(timer.elapsed() < 20000, "nesting made parsing quadratic");
    QVERIFY(!structure.parts.isEmpty());
    QCOMPARE(structure.kind, 0x602);
    checkPositions(text, structure);
}

QUILLOMAR_TEST_MAIN(TestMimeStructure)
#include "tst_MimeStructure.moc"
