/*
 * Checks the codecs for message bodies and attachments: quoted-printable, base64, uuencode and
 * yEnc, with the CRAM-MD5 reply and the file names used for saving. Tables fix exact results,
 * round trips feed each encoder's output to its decoder, and some tests compare with outside tools
 * through runTool, skipping when the tool is missing. The tests that save files replace the save
 * dialog with setSaveFileDialog and must reset it afterwards, because the replacement refers to
 * their local variables. MessageBoxRecorder collects the error messages they expect.
 */
#include "app/FileUtils.h"
#include "message/TransferEncodings.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixed seed makes the data the same on every run, so a mismatch can be reproduced.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Runs a tool with stdin, returning its stdout; skips the test when the
// tool is not installed and fails it when the tool itself fails.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                  const QByteArray &input, QString *skipReason)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *skipReason = program + QStringLiteral(" is not installed");
        return std::nullopt;
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(10000)) {
        *skipReason = program + QStringLiteral(" does not start");
        return std::nullopt;
    }
    // The tools read their input to its end. Closing the write channel gives them that end once
    // the data is written; without it they would go on waiting for more.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // The returned optional holds an empty array here, which is not the same as nullopt: RUN_TOOL
    // skips only on nullopt, so a failing tool reaches the caller's comparison.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *skipReason = QString::fromLocal8Bit(process.readAllStandardError());
        return QByteArray(); // a real failure: callers compare and fail
    }
    return process.readAllStandardOutput();
}

// This is a macro because QSKIP has to return from the test function itself. It declares
// skipReason and the result in the caller's scope, so a test that uses it twice needs a block
// around each use. Lists with commas must stand in parentheses, or the preprocessor would split
// them into several arguments.
#define RUN_TOOL(result, program, arguments, input) \
    QString skipReason; \
    const std::optional<QByteArray> result = runTool(program, arguments, input, &skipReason); \
    if (!result) \
        QSKIP(qPrintable(skipReason));

// The python3-yenc module of Debian: a real yEnc encoder and decoder.
const char pythonYEnc[] = R"(
import sys, yenc, zlib
mode = sys.argv[1]
data = sys.stdin.buffer.read()
if mode == 'encode':
    e = yenc.Encoder()
    e.feed(data)
    e.terminate()
    sys.stdout.buffer.write(e.getEncoded())
else:
    d = yenc.Decoder()
    d.feed(data)
    out = d.getDecoded()
    crcs = '%08x\n%08x\n' % (zlib.crc32(out) & 0xffffffff, int(d.getCrc32(), 16))
    sys.stdout.buffer.write(crcs.encode() + out)
)";

bool pythonHasYEnc()
{
    // The python3 the PATH names, the same one runTool starts below.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return false;
    QProcess process;
    // Importing the module is the whole check: python3 exits with an error when it cannot be
    // found. A start that fails or takes over 20 seconds also counts as not having it.
    process.start(python, {QStringLiteral("-c"), QStringLiteral("import yenc")});
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot of the same name with "_data" first
// to fill the table. The class is defined in a source file, so the moc output has to be included
// at the end.
class TestTransferEncoding : public QObject
{
    Q_OBJECT

private slots:
    void quotedPrintableDecoding_data();
    void quotedPrintableDecoding();
    void quotedPrintableEncoding_data();
    void quotedPrintableEncoding();
    void quotedPrintableRoundTrip();
    void base64Encoding_data();
    void base64Encoding();
    void base64Decoding_data();
    void base64Decoding();
    void bodiesAgreeWithPythonEmail_data();
    void bodiesAgreeWithPythonEmail();
    void base64AgainstCoreutils();
    void base64IsTheStandardEncodingInLines();
    void base64InPiecesIsTheWhole_data();
    void base64InPiecesIsTheWhole();
    void base64FileLargerThanOneReadIsTheWhole();
    void uudecodeLines_data();
    void uudecodeLines();
    void uuencodeLayout();
    void uuencodeAgainstSharutils();
    void yEncDecoding();
    void yEncEncoding_data();
    void yEncEncoding();
    void yEncAgainstPythonYEnc();
    void hostileInput_data();
    void hostileInput();
    void cramMd5();
    void needsEncodingDecides_data();
    void needsEncodingDecides();
    void safeFileNames_data();
    void safeFileNames();
    void fileEncodersReportUnreadableFiles();
    void uudecodeAndSaveWritesEachFile();
    void ydecodeAndSaveKeepsTheFileInTheChosenDirectory();
    void saveFailureIsReported();
};

void TestTransferEncoding::quotedPrintableDecoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QByteArray>("expected");

    // Outside header mode the decoder ends the last line with LF even if the input had none, so
    // most expected values here are one byte longer than the text. Header mode adds nothing.
    QTest::newRow("escape") << QByteArray("a=3Db") << false << QByteArray("a=b\n");
    QTest::newRow("lower-case hex") << QByteArray("=e9") << false << QByteArray("\xe9\n");
    QTest::newRow("soft break") << QByteArray("a=\nb") << false << QByteArray("ab\n");
    QTest::newRow("last line gets LF") << QByteArray("a\nb\n") << false << QByteArray("a\nb\n");
    // An "=" that starts no escape is text the sender never encoded: it
    // stays, with what follows it.
    QTest::newRow("= and one byte") << QByteArray("a=3") << false << QByteArray("a=3\n");
    QTest::newRow("invalid pair kept") << QByteArray("a=ZZb") << false << QByteArray("a=ZZb\n");
    // "1" is a hex digit but "&" is not, so this is no escape. Taking the "=" for one would damage
    // links in mail that was never encoded.
    QTest::newRow("one hex digit then no hex")
            << QByteArray("psc=1&x") << false << QByteArray("psc=1&x\n");
    QTest::newRow("link query kept")
            << QByteArray("https://example.com/dp/B00?ref=od_aui_detailpages00?ie=UTF8&psc=1")
            << false
            << QByteArray("https://example.com/dp/B00?ref=od_aui_detailpages00?ie=UTF8&psc=1\n");
    // "=3D" decodes to "=", while "=4" at the end lacks its second digit and stays as it is.
    QTest::newRow("kept = beside an escape")
            << QByteArray("a=3Db=4") << false << QByteArray("a=b=4\n");
    // The first "=" has "U=" behind it and stays. The second stands before the LF and must still
    // work as a soft break, so keeping the first may not swallow it.
    QTest::newRow("kept = before a soft break")
            << QByteArray("ie=U=\nTF8") << false << QByteArray("ie=UTF8\n");
    // After the invalid "=G1" the underscore is still turned into a blank, as in the rest of a
    // header.
    QTest::newRow("header invalid pair kept")
            << QByteArray("a=G1_b") << true << QByteArray("a=G1 b");
    // Blanks at the end of an encoded line do not belong to the text; the encoder writes real ones
    // as "=20" or "=09".
    QTest::newRow("trailing blanks dropped")
            << QByteArray("a \t \nb") << false << QByteArray("a\nb\n");
    QTest::newRow("soft break after blanks")
            << QByteArray("a= \t\nb") << false << QByteArray("ab\n");
    QTest::newRow("raw 8-bit kept") << QByteArray("a\xe9z") << false << QByteArray("a\xe9z\n");
    QTest::newRow("raw UTF-8 kept") << QByteArray("Stuffs\xe2\x80\x99s =E2=80=93 more") << false
                                    << QByteArray("Stuffs\xe2\x80\x99s \xe2\x80\x93 more\n");
    QTest::newRow("raw UTF-8 dash kept")
            << QByteArray("a \xe2\x80\x94 b") << false << QByteArray("a \xe2\x80\x94 b\n");
    // DEL is dropped like a control character, although bytes above it, from 0x80 on, are kept.
    QTest::newRow("DEL dropped") << QByteArray("a\x7fz") << false << QByteArray("az\n");
    QTest::newRow("header raw 8-bit kept")
            << QByteArray("caf\xc3\xa9_=C3=A9") << true << QByteArray("caf\xc3\xa9 \xc3\xa9");
    QTest::newRow("control dropped, TAB kept")
            << QByteArray("a\x01\tb") << false << QByteArray("a\tb\n");
    // Empty input has no last line, so no LF is added.
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("header underscore") << QByteArray("a_b") << true << QByteArray("a b");
    QTest::newRow("header lines joined") << QByteArray("a=\nb\nc") << true << QByteArray("abc");
    // Only a raw underscore means a blank. One that comes out of an escape must stay, or headers
    // could not carry underscores.
    QTest::newRow("header escaped underscore") << QByteArray("a=5Fb") << true << QByteArray("a_b");
}

void TestTransferEncoding::quotedPrintableDecoding()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, header);
    QFETCH(QByteArray, expected);
    QCOMPARE(decodeQuotedPrintable(input, header), expected);
    // decodeQEncoding has to give the same result as header mode, so the header rows check both.
    if (header)
        QCOMPARE(decodeQEncoding(input), expected);
}

void TestTransferEncoding::quotedPrintableEncoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("encodeLineEnds");
    QTest::addColumn<QByteArray>("expected");

    // A line that starts with "From " can be taken for the start of a new message in an mbox file.
    // Encoding the blank breaks the pattern, and decoding restores it.
    QTest::newRow("From at line start")
            << QByteArray("From here") << false << QByteArray("From=20here");
    QTest::newRow("From after LF") << QByteArray("x\nFrom y") << false << QByteArray("x\nFrom=20y");
    // The blank must follow "From" directly; other words starting with these letters need no
    // escape.
    QTest::newRow("not From") << QByteArray("Fromage x") << false << QByteArray("Fromage x");
    // A blank or TAB before a line end would be dropped by the decoder, so it is written as an
    // escape.
    QTest::newRow("blank before LF") << QByteArray("a \n") << false << QByteArray("a=20\n");
    QTest::newRow("TAB before LF") << QByteArray("a\t\n") << false << QByteArray("a=09\n");
    // The first line has 73 letters and the "=" of the soft break, 74 characters in all, which is
    // within the limit of 76.
    QTest::newRow("80 letters") << QByteArray(80, 'x') << false
                                << QByteArray(73, 'x') + "=\n" + QByteArray(7, 'x');
    // A lone CR is escaped even when line ends are left as they are; only LF counts as a line end.
    QTest::newRow("specials") << QByteArray("a=b\r\xe9") << false << QByteArray("a=3Db=0D=E9");
    // The LF itself becomes "=0A", and the soft break after it only keeps the encoded lines short.
    // The decoder removes that break, so one LF comes back and not two.
    QTest::newRow("encoded line ends") << QByteArray("a\nb") << true << QByteArray("a=0A=\nb");
}

void TestTransferEncoding::quotedPrintableEncoding()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, encodeLineEnds);
    QFETCH(QByteArray, expected);
    const QByteArray encoded = encodeQuotedPrintable(input, encodeLineEnds);
    QCOMPARE(encoded, expected);
}

void TestTransferEncoding::quotedPrintableRoundTrip()
{
    // Every byte value, blanks at line ends, long lines and "From " starts:
    // the decoder must give back exactly what the encoder was given.
    QByteArray data = randomBytes(20000, 7);
    // The added text ends with LF on purpose: the decoder would otherwise add one to the last
    // line, and the comparison with the original would fail.
    data += "\nFrom me \nx \t\n" + QByteArray(300, 'y') + " \n";
    const QByteArray encoded = encodeQuotedPrintable(data, false);
    // The size is measured without the LF, since split() removes it.
    for (const QByteArray &line : encoded.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData());
        QVERIFY(!line.startsWith("From "));
        QVERIFY(!line.endsWith(' ') && !line.endsWith('\t'));
    }
    QCOMPARE(decodeQuotedPrintable(encoded, false), data);
    // Encoded line ends come back as the line ends they were.
    QCOMPARE(decodeQuotedPrintable(encodeQuotedPrintable(data, true), false), data);
}

void TestTransferEncoding::base64Encoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("noBreaks");
    QTest::addColumn<QByteArray>("expected");

    // With line breaks there is an LF after the data even when there is no data.
    QTest::newRow("empty") << QByteArray() << false << QByteArray("\n");
    QTest::newRow("empty, no breaks") << QByteArray() << true << QByteArray();
    QTest::newRow("one byte") << QByteArray("a") << false << QByteArray("YQ==\n");
    // 54 bytes are 18 groups of four characters, 72 in all. The full line gets its LF and the end
    // of the data gets another, hence two.
    QTest::newRow("54 bytes fill a line")
            << QByteArray(54, '\0') << false << QByteArray(72, 'A') + "\n\n";
    QTest::newRow("54 bytes, no breaks") << QByteArray(54, '\0') << true << QByteArray(72, 'A');
    // The one byte left after the full line becomes a padded group of its own, and only that
    // line's LF follows.
    QTest::newRow("55 bytes") << QByteArray(55, '\0') << false << QByteArray(72, 'A') + "\nAA==\n";
}

void TestTransferEncoding::base64Encoding()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, noBreaks);
    QFETCH(QByteArray, expected);
    QCOMPARE(encodeBase64(input, noBreaks), expected);
}

void TestTransferEncoding::base64Decoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("lines") << QByteArray("YWJj\nZGVm\n") << QByteArray("abcdef");
    // Characters outside the alphabet are passed over, even in the middle of a group.
    QTest::newRow("junk skipped") << QByteArray("!!YW Jj**") << QByteArray("abc");
    // "YWJj" gives three bytes. The remaining "ZA" carries 12 bits, enough for one more byte
    // although the padding is missing.
    QTest::newRow("truncated group") << QByteArray("YWJjZA") << QByteArray("abcd");
    // A single character carries 6 bits, too few for a byte, so nothing comes out.
    QTest::newRow("lone char") << QByteArray("Y") << QByteArray();
    QTest::newRow("lone pad") << QByteArray("=") << QByteArray();
    // Padding that completes a group ends the data: nothing after it
    // belongs to the body.
    QTest::newRow("nothing after two pads") << QByteArray("YQ==\nYg==\nYw=") << QByteArray("a");
    // Three characters and one pad make a complete group, so the readable text behind it is not
    // decoded, although its letters belong to the alphabet.
    QTest::newRow("nothing after one pad")
            << QByteArray("YWI=\n\nThis is the epilogue\n") << QByteArray("ab");
    QTest::newRow("junk after the padding")
            << QByteArray("YWJjZA==junk") << QByteArray("abcd");
    QTest::newRow("second block after the padding")
            << QByteArray("YWJjZA==\n\nZGVm\n") << QByteArray("abcd");
    // After two characters a group needs two pads. A single one completes nothing and is skipped
    // like junk, so "YWJj" is decoded.
    QTest::newRow("one pad after two sextets is no end")
            << QByteArray("YW=Jj") << QByteArray("abc");
    // The line break between the pads does not count: the group is complete after the second, and
    // "Yg==" is ignored.
    QTest::newRow("pads split by a line break")
            << QByteArray("YQ=\n=Yg==") << QByteArray("a");
    QTest::newRow("unpadded data runs on") << QByteArray("YWJj\nZGVm") << QByteArray("abcdef");
}

void TestTransferEncoding::base64Decoding()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(decodeBase64(input), expected);
}

void TestTransferEncoding::bodiesAgreeWithPythonEmail_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    // The quoted-printable bodies end with LF because decodeQuotedPrintable would add a missing
    // one, and the result would then differ from Python's for that reason alone.
    const QByteArray qp = "quoted-printable";
    QTest::newRow("qp link") << qp
                             << QByteArray("See https://example.com/dp/B00?ref=od_aui_detail"
                                           "pages00?ie=UTF8&psc=1 now\n");
    QTest::newRow("qp = and one byte") << qp << QByteArray("a=3\n");
    QTest::newRow("qp invalid pair") << qp << QByteArray("a=ZZb\n");
    QTest::newRow("qp escapes beside kept =") << qp << QByteArray("a=3d=3Dz=g b=4\n");
    QTest::newRow("qp soft breaks") << qp << QByteArray("x=\ny=\n=41\n");
    const QByteArray b64 = "base64";
    QTest::newRow("base64 epilogue") << b64 << QByteArray("YWI=\n\nThis is the epilogue\n");
    QTest::newRow("base64 joined chunks") << b64 << QByteArray("YQ==\nYg==\nYw=\n");
    QTest::newRow("base64 junk after padding") << b64 << QByteArray("YWJjZA==junk\n");
    QTest::newRow("base64 stray pad") << b64 << QByteArray("YW=Jj\n");
}

void TestTransferEncoding::bodiesAgreeWithPythonEmail()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    // Python receives a small message with the encoding header, a blank line and the body.
    // get_payload(decode=True) then picks its decoder from that header.
    RUN_TOOL(theirs, QStringLiteral("python3"),
             (QStringList{QStringLiteral("-c"),
                          QStringLiteral("import email, sys\n"
                                         "m = email.message_from_bytes(sys.stdin.buffer.read())\n"
                                         "sys.stdout.buffer.write(m.get_payload(decode=True))\n")}),
             "Content-Transfer-Encoding: " + encoding + "\n\n" + body);
    const QByteArray ours = encoding == "base64" ? decodeBase64(body)
                                                 : decodeQuotedPrintable(body, false);
    // If Python fails, its result is empty and the comparison fails, since each body here decodes
    // to something.
    QCOMPARE(ours, *theirs);
}

void TestTransferEncoding::base64AgainstCoreutils()
{
    // The size is one more than a multiple of three, so the last group is padded in both
    // directions.
    const QByteArray data = randomBytes(100003, 11);
    {
        RUN_TOOL(decoded, QStringLiteral("base64"), {QStringLiteral("-d")},
                 encodeBase64(data, false));
        QCOMPARE(*decoded, data);
    }
    {
        // coreutils breaks its lines after 76 characters and the encoder here after 72, so the
        // decoder may not depend on the line length.
        RUN_TOOL(encoded, QStringLiteral("base64"), {}, data);
        QCOMPARE(decodeBase64(*encoded), data);
    }
}

// Independently of how the encoder walks its input: the standard encoding
// of the bytes, cut after every 72 characters with one more line end after
// the data, for every size around groups and lines and for large inputs
// handed over in pieces of odd sizes.
void TestTransferEncoding::base64IsTheStandardEncodingInLines()
{
    // Builds the expected text from Qt's own base64. If the characters fill their lines exactly,
    // the loop leaves nothing over and the last line is only an LF: 72 characters end in two LFs,
    // just as encodeBase64 writes them.
    const auto inLines = [](const QByteArray &data) -> QByteArray {
        const QByteArray plain = data.toBase64();
        QByteArray lines;
        qsizetype at = 0;
        for (; plain.size() - at >= 72; at += 72)
            lines += plain.mid(at, 72) + '\n';
        return lines + plain.mid(at) + '\n';
    };
    QList<int> sizes;
    // The sizes from 0 to 240 pass the line borders at 54, 108, 162 and 216 bytes with every
    // remainder of a group.
    for (int size = 0; size <= 240; ++size)
        sizes.append(size);
    // A thousand whole lines with zero, one and two bytes over, and one size that fits neither
    // lines nor groups.
    sizes << 54 * 1000 << 54 * 1000 + 1 << 54 * 1000 + 2 << 100003;
    for (const int size : std::as_const(sizes)) {
        const QByteArray data = randomBytes(size, quint32(size) + 3);
        QCOMPARE(encodeBase64(data, true), data.toBase64());
        const QByteArray expected = inLines(data);
        QCOMPARE(encodeBase64(data, false), expected);
        QByteArray pieces;
        // The flag here asks for line breaks, while the second argument of encodeBase64 asks for
        // none, so equal output needs opposite values.
        Base64Writer writer(pieces, true);
        // 7919 leaves a remainder of two when divided by three. The pieces of the large inputs
        // therefore end inside a group, and the writer has to carry the loose bytes over to the
        // next call.
        for (qsizetype at = 0; at < data.size(); at += 7919)
            writer.add(QByteArrayView(data).sliced(at, qMin<qsizetype>(7919, data.size() - at)));
        // Needed even when nothing was added: an unfinished group, its padding and the last LF can
        // be written only once the end is known. For size 0 this call alone produces the LF.
        writer.finish();
        QCOMPARE(pieces, expected);
    }
}

// A file is encoded as it is read: whatever the pieces, with or without
// line breaks, the result is the encoding of the whole (line ends after
// every 72 characters and after the data, groups cut across pieces).
void TestTransferEncoding::base64InPiecesIsTheWhole_data()
{
    // The cuts are rising offsets into the data, and the last piece runs from the last cut to the
    // end. For 54 bytes, {1, 28} makes pieces of 1, 27 and 26 bytes.
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("empty") << 0 << QList<int>{};
    // Two empty pieces come before the only byte; they must neither write anything nor disturb the
    // group.
    QTest::newRow("one byte in two empty pieces") << 1 << QList<int>{0, 0};
    QTest::newRow("two bytes cut between them") << 2 << QList<int>{1};
    QTest::newRow("a full line cut in a group") << 54 << QList<int>{1, 28};
    // The first piece fills a line exactly and the second starts a new one, so the LF between them
    // may be neither lost nor doubled.
    QTest::newRow("a line and one byte") << 55 << QList<int>{54};
    QTest::newRow("two full lines cut before the end") << 108 << QList<int>{107};
    QTest::newRow("a ragged run") << 1000 << QList<int>{5, 6, 7, 500, 998, 999};
}

void TestTransferEncoding::base64InPiecesIsTheWhole()
{
    QFETCH(int, size);
    QFETCH(QList<int>, cuts);
    const QByteArray data = randomBytes(size, 23);
    for (const bool lineBreaks : {true, false}) {
        QByteArray out;
        Base64Writer writer(out, lineBreaks);
        int from = 0;
        for (const int cut : std::as_const(cuts)) {
            writer.add(QByteArrayView(data).sliced(from, cut - from));
            from = cut;
        }
        writer.add(QByteArrayView(data).sliced(from));
        writer.finish();
        QCOMPARE(out, encodeBase64(data, !lineBreaks));
        // encodedSize has to foretell the exact length: 55 bytes with line breaks make 76
        // characters and two LFs, 78 in all.
        QCOMPARE(out.size(), Base64Writer::encodedSize(size, lineBreaks));
    }
}

void TestTransferEncoding::base64FileLargerThanOneReadIsTheWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    // This is 6,291,461 bytes, two more than a whole number of groups, so the end of the file also
    // needs padding.
    const QByteArray data = randomBytes((3 << 20) * 2 + 5, 29);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
    // The file must be closed first, so that buffered bytes are on disk when the encoder opens it.
    file.close();
    MessageBoxRecorder boxes;
    QCOMPARE(encodeBase64File(path, nullptr), encodeBase64(data, false));
    QVERIFY(boxes.requests().isEmpty());
}

void TestTransferEncoding::uudecodeLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("three bytes") << QByteArray("#86)C") << true << QByteArray("abc");
    // The backquote stands for zero just like a blank. Only the first byte of the group is wanted,
    // so the filling is not part of the result.
    QTest::newRow("one byte, backquotes") << QByteArray("!80``") << true << QByteArray("a");
    QTest::newRow("one byte, blanks") << QByteArray("!80  ") << true << QByteArray("a");
    QTest::newRow("zero length") << QByteArray("`") << true << QByteArray();
    // "#" promises three bytes, which need four characters, and only three follow.
    QTest::newRow("promises more than it has") << QByteArray("#86)") << false << QByteArray();
    // "c" lies above the backquote, the last character of the alphabet, so ordinary lower-case
    // text is not taken for data.
    QTest::newRow("lower-case letter") << QByteArray("#86)c") << false << QByteArray();
    // "N" would mean 46 bytes. There are enough characters for that, so it is the limit of 45 that
    // rejects the line.
    QTest::newRow("length above 45")
            << QByteArray("N") + QByteArray(80, 'A') << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    // Unlike a wrong ASCII letter, a byte with the high bit set does not make the line invalid.
    QTest::newRow("8-bit byte skipped") << QByteArray("#86)C\xff") << true << QByteArray("abc");
}

void TestTransferEncoding::uudecodeLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(QByteArray, expected);
    // A rejected line and a line of length zero both decode to nothing, so only isUuencodedLine
    // can tell them apart.
    QCOMPARE(isUuencodedLine(line), valid);
    QCOMPARE(uudecodeLine(line), expected);
}

void TestTransferEncoding::uuencodeLayout()
{
    // 46 bytes need a full line and one more byte, so the two data lines start with "M" for 45 and
    // "!" for 1.
    const QByteArray encoded = encodeUuencode(QStringLiteral("a b.bin"), QByteArray(46, 'x'));
    const QList<QByteArray> lines = encoded.split('\n');
    // Begin line, two data lines, the zero-length line, "end", and the empty piece that split()
    // yields after the last LF.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QByteArray("begin 644 a b.bin"));
    QCOMPARE(lines[1].front(), 'M');
    QCOMPARE(lines[2].front(), '!');
    QCOMPARE(lines[3], QByteArray("`"));
    QCOMPARE(lines[4], QByteArray("end"));
    QCOMPARE(encodeUuencode(QStringLiteral("e"), QByteArray()),
             QByteArray("begin 644 e\n`\nend\n"));
    // A name cannot break out of the begin line.
    QCOMPARE(encodeUuencode(QStringLiteral("x\nend\ny"), "z").split('\n').first(),
             QByteArray("begin 644 xendy"));
    QCOMPARE(uudecode(encoded), QByteArray(46, 'x'));
}

void TestTransferEncoding::uuencodeAgainstSharutils()
{
    // 10007 bytes are 222 full lines and 17 bytes, so the last line is short and its last group
    // incomplete.
    const QByteArray data = randomBytes(10007, 5);
    {
        // Without "-o" the tool would write to a file named on the begin line instead of its
        // standard output.
        RUN_TOOL(decoded, QStringLiteral("uudecode"),
                 (QStringList{QStringLiteral("-o"), QStringLiteral("/dev/stdout")}),
                 encodeUuencode(QStringLiteral("data.bin"), data));
        QCOMPARE(*decoded, data);
    }
    {
        // With a single argument uuencode reads standard input and uses the argument only as the
        // name on the begin line.
        RUN_TOOL(encoded, QStringLiteral("uuencode"), {QStringLiteral("data.bin")}, data);
        QVERIFY(encoded->startsWith("begin 6"));
        QCOMPARE(uudecode(*encoded), data);
    }
}

void TestTransferEncoding::yEncDecoding()
{
    QString name;
    // Decoding subtracts 42: 0x8b is 139 and gives "a". An escaped byte loses another 64, so 0x8d
    // gives 141 - 64 - 42 = 35, "#". The blanks around the name are dropped and the one inside it
    // is kept.
    const QByteArray input = "preamble that is no data\n"
                             "=ybegin part=1 line=128 size=3 name=  a b.txt  \n"
                             "=ypart begin=1 end=3\n"
                             "\x8b\x8c=\n" // escape mark at the line end...
                             "\x8d\n" // ...applies to the next line's first byte
                             "=yend size=3\n"
                             "trailer\n";
    QCOMPARE(ydecode(input, &name), QByteArray("ab#"));
    QCOMPARE(name, QStringLiteral("a b.txt"));
    // "J" is 74, and 74 - 64 - 42 is -32, which wraps around to 224, or 0xe0: the arithmetic is
    // modulo 256.
    QCOMPARE(ydecode(QByteArray("=ybegin line=1 size=1 name=x\n=J\n=yend size=1\n")),
             QByteArray("\xe0"));
}

void TestTransferEncoding::yEncEncoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("data");

    // Each escaped row is a byte that would turn into a critical character when 42 is added. 0xe0
    // is 224, and 266 wraps to 10, an LF; it is sent as "=" and 10 + 64 = 74, "J".
    QTest::newRow("LF escaped") << QByteArray("\xe0") << QByteArray("=J");
    QTest::newRow("= escaped") << QByteArray("\x13") << QByteArray("=}");
    QTest::newRow("NUL escaped") << QByteArray("\xd6") << QByteArray("=@");
    QTest::newRow("CR escaped") << QByteArray("\xe3") << QByteArray("=M");
    QTest::newRow("plain") << QByteArray("ab") << QByteArray("\x8b\x8c");
}

void TestTransferEncoding::yEncEncoding()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, data);
    const QByteArray encoded = encodeYEnc(QStringLiteral("f.bin"), input);
    // Both sizes count the original bytes. A single escaped byte takes two characters but is still
    // announced as size 1.
    QCOMPARE(encoded,
             "=ybegin line=128 size=" + QByteArray::number(input.size()) + " name=f.bin\n" + data
                     + "\n=yend size=" + QByteArray::number(input.size()) + "\n");

    // Lines hold 128 characters, 129 when an escape pair ends one.
    const QByteArray big = randomBytes(50000, 3);
    const QByteArray bigEncoded = encodeYEnc(QStringLiteral("big"), big);
    const QList<QByteArray> lines = bigEncoded.split('\n');
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
        QVERIFY(lines[i].size() == 128 || lines[i].size() == 129 || i + 3 == lines.size());
    QCOMPARE(ydecode(bigEncoded), big);
}

void TestTransferEncoding::yEncAgainstPythonYEnc()
{
    if (!pythonHasYEnc())
        QSKIP("Debian's python3-yenc is not installed");
    const QByteArray data = randomBytes(70001, 9);
    const QString script = QString::fromLatin1(pythonYEnc);

    // Our encoder, their decoder: their checksum of what they decoded must
    // be the checksum of the original.
    const QByteArray ours = encodeYEnc(QStringLiteral("x.bin"), data);
    // The script hands its input straight to the decoder, so the header and trailer lines have to
    // be cut off first.
    const qsizetype dataStart = ours.indexOf('\n') + 1;
    const qsizetype dataEnd = ours.lastIndexOf("=yend ");
    {
        RUN_TOOL(output, QStringLiteral("python3"),
                 (QStringList{QStringLiteral("-c"), script, QStringLiteral("decode")}),
                 ours.mid(dataStart, dataEnd - dataStart));
        // The script writes two checksums of eight digits, each with an LF, so 18 bytes come
        // before the data. The first is computed from the decoded output, the second is the
        // decoder's own.
        const QList<QByteArray> header = output->left(18).split('\n');
        // This comparison has to come before header[1] is read. When the script fails, the output
        // is empty and the list has one entry only; the test then ends here.
        QCOMPARE(output->mid(18), data);
        QCOMPARE(header[0], header[1]);
    }
    // Their encoder (CRLF lines, escaped leading dots and trailing blanks),
    // our decoder, after the carriage returns a message loses on storing.
    {
        RUN_TOOL(encoded, QStringLiteral("python3"),
                 (QStringList{QStringLiteral("-c"), script, QStringLiteral("encode")}), data);
        // The Python encoder delivers only data lines, while ydecode needs a header to find them
        // and to learn the name.
        QByteArray article = "=ybegin line=128 size=" + QByteArray::number(data.size())
                + " name=x.bin\n" + *encoded + "\n=yend size=" + QByteArray::number(data.size())
                + "\n";
        // Removing every CR loses no data, because yEnc writes a CR that belongs to the data as an
        // escape.
        article.replace("\r", "");
        QString name;
        QCOMPARE(ydecode(article, &name), data);
        QCOMPARE(name, QStringLiteral("x.bin"));
    }
}

void TestTransferEncoding::hostileInput_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("lone =") << QByteArray("=");
    QTest::newRow("= at end after text") << QByteArray("abc=");
    static const char withNuls[] = "a\0=\0\n\0begin 644 \0\nM\0\nend";
    // The length is given because the text contains NUL bytes, at which a plain C string would
    // end. One is subtracted for the NUL the compiler appends.
    QTest::newRow("NUL bytes") << QByteArray(withNuls, sizeof withNuls - 1);
    QTest::newRow("megabyte line") << QByteArray(3 * 1024 * 1024, 'M');
    QTest::newRow("megabyte of =") << QByteArray(1024 * 1024, '=');
    QTest::newRow("LFs only") << QByteArray(100000, '\n');
    // Both lines promise 45 bytes and hold none, so a decoder that believed the length would read
    // past the line.
    QTest::newRow("uu length char only") << QByteArray("M\nM\n");
    // The input ends right after an escape mark, with no byte left for it to apply to.
    QTest::newRow("yEnc escape at end") << QByteArray("=ybegin line=1 size=1 name=x\n=");
    QTest::newRow("random") << randomBytes(200000, 1);
}

void TestTransferEncoding::hostileInput()
{
    // Under the sanitizers any read outside the input fails the test.
    QFETCH(QByteArray, input);
    const QByteArray copy = input;
    // A detached copy ending exactly at the allocation, so reading one byte
    // past the view is caught even where a QByteArray keeps its NUL.
    std::vector<char> exact(input.begin(), input.end());
    const QByteArrayView view(exact.data(), qsizetype(exact.size()));
    // Decoding shrinks the text, except that line ends may be added; the limit allows one LF for
    // each line and one for an unfinished last line. Header mode adds none and may not exceed the
    // input.
    QVERIFY(decodeQuotedPrintable(view, false).size() <= input.size() + input.count('\n') + 1);
    QVERIFY(decodeQuotedPrintable(view, true).size() <= input.size());
    QVERIFY(decodeBase64(view).size() <= input.size());
    QVERIFY(uudecode(view).size() <= input.size());
    // However long the input, one line never yields more than the 45 bytes its length character
    // can promise.
    QVERIFY(uudecodeLine(view).size() <= 45);
    QVERIFY(ydecode(view).size() <= input.size());
    QVERIFY(!encodeQuotedPrintable(view, true).isNull() || input.isEmpty());
    // Whatever the bytes are, encoding and then decoding them must give them back unchanged,
    // including NULs, line ends and text that looks like the format's own marker lines.
    QCOMPARE(ydecode(encodeYEnc(QStringLiteral("n"), view)), copy);
    QCOMPARE(uudecode(encodeUuencode(QStringLiteral("n"), view)), copy);
    QCOMPARE(decodeBase64(encodeBase64(view, false)), copy);
}

// The challenge goes in as base64 with a blank and CR LF behind it, as it may be read from a
// server line. The expected reply shows that this trailing white space does not change the digest.
void TestTransferEncoding::cramMd5()
{
    // RFC 2195's own example.
    QCOMPARE(cramMd5Response("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+ \r\n", "tim",
                             "tanstaaftanstaaf"),
             QByteArray("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"));
}

void TestTransferEncoding::needsEncodingDecides_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("needed");

    // TAB, LF and printable ASCII up to "~" can be sent as they are; CR, DEL and non-ASCII
    // characters in the rows below cannot.
    QTest::newRow("ASCII with TAB and LF") << QStringLiteral("a\tb\nc ~") << false;
    QTest::newRow("CR") << QStringLiteral("a\rb") << true;
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << true;
    QTest::newRow("e acute") << QString::fromUtf8("caf\xc3\xa9") << true;
    QTest::newRow("empty") << QString() << false;
}

void TestTransferEncoding::needsEncodingDecides()
{
    QFETCH(QString, text);
    QFETCH(bool, needed);
    QCOMPARE(needsEncoding(text), needed);
}

void TestTransferEncoding::safeFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // empty: only the safety rules are checked

    QTest::newRow("plain") << QStringLiteral("report.pdf") << QStringLiteral("report.pdf");
    QTest::newRow("traversal") << QStringLiteral("../../etc/passwd") << QString();
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QString();
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\boot.ini") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QString();
    QTest::newRow("dot") << QStringLiteral(".") << QString();
    // Leading dots are removed, so a received file cannot be hidden from the user.
    QTest::newRow("hidden") << QStringLiteral(".bashrc") << QStringLiteral("bashrc");
    // A leading dash would make the file an option to the next command.
    QTest::newRow("climbing to a dash") << QStringLiteral("../../evil.sh")
                                        << QStringLiteral("_..-evil.sh");
    QTest::newRow("leading dash") << QStringLiteral("-rf") << QStringLiteral("_rf");
    // Only the dash at the very start is replaced; the second one does no harm there and stays.
    QTest::newRow("two leading dashes") << QStringLiteral("--help.txt")
                                        << QStringLiteral("_-help.txt");
    // The dots have to go before the start is checked for a dash, because here removing them is
    // what brings the dash to the front.
    QTest::newRow("dash behind dots") << QStringLiteral("...-x.txt") << QStringLiteral("_x.txt");
    QTest::newRow("absolute path") << QStringLiteral("/bin/sh") << QStringLiteral("_bin-sh");
    QTest::newRow("dash inside kept") << QStringLiteral("a-b.txt") << QStringLiteral("a-b.txt");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("control characters") << QStringLiteral("a\nb\rc\x01.txt") << QString();
    // The name takes 2000 bytes in UTF-8, far above the limit, and must be shortened without
    // losing its suffix.
    QTest::newRow("very long") << QString(1000, QChar(0xe9)) + QStringLiteral(".jpeg") << QString();
    QTest::newRow("unicode kept") << QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt")
                                  << QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt");
}

void TestTransferEncoding::safeFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The expected names come about in steps. In "../../evil.sh" the slashes turn into dashes,
    // "..-..-evil.sh"; the leading dots go, "-..-evil.sh"; then the dash in front becomes an
    // underscore, "_..-evil.sh".
    const QString safe = safeAttachmentFileName(name);
    // Even a name of nothing, of blanks or of dots only has to yield something a file can be
    // called.
    QVERIFY(!safe.isEmpty());
    QVERIFY(!safe.contains(QLatin1Char('/')));
    QVERIFY(!safe.contains(QLatin1Char('\\')));
    QVERIFY(!safe.startsWith(QLatin1Char('.')));
    QVERIFY(!safe.startsWith(QLatin1Char('-')));
    QVERIFY(safe != QLatin1String(".."));
    // The limit counts bytes and not characters, as file systems commonly do: an e acute takes
    // two.
    QVERIFY(safe.toUtf8().size() <= 255);
    for (const QChar c : safe)
        QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f);
    if (!expected.isEmpty())
        QCOMPARE(safe, expected);
    if (name.endsWith(QLatin1String(".jpeg")))
        QVERIFY(safe.endsWith(QLatin1String(".jpeg")));
}

void TestTransferEncoding::fileEncodersReportUnreadableFiles()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    MessageBoxRecorder boxes;
    // Each of the four encoders must return nothing and report the missing file once, which makes
    // four messages.
    QVERIFY(encodeBase64File(missing, nullptr).isEmpty());
    QVERIFY(encodeQuotedPrintableFile(missing, false, nullptr).isEmpty());
    QVERIFY(encodeUuencodeFile(missing, nullptr).isEmpty());
    QVERIFY(encodeYEncFile(missing, nullptr).isEmpty());
    QCOMPARE(boxes.texts().size(), 4);
    QCOMPARE(boxes.texts().first(), QStringLiteral("Unable to attach file '%1'").arg(missing));

    const QString path = dir.filePath(QStringLiteral("my file \"1\".bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    QCOMPARE(encodeBase64File(path, nullptr), encodeBase64("hello", false));
    // For a file, the uuencode name loses its blanks, although encodeUuencode itself keeps the
    // blank in "a b.bin". yEnc keeps the blanks and turns the double quotes into single ones.
    QCOMPARE(encodeUuencodeFile(path, nullptr).split('\n').first(),
             QByteArray("begin 644 myfile\"1\".bin"));
    QCOMPARE(encodeYEncFile(path, nullptr).split('\n').first(),
             QByteArray("=ybegin line=128 size=5 name=my file '1'.bin"));
    // The quoted-printable encoder adds no LF after the data, unlike the base64 one.
    QCOMPARE(encodeQuotedPrintableFile(path, false, nullptr), QByteArray("hello"));
}

void TestTransferEncoding::uudecodeAndSaveWritesEachFile()
{
    QTemporaryDir dir;
    QStringList proposed;
    // The replacement notes the proposed path and answers at once. The proposal is stored first,
    // so the size is already 1 on the first call and the files are called out1 and out2.
    setSaveFileDialog(
            [&](QWidget *, const QString &, const QString &startPath, const QString &, QString *) {
                proposed << startPath;
                return dir.filePath(QStringLiteral("out%1").arg(proposed.size()));
            });
    const QByteArray input = "text\n" + encodeUuencode(QStringLiteral("../../first.txt"), "one")
            + "between\n" + encodeUuencode(QStringLiteral("second.bin"), "two two") + "\n\n";
    MessageBoxRecorder boxes;
    uudecodeAndSave(input, nullptr);
    // An empty function takes the replacement away, since it refers to dir and proposed, which end
    // with this test.
    setSaveFileDialog({});

    QCOMPARE(proposed.size(), 2);
    // The poster's name only ever proposes the last path component.
    const QString directory = defaultDirectory();
    QCOMPARE(proposed[0],
             directory + QLatin1Char('/')
                     + safeAttachmentFileName(QStringLiteral("../../first.txt")));
    // Only the part after the directory is searched, because the directory itself is not under
    // test. The name still contains "..", but no longer as a path component of its own.
    QVERIFY(!proposed[0].mid(directory.size()).contains(QLatin1String("/..")));
    // The next proposal starts where the user saved the last file.
    QCOMPARE(proposed[1], dir.path() + QStringLiteral("/second.bin"));
    QFile first(dir.filePath(QStringLiteral("out1")));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("one"));
    QFile second(dir.filePath(QStringLiteral("out2")));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("two two"));
    QVERIFY(boxes.texts().isEmpty());
}

void TestTransferEncoding::ydecodeAndSaveKeepsTheFileInTheChosenDirectory()
{
    QTemporaryDir dir;
    QString proposed;
    setSaveFileDialog(
            [&](QWidget *, const QString &, const QString &startPath, const QString &, QString *) {
                proposed = startPath;
                return dir.filePath(QStringLiteral("saved.bin"));
            });
    const QByteArray data = randomBytes(1000, 2);
    // The name holds an absolute path, a step upwards and a control character. The expected
    // proposal is built from the name without that character, so it must have been dropped on the
    // way.
    QByteArray input = encodeYEnc(QStringLiteral("/tmp/../evil\x01name"), data);
    QVERIFY(ydecodeAndSave(input, nullptr));
    setSaveFileDialog({});
    const QString proposedName = QFileInfo(proposed).fileName();
    QCOMPARE(proposedName, safeAttachmentFileName(QStringLiteral("/tmp/../evilname")));
    QVERIFY(!proposedName.contains(QLatin1Char('/')));
    QFile file(dir.filePath(QStringLiteral("saved.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
}

void TestTransferEncoding::saveFailureIsReported()
{
    QTemporaryDir dir;
    int asked = 0;
    setSaveFileDialog([&](QWidget *, const QString &, const QString &, const QString &, QString *) {
        ++asked;
        // The directories do not exist in the fresh temporary directory, so the file cannot be
        // opened for writing.
        return dir.filePath(QStringLiteral("no/such/dir/file"));
    });
    MessageBoxRecorder boxes;
    uudecodeAndSave(encodeUuencode(QStringLiteral("a"), "1")
                            + encodeUuencode(QStringLiteral("b"), "2"),
                    nullptr);
    // The first failure ends the command: the second file is not offered.
    QCOMPARE(asked, 1);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to save decoded file")});
    // Cleared so that the next comparison sees only the message from ydecodeAndSave.
    boxes.clear();
    // The yEnc command also tells its caller about the failure through the return value.
    QVERIFY(!ydecodeAndSave(encodeYEnc(QStringLiteral("c"), "3"), nullptr));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to save decoded file")});
    setSaveFileDialog({});
}

QUILLOMAR_TEST_MAIN(TestTransferEncoding)
#include "tst_TransferEncoding.moc"
