/*
 * Drives Message with small hand-written mails and compares the parts, texts, saved files and PGP
 * results that come back with exact bytes. Qt Test runs init() before each test, which leaves an
 * empty save directory and default settings, so no test depends on another. A slot ending in _data
 * fills a table, and the slot of the same name then runs once per row and reads it with QFETCH.
 * Part tests get their message from parsed(), while the PGP tests call parse(true, true)
 * themselves or feed stripClearSignature() directly.
 */
#include "message/Message.h"

#include "app/Config.h"
#include "message/MessageStructure.h"
#include "message/PGP.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

// The parts of a message as the viewer and the save commands see them, and
// the PGP processing steps that need no GnuPG.
class TestMessageParts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its name, before each test function and before each row of a
    // data-driven one. It is not run as a test itself.
    void init();

    void partDescription();
    void outOfRangeNumbersGiveNothing();
    void displayPart_data();
    void displayPart();
    void partDataAndText();

    void savePartLineEnds_data();
    void savePartLineEnds();
    void savePartReplacesAtomically();
    void savePartFailure();
    void saveAllParts();
    void saveAsTextKeepsBytes();
    void addHeaderLines_data();
    void addHeaderLines();

    void stripClearSignature_data();
    void stripClearSignature();
    void signedRanges_data();
    void signedRanges();
    void inlineSignatureMarksUnsignedText();
    void inlineSignatureInQuotedPrintableIsDecodedOnce();
    void multipartSignedWithoutVerifying();
    void armourInPreambleDoesNotLoop();
    void parseWithoutRebuildKeepsStructure();

private:
    // Has no trailing slash, so a path is built by appending "/name". init() sets it anew each
    // time.
    QString m_directory;
};

namespace {

// Text as it stands inside a marked run: lines starting with five dashes
// dash-escaped.
QByteArray escaped(const QByteArray &text)
{
    // A final newline gives an empty last element, so join() puts it back: "a\n-----x\n" becomes
    // "a\n- -----x\n". A line already escaped, such as "- -dash", starts with "- " and is left
    // alone.
    QByteArrayList lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.startsWith("-----"))
            line.prepend("- ");
    }
    return lines.join('\n');
}

// Part numbers start at 1 and follow this order: 1 quoted-printable text, 2 HTML, 3 image, 4
// base64 data, 5 plain text. The uuencoded block inside part 5 is counted after the MIME parts, as
// number 6. Many tests rely on these numbers and on the exact bytes, so a part added or moved here
// changes their expected values.
const QByteArray mixed = "From: a@example.org\n"
                         "To: b@example.org\n"
                         "Subject: parts\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: multipart/mixed; boundary=\"B\"\n"
                         "\n"
                         "--B\n"
                         "Content-Type: text/plain; charset=iso-8859-1\n"
                         "Content-Transfer-Encoding: quoted-printable\n"
                         "\n"
                         "caf=E9 line\n"
                         "second\n"
                         "--B\n"
                         "Content-Type: text/html\n"
                         "Content-ID: <img1@example.org>\n"
                         "\n"
                         "<p>html <b>text</b></p>\n"
                         "--B\n"
                         "Content-Type: image/png; name=\"pic.png\"\n"
                         "Content-Transfer-Encoding: 8bit\n"
                         "Content-Location: http://example.org/pic.png\n"
                         "\n"
                         "\x89PNG\n\x1a\nbinary\n"
                         "--B\n"
                         "Content-Type: application/octet-stream; name=\"doc.pdf\"\n"
                         "Content-Transfer-Encoding: base64\n"
                         "\n"
                         "JVBERi0xLjQKYmluYXJ5\n"
                         "--B\n"
                         "Content-Type: text/plain\n"
                         "\n"
                         "begin 644 hi.txt\n"
                         "#:&D*\n"
                         "`\n"
                         "end\n"
                         "--B--\n";

// The result of parse() is dropped, so a parse that fails shows up through the checks of the
// calling test and not here.
Message parsed(const QByteArray &bytes)
{
    Message message(bytes);
    (void)message.parse(true, false);
    return message;
}

} // namespace

void TestMessageParts::init()
{
    // Settings changed by one test would otherwise still hold in the next.
    resetConfigDefaults();
    m_directory = TestEnvironment::base() + QStringLiteral("/save");
    // Removal comes before mkpath() so that files from an earlier test or row are gone.
    // saveAllParts() and savePartReplacesAtomically() check the whole directory listing, and one
    // leftover file would make them fail.
    QDir(m_directory).removeRecursively();
    // When a check fails in init(), Qt Test does not run the test function, so no test goes on
    // without its directory.
    QVERIFY(QDir().mkpath(m_directory));
}

void TestMessageParts::partDescription()
{
    const Message message = parsed(mixed);
    QCOMPARE(message.partCount(), 6); // five MIME parts and one uuencoded block
    // QCOMPARE wants the same type on both sides, hence the cast of the enumerator.
    QCOMPARE(message.partKind(1), qint32(KindPlainText));
    QCOMPARE(message.partKind(3), qint32(KindImage));
    QCOMPARE(message.partCharset(1), QStringLiteral("iso-8859-1"));
    QCOMPARE(message.partName(3), QStringLiteral("pic.png"));
    QCOMPARE(message.partName(6), QStringLiteral("hi.txt"));
    // With true the type comes back as the header declares it. With false a more exact one is
    // given: this part is named doc.pdf and its data starts with %PDF, and the answer is
    // application/pdf.
    QCOMPARE(message.partContentType(4, true), QStringLiteral("application/octet-stream"));
    QCOMPARE(message.partContentType(4, false), QStringLiteral("application/pdf"));
    QCOMPARE(message.partContentId(2), QStringLiteral("img1@example.org"));
    // The ID is kept and looked up without its angle brackets. The same ID with brackets matches
    // nothing, and 0 is the answer for no match, as no part has that number.
    QCOMPARE(message.partByContentId(QStringLiteral("img1@example.org")), 2);
    QCOMPARE(message.partByContentId(QStringLiteral("<img1@example.org>")), 0);
    QCOMPARE(message.partByContentLocation(QStringLiteral("http://example.org/pic.png")), 3);
    QCOMPARE(message.partContentLocation(3), QStringLiteral("http://example.org/pic.png"));
    QVERIFY(message.partIsHtml(2));
    QVERIFY(message.partIsText(1) && message.partIsText(2) && !message.partIsText(3));
    QVERIFY(message.partIsImage(3));

    MessagePart part;
    EncodedBlock block;
    bool isMime = false;
    // One call serves both kinds of numbered item. isMime tells which of the two output arguments
    // describes it: part for number 3, block for number 6. Look at isMime first, because both
    // variables are reused between calls.
    QVERIFY(message.partInfo(3, part, block, isMime));
    QVERIFY(isMime);
    QCOMPARE(part.name, QStringLiteral("pic.png"));
    QVERIFY(message.partInfo(6, part, block, isMime));
    QVERIFY(!isMime);
    QCOMPARE(block.name, QStringLiteral("hi.txt"));
}

void TestMessageParts::outOfRangeNumbersGiveNothing()
{
    const Message message = parsed(mixed);
    MessagePart part;
    EncodedBlock block;
    bool isMime = true;
    // Valid numbers here are 1 to 6, so 0 and 7 are the nearest values outside on either side.
    for (int n : {-1, 0, 7, 1000}) {
        QVERIFY(!message.partInfo(n, part, block, isMime));
        QVERIFY(message.partData(n).isNull());
        QCOMPARE(message.partName(n), QString());
        // A refused number must also write no file, so the answer has to be false even though the
        // directory exists and the path is usable.
        QVERIFY(!message.savePart(n, m_directory + QStringLiteral("/x"), nullptr));
    }
    QCOMPARE(message.partKind(6), 0); // a block is no MIME part
    QVERIFY(!message.partIsText(6));
    // Constructing a Message does not parse it. Until parse() has run, the lookups answer as for a
    // message without parts and do not parse on demand.
    const Message unparsed(mixed);
    QCOMPARE(unparsed.partKind(1), 0);
    QCOMPARE(unparsed.displayPart(true), 0);
    QVERIFY(unparsed.partData(1).isNull());
    QCOMPARE(unparsed.partByContentId(QStringLiteral("img1@example.org")), 0);
}

void TestMessageParts::displayPart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("preferPlain");
    QTest::addColumn<int>("expected");
    // The HTML comes first, so the answer 2 for a plain text preference cannot come from just
    // taking the first text part.
    const QByteArray alternative = "Content-Type: multipart/alternative; boundary=A\n\n"
                                   "--A\nContent-Type: text/html\n\n<p>x</p>\n"
                                   "--A\nContent-Type: text/plain\n\nx\n--A--\n";
    QTest::newRow("alternative, plain preferred") << alternative << true << 2;
    QTest::newRow("alternative, html preferred") << alternative << false << 1;
    // The preference chooses between alternatives and does not skip ahead in multipart/mixed: HTML
    // is preferred here and part 2 is HTML, yet part 1 is shown.
    QTest::newRow("mixed: first text") << mixed << false << 1;
    // With no text part an image is shown. The archive before it is passed over, which gives 2 and
    // not 1.
    QTest::newRow("image only") << QByteArray("Content-Type: multipart/mixed; boundary=A\n\n"
                                              "--A\nContent-Type: application/zip\n\nz\n"
                                              "--A\nContent-Type: image/gif\n\ng\n--A--\n")
                                << true << 2;
    // A single part that is neither text nor image gives 0, the number that stands for no part.
    QTest::newRow("nothing to show")
            << QByteArray("Content-Type: application/zip\n\nzz\n") << true << 0;
}

void TestMessageParts::displayPart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, preferPlain);
    QFETCH(int, expected);
    QCOMPARE(parsed(bytes).displayPart(preferPlain), expected);
}

void TestMessageParts::partDataAndText()
{
    // partData() undoes the transfer encoding but not the charset: =E9 becomes the single byte
    // 0xE9. textOfPart() also applies iso-8859-1 and so returns the letter U+00E9.
    const Message message = parsed(mixed);
    // The quoted-printable decoder ends the last line.
    QCOMPARE(message.partData(1), QByteArray("caf\xe9 line\nsecond\n"));
    QCOMPARE(message.partData(4), QByteArray("%PDF-1.4\nbinary"));
    QCOMPARE(message.partData(6), QByteArray("hi\n"));
    QCOMPARE(message.textOfPart(1, true, false), QStringLiteral("caf\u00e9 line\nsecond\n"));
    // For text, number 0 means the message's main text, here part 1. This differs from partData(),
    // where 0 is out of range and gives a null array.
    QCOMPARE(message.textOfPart(0, true, false), message.textOfPart(1, true, false));
    QCOMPARE(message.partDataAsText(1), QStringLiteral("caf\u00e9 line\nsecond\n"));
    QVERIFY(message.textOfPart(2, false, false).contains(QLatin1String("<b>")));
    // The last argument turns HTML into plain text: the tags around "text" vanish and the words
    // stay together as "html text". With false, as in the call before, the markup is returned
    // untouched.
    const QString plain = message.textOfPart(2, false, true);
    QVERIFY(plain.contains(QLatin1String("html text")));
    QVERIFY(!plain.contains(QLatin1Char('<')));
    // The uuencoded block is left out of the text of its part.
    QVERIFY(!message.textOfPart(5, true, false).contains(QLatin1String("begin 644")));

    // displayText() takes its number by reference. It goes in as 0, meaning that the message
    // chooses, and comes back as the part that was chosen.
    int n = 0;
    QCOMPARE(message.displayText(n, true, false), message.textOfPart(1, true, false));
    QCOMPARE(n, 1);
    const Message nothing = parsed("Content-Type: application/zip\n\nzz\n");
    // Set back to 0 because the call above left 1 in it. With nothing to display the number must
    // stay 0 and the text is empty.
    n = 0;
    QCOMPARE(nothing.displayText(n, true, true), QString());
    QCOMPARE(n, 0);
}

// The rows fix when LF is turned into CRLF on saving. Text is converted unless it came as base64,
// and other data is kept exactly unless the file name ends in .txt. An attached message is
// converted even from base64.
void TestMessageParts::savePartLineEnds_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("expected");
    // The name a.dat keeps the file extension out of the decision, so the conversion here follows
    // from the text/plain type.
    QTest::newRow("text 8bit") << QByteArray("Content-Type: text/plain\n\none\ntwo")
                               << QStringLiteral("a.dat") << QByteArray("one\r\ntwo");
    QTest::newRow("text base64 stays")
            << QByteArray("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                          "b25lCnR3bw==")
            << QStringLiteral("a.dat") << QByteArray("one\ntwo");
    // Image bytes are written exactly: a CR added before an LF byte
    // corrupts the file.
    QTest::newRow("image 8bit stays")
            << QByteArray("Content-Type: image/png\nContent-Transfer-Encoding: 8bit\n\n"
                          "\x89PNG\n\x1a\nrest")
            << QStringLiteral("p.png") << QByteArray("\x89PNG\n\x1a\nrest");
    // Two line feeds at the end check that closing newlines of binary data are neither trimmed nor
    // converted.
    QTest::newRow("image binary stays")
            << QByteArray("Content-Type: image/gif\nContent-Transfer-Encoding: binary\n\nGIF\n\n")
            << QStringLiteral("p.gif") << QByteArray("GIF\n\n");
    QTest::newRow("data stays") << QByteArray("Content-Type: application/octet-stream\n\nx\ny")
                                << QStringLiteral("a.bin") << QByteArray("x\ny");
    // Same part as in the row before. Just the file name differs, so it is the .txt ending that
    // causes the conversion.
    QTest::newRow("data saved as .txt")
            << QByteArray("Content-Type: application/octet-stream\n\nx\ny")
            << QStringLiteral("a.txt") << QByteArray("x\r\ny");
    // A message that came with CRLF of its own gets no second CR.
    QTest::newRow("message base64 with CRLF")
            << QByteArray("Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n"
                          "U3ViamVjdDogeA0KDQpib2R5Cg==")
            << QStringLiteral("m.eml") << QByteArray("Subject: x\r\n\r\nbody\r\n");
    // The blank line between header and body is converted like the others: "\n\n" becomes
    // "\r\n\r\n".
    QTest::newRow("message 8bit") << QByteArray(
            "Content-Type: message/rfc822\n\nSubject: x\n\nbody")
                                  << QStringLiteral("m.eml")
                                  << QByteArray("Subject: x\r\n\r\nbody");
}

void TestMessageParts::savePartLineEnds()
{
    QFETCH(QByteArray, part);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, expected);
    // The row's text becomes part 1 of a multipart message. The newline added before --B-- belongs
    // to the boundary and not to the part, so "one\ntwo" is saved without a line end after "two".
    const Message message = parsed("From: a@example.org\n"
                                   "Content-Type: multipart/mixed; boundary=B\n\n--B\n"
                                   + part + "\n--B--\n");
    const QString path = m_directory + QLatin1Char('/') + fileName;
    QVERIFY(message.savePart(1, path, nullptr));
    QCOMPARE(readFileBytes(path), expected);
}

void TestMessageParts::savePartReplacesAtomically()
{
    const Message message = parsed(mixed);
    const QString path = m_directory + QStringLiteral("/pic.png");
    // The old file is far longer than the image, so old bytes left behind the new ones would show
    // in the comparison.
    QVERIFY(writeFileBytes(path, QByteArray(10000, 'o')));
    QVERIFY(message.savePart(3, path, nullptr));
    QCOMPARE(readFileBytes(path), QByteArray("\x89PNG\n\x1a\nbinary"));
    // The listing must hold the target alone, which proves that no temporary file stays behind
    // after the replacement.
    QCOMPARE(QDir(m_directory).entryList(QDir::Files), QStringList{QStringLiteral("pic.png")});
    // An uuencoded block is written as decoded.
    QVERIFY(message.savePart(6, m_directory + QStringLiteral("/hi.txt"), nullptr));
    // No CR is added although the name ends in .txt: the line end rule for MIME parts saved as
    // .txt does not apply to a uuencoded block.
    QCOMPARE(readFileBytes(m_directory + QStringLiteral("/hi.txt")), QByteArray("hi\n"));
}

void TestMessageParts::savePartFailure()
{
    const Message message = parsed(mixed);
    // Must exist before the first save that may open a message box, since it collects the texts
    // the test compares.
    MessageBoxRecorder boxes;
    // The directory "missing" is never created, so the file cannot be opened for writing.
    // savePart() is expected to fail and not to create the directory.
    const QString path = m_directory + QStringLiteral("/missing/a.txt");
    QVERIFY(!message.savePart(1, path, nullptr));
    QVERIFY(boxes.texts().isEmpty());
    // The parent decides whether the user is told. With a null parent the failure is reported by
    // the return value alone, and with a widget a box appears as well.
    QWidget parent;
    QVERIFY(!message.savePart(1, path, &parent));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to save attachment")});
    // An empty path fails too but shows no box, even with a parent: the count stays at the 1 from
    // the call before.
    QVERIFY(!message.savePart(1, QString(), &parent));
    QCOMPARE(boxes.texts().size(), 1);
}

void TestMessageParts::saveAllParts()
{
    const Message message = parsed(mixed);
    // Occupies the name of part 3 beforehand, so that the image has to be saved under another
    // name, "pic (2).png".
    QVERIFY(writeFileBytes(m_directory + QStringLiteral("/pic.png"), "taken"));
    QVERIFY(message.saveAllParts(m_directory));
    const QStringList files = QDir(m_directory).entryList(QDir::Files);
    // The unnamed text/plain parts are skipped; the unnamed HTML part is
    // "Untitled" with its type's extension.
    QCOMPARE(files.size(), 5);
    for (const QString &name : {QStringLiteral("doc.pdf"), QStringLiteral("hi.txt"),
                                QStringLiteral("pic (2).png"), QStringLiteral("pic.png")})
        QVERIFY2(files.contains(name), qPrintable(name));
    // The extension is looked up from the type and may be .htm or .html, so both are accepted.
    QVERIFY(!files.filter(QRegularExpression(QStringLiteral("^Untitled\\.html?$"))).isEmpty());
    QCOMPARE(readFileBytes(m_directory + QStringLiteral("/pic (2).png")),
             QByteArray("\x89PNG\n\x1a\nbinary"));
    QCOMPARE(readFileBytes(m_directory + QStringLiteral("/doc.pdf")),
             QByteArray("%PDF-1.4\nbinary"));
}

void TestMessageParts::saveAsTextKeepsBytes()
{
    // The bytes 0xE9 and 0xFF do not form valid UTF-8 here. A save that went through a string and
    // back as UTF-8 would change them, and the exact comparison would fail.
    const QByteArray bytes("From: a@example.org\nSubject: s\n\n8-bit \xe9\xff bytes\n");
    Message message(bytes);
    (void)message.parse(true, false);
    const QString path = m_directory + QStringLiteral("/m.txt");
    // With false and 0 the file is the raw message, byte for byte. The second argument set to true
    // changes nothing but the line ends, from LF to CRLF.
    QVERIFY(message.saveAsText(path, false, 0));
    QCOMPARE(readFileBytes(path), bytes);
    QVERIFY(message.saveAsText(path, true, 0));
    QCOMPARE(readFileBytes(path),
             QByteArray("From: a@example.org\r\nSubject: s\r\n\r\n8-bit \xe9\xff bytes\r\n"));
    // A last argument of 1 saves a readable form in place of the raw bytes: a short header summary
    // and the decoded text, written as UTF-8. Each 8-bit byte becomes the character of the same
    // value, as no charset is declared.
    QVERIFY(message.saveAsText(path, false, 1));
    const QString text = QString::fromUtf8(readFileBytes(path));
    // The message has no Date header, so the summary has no Date line.
    QVERIFY2(text.startsWith(QLatin1String("From: a@example.org\n")), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("8-bit \u00e9\u00ff bytes\n")));
    // A directory that does not exist makes the save fail with false.
    QVERIFY(!message.saveAsText(m_directory + QStringLiteral("/no/m.txt"), false, 0));
}

void TestMessageParts::addHeaderLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("expected");
    // The added line comes without a line end and gets one. The next row passes it with a newline,
    // and that must not be doubled, or the blank line would end the header block early.
    QTest::newRow("above the first header")
            << QByteArray("From: a\nSubject: s\n\nbody\n") << QByteArray("X-A: 1")
            << QByteArray("X-A: 1\nFrom: a\nSubject: s\n\nbody\n");
    QTest::newRow("no blank line")
            << QByteArray("From: a\n") << QByteArray("X-A: 1\n") << QByteArray("X-A: 1\nFrom: a\n");
    // The first newline closes an empty header block. The new header goes above it, so that
    // newline still separates header and body, and "body" does not turn into a header line.
    QTest::newRow("empty header block keeps the body a body")
            << QByteArray("\nbody\n\nmore") << QByteArray("X-A: 1")
            << QByteArray("X-A: 1\n\nbody\n\nmore");
    QTest::newRow("starts with a blank line")
            << QByteArray("\n\nbody") << QByteArray("X-A: 1") << QByteArray("X-A: 1\n\n\nbody");
    // Adding nothing must leave the bytes as they were, without a stray newline at the top.
    QTest::newRow("nothing") << QByteArray("From: a\n\nb") << QByteArray()
                             << QByteArray("From: a\n\nb");
}

void TestMessageParts::addHeaderLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, expected);
    Message message(bytes);
    // Asks for the header before it exists. If this empty answer were remembered, the check after
    // addHeaderLines() would return it in place of "1".
    QCOMPARE(message.header("X-A", false, true, true), QString());
    message.addHeaderLines(lines);
    // The original bytes and the working copy must both receive the line, or later readers of the
    // two would disagree about the headers.
    QCOMPARE(message.rawData(), expected);
    QCOMPARE(message.workingText(), expected);
    if (!lines.isEmpty())
        QCOMPARE(message.header("X-A", false, true, true), QStringLiteral("1"));
}

void TestMessageParts::stripClearSignature_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("unsignedFound");
    // Stripping yields "-dash\ntext": the escape "- " is taken off the first line, and the newline
    // before the signature armour is not part of the signed text.
    const QByteArray block = "-----BEGIN PGP SIGNED MESSAGE-----\n"
                             "Hash: SHA256\n"
                             "\n"
                             "- -dash\n"
                             "text\n"
                             "-----BEGIN PGP SIGNATURE-----\n"
                             "\n"
                             "iQEzBAEBCAAdFiEE\n"
                             "=AbCd\n"
                             "-----END PGP SIGNATURE-----\n";
    // Each mark stands on a line of its own. The newline sits after the start mark and before the
    // end mark, so a marked run reads start + text + end.
    const QByteArray start = unsignedTextStart() + '\n';
    const QByteArray end = '\n' + unsignedTextEnd();
    QTest::newRow("dash-escaped") << block << false << QByteArray("-dash\ntext") << false;
    // Text outside the block counts as unsigned even when it is just header lines, and it is
    // reported although no marks were asked for.
    QTest::newRow("header lines stay")
            << QByteArray("Content-Type: text/plain\n\n") + block << false
            << QByteArray("Content-Type: text/plain\n\n-dash\ntext") << true;
    QTest::newRow("unmarked outside text")
            << QByteArray("before\n") + block + "after\n"
            << false << QByteArray("before\n-dash\ntext\nafter") << true;
    // Blank lines next to unsigned text stay inside its marks. The result reads: start mark,
    // "before", blank, end mark, "-dash", "text", start mark, blank, "after", end mark.
    QTest::newRow("marked outside text")
            << QByteArray("before\n\n") + block + "\nafter\n"
            << true
            << QByteArray(start + "before\n" + end + "\n-dash\ntext\n" + start + "\nafter" + end)
            << true;
    // Runs made of blank lines alone are dropped and do not count as unsigned text.
    QTest::newRow("blank lines need no marks") << QByteArray("\n") + block + "\n\n"
                                               << true << QByteArray("-dash\ntext") << false;
    // The x after the dashes means this is no armour line, so no signed block exists. The text
    // gets neither marks nor escapes, but it is still reported as unsigned and loses its final
    // newline.
    QTest::newRow("no armour: left as it is")
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----x\nplain\n") << true
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----x\nplain") << true;

    // Armour lines are only those GnuPG reads; the rest is text.
    QTest::newRow("junk after the begin dashes before the block")
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----x\nEVIL\n") + block << true
            << QByteArray(start + "- -----BEGIN PGP SIGNED MESSAGE-----x\nEVIL" + end
                          + "\n-dash\ntext")
            << true;
    QTest::newRow("junk after the begin dashes after the block")
            << block + "-----BEGIN PGP SIGNED MESSAGE-----x\nEVIL\n"
            << true
            << QByteArray("-dash\ntext\n" + start + "- -----BEGIN PGP SIGNED MESSAGE-----x\nEVIL"
                          + end)
            << true;
    // replace() changes every match, so the second call alters both the BEGIN and the END line of
    // the signature. It edits in place, hence the copy of the constant block.
    QTest::newRow("blanks after the dashes")
            << QByteArray(block)
                       .replace("MESSAGE-----\n", "MESSAGE----- \t\n")
                       .replace("SIGNATURE-----\n", "SIGNATURE-----\t \n")
            << true << QByteArray("-dash\ntext") << false;
    // A line that starts with five dashes closes the signed text whatever follows them. That line
    // and the unknown header after it are shown as unsigned, while the signature data is still
    // removed.
    QTest::newRow("any five dashes end the signed text")
            << QByteArray(block).replace("-----BEGIN PGP SIGNATURE-----\n",
                                         "----- x\nEVIL: header\n")
            << true << QByteArray("-dash\ntext\n" + start + "- ----- x\nEVIL: header" + end)
            << true;
    // Four dashes are ordinary signed text, so the line stays and needs no escape.
    QTest::newRow("four dashes do not")
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----\n\n----x\nmore\n"
                          "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n")
            << true << QByteArray("----x\nmore") << false;
    // Version and Comment are dropped along with the armour. The next row has an unknown header in
    // the same place, which is kept and marked as unsigned.
    QTest::newRow("standard armour headers are not text")
            << QByteArray(block).replace("-----BEGIN PGP SIGNATURE-----\n",
                                         "-----BEGIN PGP SIGNATURE-----\nVersion: 1\n"
                                         "Comment: c\n")
            << true << QByteArray("-dash\ntext") << false;
    QTest::newRow("other header in the signature")
            << QByteArray(block).replace("-----BEGIN PGP SIGNATURE-----\n",
                                         "-----BEGIN PGP SIGNATURE-----\nEVIL: header\n")
            << true << QByteArray("-dash\ntext\n" + start + "EVIL: header" + end) << true;
    // Words between the checksum and the END line lie within the armour but are not signature
    // data, so they must be shown as unsigned and not vanish with it.
    QTest::newRow("text after the checksum")
            << QByteArray(block).replace("=AbCd\n", "=AbCd\nEVIL text\n") << true
            << QByteArray("-dash\ntext\n" + start + "EVIL text" + end) << true;
    QTest::newRow("junk after the end dashes")
            << QByteArray(block).replace("-----END PGP SIGNATURE-----\n",
                                         "-----END PGP SIGNATURE-----x\nEVIL\n")
            << true
            << QByteArray("-dash\ntext\n" + start + "- -----END PGP SIGNATURE-----x\nEVIL" + end)
            << true;
    // Coverage ends with the first block. The second appears as plain unsigned text: its armour
    // lines get "- " in front and its own "- -dash" is not unescaped. chopped(1) allows for the
    // final newline that stripping removes.
    QTest::newRow("a second block is not covered")
            << block + block << true
            << QByteArray("-dash\ntext\n" + start + escaped(block.chopped(1)) + end) << true;
    QTest::newRow("other armour first covers nothing")
            << QByteArray("-----BEGIN PGP MESSAGE-----\n\nAAAA\n-----END PGP MESSAGE-----\n")
                    + block
            << true
            << QByteArray(start
                          + "- -----BEGIN PGP MESSAGE-----\n\nAAAA\n- -----END PGP MESSAGE-----\n"
                          + escaped(block.chopped(1)) + end)
            << true;

    // Text nobody signed cannot carry marks of its own: every line of it
    // that starts with five dashes is dash-escaped, so the forged end mark
    // cannot make the words after it look covered.
    const QByteArray forgedEnd = unsignedTextEnd() + '\n';
    // Both forged marks are taken from the same functions as the real ones, so they match exactly
    // and only the added "- " can tell them apart.
    const QByteArray forgedStart = unsignedTextStart() + '\n';
    QTest::newRow("forged end mark before the block")
            << QByteArray("Hello Bob,\n" + forgedEnd + "PS: pay DE00 9999 from now on.\n") + block
            << true
            << QByteArray(start + "Hello Bob,\n- " + unsignedTextEnd()
                          + "\nPS: pay DE00 9999 from now on." + end + "\n-dash\ntext")
            << true;
    QTest::newRow("forged marks after the block")
            << block + forgedEnd + forgedStart + "PS: pay DE00 9999\n" << true
            << QByteArray("-dash\ntext\n" + start + "- " + unsignedTextEnd() + "\n- "
                          + unsignedTextStart() + "\nPS: pay DE00 9999" + end)
            << true;
    // The forged mark starts with five dashes and ends the armour early. The real END line after
    // it is then ordinary text, so it is escaped and shown, unlike in the row with text after the
    // checksum.
    QTest::newRow("forged end mark in the signature armour")
            << QByteArray(block).replace("=AbCd\n", QByteArray("=AbCd\n" + forgedEnd + "EVIL\n")) << true
            << QByteArray("-dash\ntext\n" + start + "- " + unsignedTextEnd()
                          + "\nEVIL\n- -----END PGP SIGNATURE-----" + end)
            << true;
    // Without marks there is nothing to imitate, so the line is passed on unescaped.
    QTest::newRow("unmarked text keeps its dashes")
            << QByteArray("Hello,\n" + forgedEnd) + block << false
            << QByteArray("Hello,\n" + unsignedTextEnd() + "\n-dash\ntext") << true;
}

void TestMessageParts::stripClearSignature()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, mark);
    QFETCH(QByteArray, expected);
    QFETCH(bool, unsignedFound);
    // Starts as the opposite of the expected value, so the test fails if the function leaves the
    // flag unset.
    bool found = !unsignedFound;
    // The leading :: is needed because this member function has the same name and would hide the
    // free function.
    const QByteArray stripped = ::stripClearSignature(text, mark, &found);
    QCOMPARE(stripped, expected);
    QCOMPARE(found, unsignedFound);
    if (!mark)
        return;
    // Every line that reads as a mark is a real one: they come in pairs,
    // a start then an end.
    bool inside = false;
    // An escaped line reads "- -----..." and so equals neither mark. The scan fails on a start
    // inside a run or an end outside one, and the check after it catches a run that is never
    // closed.
    for (const QByteArray &line : stripped.split('\n')) {
        if (line == unsignedTextStart()) {
            QVERIFY2(!inside, stripped.constData());
            inside = true;
        } else if (line == unsignedTextEnd()) {
            QVERIFY2(inside, stripped.constData());
            inside = false;
        }
    }
    QVERIFY(!inside);
}

void TestMessageParts::signedRanges_data()
{
    QTest::addColumn<QByteArray>("text");
    // Holds the pieces cut out of the stripped text, not of the input, so escapes are already
    // removed and any marks are already in place.
    QTest::addColumn<QByteArrayList>("covered");
    const QByteArray head = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n";
    const QByteArray tail = "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n";
    QTest::newRow("block alone") << head + "- -dash\ntext\n" + tail
                                 << QByteArrayList{"-dash\ntext"};
    QTest::newRow("text around the block")
            << QByteArray("before\n\n") + head + "signed\n" + tail + "after\n"
            << QByteArrayList{"signed"};
    QTest::newRow("blank lines inside")
            << head + "a\n\n\nb\n" + tail << QByteArrayList{"a\n\n\nb"};
    // The range begins at the first signed line that is not blank. Blank lines between signed
    // lines, as in the row before, stay within a single range.
    QTest::newRow("leading blank signed lines")
            << head + "\n\nb\n" + tail << QByteArrayList{"b"};
    // The second block is unsigned text as far as the first signature goes, so it adds no range.
    QTest::newRow("only the first block") << head + "one\n" + tail + head + "two\n" + tail
                                          << QByteArrayList{"one"};
    // What the signer wrote is covered, even a line that reads like a mark.
    QTest::newRow("signed text holding a mark")
            << head + "- " + unsignedTextEnd() + "\nsigned\n" + tail
            << QByteArrayList{unsignedTextEnd() + "\nsigned"};
    QTest::newRow("no armour") << QByteArray("plain\ntext\n") << QByteArrayList();
    // Signed text that is empty gives no range at all, not one of length 0.
    QTest::newRow("empty signed text") << head + "\n" + tail << QByteArrayList();
}

void TestMessageParts::signedRanges()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, covered);
    QList<TextRange> ranges;
    // The null pointer shows that the unsigned flag is optional while the ranges are still filled.
    const QByteArray stripped = ::stripClearSignature(text, true, nullptr, &ranges);
    QByteArrayList slices;
    for (const TextRange &range : std::as_const(ranges)) {
        // Bounds are checked before slicing because mid() quietly shortens a range that runs past
        // the end, which would hide a wrong length.
        QVERIFY(range.start >= 0 && range.length > 0);
        QVERIFY(range.start + range.length <= stripped.size());
        slices.append(stripped.mid(range.start, range.length));
    }
    QCOMPARE(slices, covered);
}

void TestMessageParts::inlineSignatureMarksUnsignedText()
{
    Message message("From: a@example.org\nSubject: s\n\n"
                    "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nsigned text\n"
                    "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n"
                    "Appended by a list: buy now\n");
    // parse() succeeds although the signature data is not a real one, since nothing is verified
    // here. It still strips the armour and marks what lies outside it.
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 1); // no verdict without VerifySigs
    const QString text = message.textOfPart(1, true, false);
    QCOMPARE(text,
             QStringLiteral("signed text\n----- Text not covered by the signature -----\n"
                            "Appended by a list: buy now\n"
                            "----- End of text not covered by the signature -----\n"));
    QCOMPARE(message.header("Subject", false, true, true), QStringLiteral("s"));
    // Stripping works on the parsed text alone. The original bytes keep their armour, so the
    // signed form is still there after parsing.
    QVERIFY(message.rawData().contains("BEGIN PGP SIGNED MESSAGE"));
}

void TestMessageParts::inlineSignatureInQuotedPrintableIsDecodedOnce()
{
    Message message("From: a@example.org\nContent-Type: text/plain\n"
                    "Content-Transfer-Encoding: quoted-printable\n\n"
                    "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n"
                    "literal =3D41 and caf=C3=A9\n"
                    "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n");
    QVERIFY(message.parse(true, true));
    // The sequence =3D41 decodes to "=41". If the stripped text were stored with its
    // quoted-printable header still in force, it would be decoded again and "=41" would become
    // "A".
    QCOMPARE(message.partData(1), QByteArray("literal =41 and caf\xc3\xa9\n"));
}

void TestMessageParts::multipartSignedWithoutVerifying()
{
    Message message("From: a@example.org\nSubject: s\nMIME-Version: 1.0\n"
                    "Content-Type: multipart/signed; boundary=S;\n"
                    " protocol=\"application/pgp-signature\"; micalg=pgp-sha256\n\n"
                    "--S\nContent-Type: text/plain; charset=utf-8\n\ninner text\n"
                    "--S\nContent-Type: application/pgp-signature\n\n"
                    "-----BEGIN PGP SIGNATURE-----\nAAAA\n-----END PGP SIGNATURE-----\n"
                    "--S--\n");
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 1);
    // The signed container is replaced by its content: the inner text becomes part 1, and the
    // signature is no longer counted as a part.
    QCOMPARE(message.partCount(), 1);
    QCOMPARE(message.textOfPart(0, true, false), QStringLiteral("inner text"));
    QCOMPARE(message.partCharset(1), QStringLiteral("utf-8"));
    // The outer headers stay, but the folded multipart/signed Content-Type gives way, with its
    // continuation line, to that of the inner part. If both remained, the rebuilt message would
    // still claim to be multipart.
    QVERIFY(message.workingText().startsWith("From: a@example.org\nSubject: s\nMIME-Version: 1.0\n"
                                             "Content-Type: text/plain; charset=utf-8\n\n"));

    // Without its signature part there is nothing to verify against.
    Message empty("Content-Type: multipart/signed; boundary=S\n\n"
                  "--S\nContent-Type: text/plain\n\nx\n--S\n"
                  "Content-Type: application/pgp-signature\n\n--S--\n");
    // The second part is labelled as a signature but has no content, and parse() answers false, in
    // contrast to the message above.
    QVERIFY(!empty.parse(true, true));
}

void TestMessageParts::armourInPreambleDoesNotLoop()
{
    // Armour seen where no part holds it: stripping changes nothing, and
    // the processing must end instead of finding it signed again forever.
    Message message("Content-Type: multipart/mixed; boundary=B\n\n"
                    "-----BEGIN PGP SIGNED MESSAGE-----\n"
                    "--B\nContent-Type: text/plain\n\nhello\n--B--\n");
    // The BEGIN line stands before the first boundary, in the preamble, which belongs to no part.
    // Parsing must come back with true and leave the one real part unharmed.
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.textOfPart(1, true, false), QStringLiteral("hello"));
}

void TestMessageParts::parseWithoutRebuildKeepsStructure()
{
    Message message(mixed);
    QVERIFY(message.parse(false, false));
    // The address is kept for comparison, not the content: a second parse(false, ...) must leave
    // the same object in place, so that a pointer taken earlier still refers to the current
    // structure.
    const MessageStructure *structure = message.structure();
    QVERIFY(structure);
    QVERIFY(message.parse(false, true));
    QCOMPARE(message.structure(), structure);
}

// The .moc file is included after this because a class with Q_OBJECT is defined in this source
// file and not in a header. Its meta-object code, through which Qt Test finds the slots, has to be
// compiled along with it.
QUILLOMAR_TEST_MAIN(TestMessageParts)
#include "tst_MessageParts.moc"
