// The attachment record of a message being composed: its name rule and its
// payload readers over held data and over files read at build time.

#include "outgoing/OutgoingAttachment.h"

#include "message/TransferEncodings.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTest>

// Each data row runs between init() and cleanup(), so the recorder a row looks at holds only the
// boxes raised by that row. unreadableFile() relies on this when it compares the whole list of
// texts.
class TestOutgoingAttachment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_boxes = std::make_unique<MessageBoxRecorder>(); }
    void cleanup() { m_boxes.reset(); }

    void name_data();
    void name();
    void mimeType_data();
    void mimeType();

    void readers_data();
    void readers();
    void blockNames_data();
    void blockNames();
    void unreadableFile_data();
    void unreadableFile();
    void emptyFileIsNoFailure();
    void fileIsReadWhenTheReaderRuns();

private:
    // Folder for the files the tests write, made once in initTestCase(). unreadableFile() also
    // uses the folder itself as something that exists but cannot be read as a file.
    QString m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

namespace {

// Lets a data row choose which payload method read() calls, so that one test body can serve every
// encoding.
enum class Reader { Raw, Base64, QuotedPrintable, Uuencode, YEnc };

QByteArray read(const OutgoingAttachment &attachment, Reader reader)
{
    switch (reader) {
    case Reader::Raw:
        return attachment.rawData(nullptr);
    case Reader::Base64:
        return attachment.base64Data(nullptr);
    case Reader::QuotedPrintable:
        return attachment.quotedPrintableData(nullptr);
    case Reader::Uuencode:
        return attachment.uuencodedData(nullptr);
    case Reader::YEnc:
        return attachment.yencodedData(nullptr);
    }
    // Reached only by a value outside the enumeration. The null result then counts as a failed
    // read in the tests that check isNull().
    return QByteArray();
}

// Every byte value, line ends of both kinds, a lone CR, a "From " line and
// trailing blanks: what a careless encoder would change.
QByteArray awkwardBytes()
{
    // The only CR LF pair in the bytes is the one after "From the top ", since the loop below puts
    // byte 13 between 12 and 14. The raw payload is therefore one byte shorter than the input.
    QByteArray bytes = "From the top \r\nline two\t \nlone\rCR\n";
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end. The run starts with byte 0, which append(char) adds like any other.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // These lines have the shape of yEnc and uuencode framing. A reader that let them through
    // unencoded would mislead the decoder about where the block starts or ends.
    bytes.append("\n.\n=ybegin\nbegin 644 x\nend\n");
    return bytes;
}

} // namespace

// Qt Test stores column values through the metatype system, which addColumn<Reader>() and QFETCH
// use. The macro has to stand in the global namespace, before the first use.
Q_DECLARE_METATYPE(Reader)

void TestOutgoingAttachment::initTestCase()
{
    m_dir = TestEnvironment::base() + QStringLiteral("/attachments");
    QVERIFY(QDir().mkpath(m_dir));
}

void TestOutgoingAttachment::name_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension: the type's is added")
            << QStringLiteral("notes") << QStringLiteral("text/plain")
            << QStringLiteral("notes.txt");
    QTest::newRow("an extension of its own stays")
            << QStringLiteral("archive.tar.gz") << QStringLiteral("application/pdf")
            << QStringLiteral("archive.tar.gz");
    QTest::newRow("four letters are an extension")
            << QStringLiteral("photo.jpeg") << QStringLiteral("image/png")
            << QStringLiteral("photo.jpeg");
    // This row and the one before mark the limit: "jpeg" has four letters and counts as an
    // extension, "draft" has five and does not, so ".pdf" is added behind it.
    QTest::newRow("five letters are none")
            << QStringLiteral("report.draft") << QStringLiteral("application/pdf")
            << QStringLiteral("report.draft.pdf");
    QTest::newRow("no name") << QString() << QStringLiteral("application/pdf")
                             << QStringLiteral("Untitled.pdf");
    QTest::newRow("no name, no type") << QString() << QString() << QStringLiteral("Untitled");
    QTest::newRow("unknown type adds nothing")
            << QStringLiteral("blob") << QStringLiteral("application/x-no-such-type")
            << QStringLiteral("blob");
    QTest::newRow("an unknown message type gets .txt")
            << QStringLiteral("forwarded") << QStringLiteral("message/x-unknown")
            << QStringLiteral("forwarded.txt");
}

void TestOutgoingAttachment::name()
{
    QFETCH(QString, given);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    // The attachment has held bytes here and only a path further down; both must give the same
    // name.
    const OutgoingAttachment attachment(given, type, QString(), QByteArray("x"));
    QCOMPARE(attachment.name(), expected);
    // A copy is the same attachment, tag and data included.
    const OutgoingAttachment tagged(given, type, QStringLiteral("/p"), std::nullopt, 7);
    // The path "/p" need not exist: only the tag, the name and the path are asked for, and no
    // reader runs.
    const OutgoingAttachment copy = tagged;
    QCOMPARE(copy.tag(), 7);
    QCOMPARE(copy.name(), expected);
    QCOMPARE(copy.path(), QStringLiteral("/p"));
}

void TestOutgoingAttachment::mimeType_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QStringLiteral("application/octet-stream");
    QTest::newRow("kept as given, capitals too")
            << QStringLiteral("TEXT/HTML") << QStringLiteral("TEXT/HTML");
}

void TestOutgoingAttachment::mimeType()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(OutgoingAttachment(QStringLiteral("a.bin"), given, QString(), QByteArray()).mimeType(),
             expected);
}

void TestOutgoingAttachment::readers_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<Reader>("reader");
    // Two sources times five readers make ten rows, and the source goes into the row name so that
    // a failure tells which one it was.
    for (const bool held : {true, false}) {
        const char *source = held ? "held data" : "file";
        QTest::addRow("%s, raw", source) << held << Reader::Raw;
        QTest::addRow("%s, base64", source) << held << Reader::Base64;
        QTest::addRow("%s, quoted-printable", source) << held << Reader::QuotedPrintable;
        QTest::addRow("%s, uuencode", source) << held << Reader::Uuencode;
        QTest::addRow("%s, yEnc", source) << held << Reader::YEnc;
    }
}

// Each reader's payload decodes to the bytes attached; only the raw form
// changes anything, CR LF into LF (the message is built with LF ends).
void TestOutgoingAttachment::readers()
{
    QFETCH(bool, held);
    QFETCH(Reader, reader);
    const QByteArray bytes = awkwardBytes();
    const QString path = m_dir + QStringLiteral("/awkward.bin");
    QVERIFY(writeFileBytes(path, bytes));
    // Exactly one source is set: a path with std::nullopt, or the bytes with an empty path.
    const OutgoingAttachment attachment(
            QStringLiteral("awkward.bin"), QStringLiteral("application/octet-stream"),
            held ? QString() : path, held ? std::optional<QByteArray>(bytes) : std::nullopt);
    const QByteArray payload = read(attachment, reader);
    // A null array means that the read failed, while an empty one can be a valid payload, so the
    // check is isNull() and not isEmpty().
    QVERIFY(!payload.isNull());
    QByteArray decoded;
    switch (reader) {
    // The raw form has nothing to decode, so it is compared directly and returns. The line length
    // check at the end does not apply to it.
    case Reader::Raw: {
        QByteArray expected = bytes;
        expected.replace("\r\n", "\n");
        QCOMPARE(payload, expected);
        QVERIFY(payload.contains("lone\rCR")); // a lone CR is no line end
        return;
    }
    case Reader::Base64:
        decoded = decodeBase64(payload);
        break;
    case Reader::QuotedPrintable:
        // Binary mode: every line end is encoded, so nothing but soft
        // breaks ends a line of the payload.
        for (const QByteArray &line : payload.split('\n'))
            QVERIFY2(line.isEmpty() || line.endsWith('='), line.constData());
        decoded = decodeQuotedPrintable(payload, false);
        break;
    case Reader::Uuencode:
        decoded = uudecode(payload);
        break;
    case Reader::YEnc:
        decoded = ydecode(payload);
        break;
    }
    QCOMPARE(decoded, bytes);
    // 998 bytes is the longest line a mail message may have, not counting the line end.
    for (const QByteArray &line : payload.split('\n'))
        QVERIFY(line.size() <= 998);
}

void TestOutgoingAttachment::blockNames_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("yEnc");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("held, uuencode: the attachment's name")
            << true << false << QByteArray("begin 644 my \"best\" photo.jpg");
    QTest::newRow("held, yEnc: the attachment's name")
            << true << true << QByteArray("=ybegin line=128 size=3 name=my \"best\" photo.jpg");
    // The file is called on "disk" file.jpg: uuencode drops its two blanks and keeps the quotes,
    // while yEnc in the next row keeps the blanks and changes the quotes.
    QTest::newRow("file, uuencode: the file's name without blanks")
            << false << false << QByteArray("begin 644 on\"disk\"file.jpg");
    QTest::newRow("file, yEnc: the file's name, quotes made single")
            << false << true << QByteArray("=ybegin line=128 size=3 name=on 'disk' file.jpg");
}

void TestOutgoingAttachment::blockNames()
{
    QFETCH(bool, held);
    QFETCH(bool, yEnc);
    QFETCH(QByteArray, firstLine);
    // The file's name differs from the attachment's name, so the first line of the block shows
    // which of the two was used.
    const QString path = m_dir + QStringLiteral("/on \"disk\" file.jpg");
    QVERIFY(writeFileBytes(path, "abc"));
    const OutgoingAttachment attachment(QStringLiteral("my \"best\" photo.jpg"),
                                        QStringLiteral("image/jpeg"), held ? QString() : path,
                                        held ? std::optional<QByteArray>("abc") : std::nullopt);
    const QByteArray block
            = yEnc ? attachment.yencodedData(nullptr) : attachment.uuencodedData(nullptr);
    QCOMPARE(block.left(block.indexOf('\n')), firstLine);
}

void TestOutgoingAttachment::unreadableFile_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("file"); // under the test's folder
    // The deduction of std::pair turns the literals into const char *, so both pairs have one type
    // and fit in one braced list, although the literals differ in length.
    for (const auto &[file, what] :
         {std::pair{"missing.bin", "missing"}, std::pair{"", "a folder"}}) {
        QTest::addRow("raw, %s", what) << Reader::Raw << QString::fromLatin1(file);
        QTest::addRow("base64, %s", what) << Reader::Base64 << QString::fromLatin1(file);
        QTest::addRow("quoted-printable, %s", what)
                << Reader::QuotedPrintable << QString::fromLatin1(file);
        QTest::addRow("uuencode, %s", what) << Reader::Uuencode << QString::fromLatin1(file);
        QTest::addRow("yEnc, %s", what) << Reader::YEnc << QString::fromLatin1(file);
    }
}

// A file that is gone or cannot be read fails every reader alike, with the
// one warning naming it: a forwarded message file is no exception.
void TestOutgoingAttachment::unreadableFile()
{
    QFETCH(Reader, reader);
    QFETCH(QString, file);
    // An empty name selects the test folder itself, which exists but has no bytes to read.
    const QString path = file.isEmpty() ? m_dir : m_dir + QLatin1Char('/') + file;
    const OutgoingAttachment attachment(QStringLiteral("x.eml"), QStringLiteral("message/rfc822"),
                                        path);
    QVERIFY(read(attachment, reader).isNull());
    // The whole list is compared, so a second box would fail the row as surely as a missing one.
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Unable to attach file '%1'").arg(path)});
}

void TestOutgoingAttachment::emptyFileIsNoFailure()
{
    const QString path = m_dir + QStringLiteral("/empty");
    QVERIFY(writeFileBytes(path, QByteArray()));
    const OutgoingAttachment file(QStringLiteral("empty.eml"), QStringLiteral("message/rfc822"),
                                  path);
    // QByteArray() is a null array, but it is passed as a set optional, so it means held data of
    // length zero and not a missing source.
    const OutgoingAttachment held(QStringLiteral("empty.eml"), QStringLiteral("message/rfc822"),
                                  QString(), QByteArray());
    for (const OutgoingAttachment *attachment : {&file, &held}) {
        for (const Reader reader : {Reader::Raw, Reader::Base64, Reader::QuotedPrintable,
                                    Reader::Uuencode, Reader::YEnc}) {
            const QByteArray payload = read(*attachment, reader);
            QVERIFY(!payload.isNull());
        }
        // QByteArray treats null and empty as equal, so this comparison alone could not tell a
        // failure from an empty payload. The isNull() check above does that.
        QCOMPARE(attachment->rawData(nullptr), QByteArray(""));
    }
    QVERIFY(m_boxes->noneAsked());
}

void TestOutgoingAttachment::fileIsReadWhenTheReaderRuns()
{
    const QString path = m_dir + QStringLiteral("/changing.txt");
    QVERIFY(writeFileBytes(path, "first\n"));
    const OutgoingAttachment attachment(QStringLiteral("changing.txt"),
                                        QStringLiteral("text/plain"), path);
    QCOMPARE(attachment.rawData(nullptr), QByteArray("first\n"));
    // The same attachment object is read again after the file has changed, so bytes kept from the
    // first read would show up here.
    QVERIFY(writeFileBytes(path, "second\r\n"));
    QCOMPARE(attachment.rawData(nullptr), QByteArray("second\n"));
    // Of the eight bytes "second\r\n" the raw form gives seven, because CR LF becomes LF, while
    // base64 carries all eight.
    QCOMPARE(decodeBase64(attachment.base64Data(nullptr)), QByteArray("second\r\n"));
}

QUILLOMAR_TEST_MAIN(TestOutgoingAttachment)
#include "tst_OutgoingAttachment.moc"
