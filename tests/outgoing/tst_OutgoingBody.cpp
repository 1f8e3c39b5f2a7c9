// The body layers of an outgoing message, read back by outside readers:
// Python's email package (a strict parser) must find no defect and give
// back the text and every attachment byte for byte, munpack and uudeview
// must decode the attachments, and the real gpg must verify what was
// signed and decrypt what was encrypted.

#include "outgoing/OutgoingBody.h"

#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "message/PGP.h"
#include "message/TransferEncodings.h"

#include "../message/GnuPGHome.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {

// One part as the Python script reports it. readWithPython() fills the fields by position from a
// braced list, so their order here must match the order there. An empty encoding means that the
// part had no transfer encoding to report.
struct ReadPart
{
    QString type;
    QString charset;
    QString filename;
    QString encoding;
    QByteArray data;
};

// The pieces of a multipart/signed entity: content is the signed part as it stands in the message,
// which signedEntity() compares with what went into applyPgp() and then hands to gpg. The field
// order matters here too.
struct ReadSigned
{
    QString micalg;
    QString protocol;
    QByteArray content;
    QByteArray signature;
};

// What Python's email package made of a message.
struct ReadMessage
{
    QString error; // empty when the reader ran
    QString type;
    QStringList defects;
    QList<ReadPart> parts;
    // The JSON key is "signed", which is a keyword in C++, hence the longer name here.
    QList<ReadSigned> signedParts;
};

// An attachment together with what a reader must make of it. The expected bytes can differ from
// the attached ones, as they do for the forwarded messages, whose CR LF ends are sent as LF.
struct Fixture
{
    // Shared so that copies of a Fixture, such as those QMap::value() returns, refer to the same
    // attachment. The raw pointers the tests put into the options stay valid because the copy in
    // m_fixtures still owns it.
    std::shared_ptr<OutgoingAttachment> attachment;
    QByteArray bytes; // what the reader must get back
    QString sentName; // the file name a reader must see
};

// The header block a body follows in these tests.
QByteArray wrap(const QByteArray &body)
{
    // There is no blank line at the end, because the body brings its own: it starts with its
    // Content-Type lines, or with an empty line when it is inline PGP text. Adding one here would
    // turn the entity's headers into text.
    return "From: Alice <alice@example.org>\nTo: bob@example.org\nSubject: test\n"
           "Date: Wed, 16 Dec 2026 08:00:00 +0000\nMessage-ID: <1@example.org>\n"
           "MIME-Version: 1.0\n"
            + body;
}

// Gives every LF a CR, as text has on the wire. Pairs are reduced to LF first, or an existing CR
// LF would end up as CR CR LF: "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n". A lone CR stays
// as it is.
QByteArray toCrlf(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n").replace("\n", "\r\n");
}

// Exit code of a program (-1 when it did not run); its standard output.
int runTool(const QString &program, const QStringList &arguments,
            const QString &directory = QString(), QByteArray *output = nullptr,
            const QByteArray &input = QByteArray())
{
    // If a wait below runs out, the function returns and the destructor of QProcess kills the
    // program, so no process outlives the call.
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    // Starting may take ten seconds and running sixty. A program that is not installed ends here
    // with -1, which the callers see as a failed comparison with 0.
    if (!process.waitForStarted(10000))
        return -1;
    process.write(input);
    // Closing the channel gives the program its end of input. Without it a program that reads
    // standard input to the end would wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return -1;
    // The output is stored whatever the exit code, so a caller can show it in its error text. When
    // the program did not start or finish, the caller's array is left untouched.
    if (output)
        *output = process.readAllStandardOutput();
    // A crash has no meaningful exit code, so it is reported as -1 like a program that did not
    // run.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// No line of the bytes is longer than SMTP allows.
bool linesFit(const QByteArray &bytes)
{
    // Splitting removes the LF, so the sizes are without the line end. 998 bytes and CR LF make
    // the 1000 that SMTP allows for a line.
    const QList<QByteArray> lines = bytes.split('\n');
    return std::all_of(lines.cbegin(), lines.cend(),
                       [](const QByteArray &line) { return line.size() <= 998; });
}

// The regular files of a folder (munpack's descriptions left out) by name.
QMap<QString, QByteArray> filesIn(const QString &directory)
{
    // A QMap sorts by name, so the result can be compared with an expected map whatever order the
    // tool wrote the files in. Folders inside the directory are not entered.
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(directory).entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".desc")))
            files.insert(name, readFileBytes(directory + QLatin1Char('/') + name));
    }
    return files;
}

// A random source counting up from 1, so boundaries are "1--2--3",
// "4--5--6", ...
OutgoingBody::RandomSource countingSource()
{
    // The counter lives on the heap and the lambda shares it, so copies of the function go on with
    // one sequence. A counter held by value would start again in each copy.
    auto next = std::make_shared<quint32>(0);
    // The increment comes before the value is returned, so the first number is 1. Each call of
    // countingSource() makes a counter of its own, which is how a test starts the sequence again.
    return [next] { return ++*next; };
}

// The RFC 3156 name of the hash gpg's packet listing of a signature names.
QString micalgOfSignature(const GnuPGHome &home, const QByteArray &signature)
{
    // Asks gpg itself about the signature, so the micalg in the message is checked against an
    // independent source. A listing with "digest algo 8", for instance, gives "pgp-sha256".
    QByteArray listing;
    home.gpg({QStringLiteral("--batch"), QStringLiteral("--list-packets")}, signature, &listing);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("digest algo (\\d+)"))
                                                  .match(QString::fromLatin1(listing));
    // The keys are the hash algorithm numbers that OpenPGP assigns.
    static const QMap<int, QString> names{{2, QStringLiteral("pgp-sha1")},
                                          {8, QStringLiteral("pgp-sha256")},
                                          {9, QStringLiteral("pgp-sha384")},
                                          {10, QStringLiteral("pgp-sha512")},
                                          {11, QStringLiteral("pgp-sha224")}};
    // With no match, or a number missing from the table, the result is an empty string, and a
    // micalg that names a hash will not equal it.
    return match.hasMatch() ? names.value(match.captured(1).toInt()) : QString();
}

} // namespace

// The attachments and the two key homes are made once in initTestCase() and shared by all tests,
// while init() puts configuration, boxes, random source and gpg settings back before each data
// row. A test builds a body layer by layer, first the text part, then the attachments, then PGP,
// and gives the result to programs that know nothing of this code.
class TestOutgoingBody : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The text part.
    void textBody_data();
    void textBody();

    // The attachment layer.
    void mixedBody_data();
    void mixedBody();
    void withoutAttachmentsNoWrapper();
    void fileIsEncodedInPlaceAsHeldBytes_data();
    void fileIsEncodedInPlaceAsHeldBytes();
    void mimeOffBlocks_data();
    void mimeOffBlocks();
    void unreadableAttachment_data();
    void unreadableAttachment();

    // Boundaries.
    void boundaryIsDrawnAgainWhileInContent();
    void boundariesAreRandom();
    void goldenMixedBody();

    // The PGP layer, with the real gpg.
    void signedEntity_data();
    void signedEntity();
    void clearSigned();
    void encrypted_data();
    void encrypted();
    void pgpFailures_data();
    void pgpFailures();

private:
    ReadMessage readWithPython(const QByteArray &message);
    QString newDirectory(const QString &what);
    void addFixture(const QString &key, const QString &name, const QString &type,
                    const QByteArray &bytes, bool held, const QString &fileName = QString(),
                    const QString &sentName = QString());
    QByteArray plainEntity(const QByteArray &text) const;
    void requireGpg();

    QString m_dir;
    QString m_python;
    // Goes into the name of every file readWithPython() writes and every folder newDirectory()
    // makes. It is never set back, so the results of one row cannot mix with those of another.
    int m_counter = 0;
    // Owns the attachments for the whole run. The option lists hold plain pointers into it, so an
    // entry must not be replaced while such a list is in use.
    QMap<QString, Fixture> m_fixtures;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // Stays null when gpg is not installed, and init() and cleanup() test it before they touch the
    // PGP settings. This class does not delete it.
    PGP *m_pgp = nullptr;
    std::unique_ptr<GnuPGHome> m_home; // alice's keys, bob's public key
    std::unique_ptr<GnuPGHome> m_bobHome; // bob's keys, alice's public key
    // Path of a small shell script that pgpFailures() sets as the gpg program.
    QString m_fake;
};

void TestOutgoingBody::initTestCase()
{
    QVERIFY(loadConfig(false));
    m_dir = TestEnvironment::base() + QStringLiteral("/body");
    QVERIFY(QDir().mkpath(m_dir));
    // The system's Python, which the test dependencies install, before any
    // wrapper on the search path: a version manager's shim costs a second a
    // run.
    m_python = QFile::exists(QStringLiteral("/usr/bin/python3"))
            ? QStringLiteral("/usr/bin/python3")
            : QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A skip in initTestCase() skips every test of the class, so the tests may take m_python as
    // set.
    if (m_python.isEmpty())
        QSKIP("python3 is not installed");

    // Bytes for the binary attachments, the same in every run. The loop steps by 7, which is odd,
    // so each stretch of 256 bytes holds every value once; i / 256 shifts each stretch by one, so
    // they differ: byte 0 is 0, byte 256 is 1.
    QByteArray binary;
    for (int i = 0; i < 3000; ++i)
        binary.append(char((i * 7 + i / 256) & 0xFF));
    addFixture(QStringLiteral("binary"), QStringLiteral("data.bin"),
               QStringLiteral("application/octet-stream"), binary, false);
    // A quote or a backslash inside a quoted header parameter has to be escaped, or the name would
    // end early or lose a character. This name holds both.
    addFixture(QStringLiteral("quoted"), QStringLiteral("say \"hi\" \\ now.bin"),
               QStringLiteral("application/octet-stream"), "quoted name\n", true);
    // The characters of this name exist in iso-8859-1, the charset mixedBody() passes. The file on
    // disk has another name, so the test shows that the attachment's name is sent and not the
    // file's.
    addFixture(QStringLiteral("latin"), QStringLiteral("Gr\u00fc\u00dfe.pdf"),
               QStringLiteral("application/pdf"), "%PDF-1.4\n\xe2\xe3\xcf\xd3\n", false,
               QStringLiteral("gruesse.pdf"));
    // Text with everything quoted-printable must carry through: CR LF and
    // lone LF, trailing blanks, a "From " line, 8-bit bytes, a long line.
    addFixture(QStringLiteral("beyond"), QStringLiteral("R\u00e9sum\u00e9 \u2013 \u5c65\u6b74.txt"),
               QStringLiteral("text/plain"),
               "From here \r\nline\t\n\xc3\xa9t\xc3\xa9\n" + QByteArray(1200, 'x') + "\nend", false,
               QStringLiteral("resume.txt"));
    // The name is 1104 characters long with its extension, too much for a line of 998, so it has
    // to be split over several lines.
    addFixture(QStringLiteral("long ascii"),
               QString(1100, QLatin1Char('a')) + QStringLiteral(".bin"),
               QStringLiteral("application/octet-stream"), "long\n", true);
    // At 400 accented letters the name itself is short enough, but in iso-8859-1 each letter is
    // written as %E9. That makes 1200 characters, so the length has to be judged after encoding.
    addFixture(QStringLiteral("long accented"), QString(400, QChar(0xe9)) + QStringLiteral(".bin"),
               QStringLiteral("application/octet-stream"), "longer\n", true);
    // Written out as it stands, this name would start a header line of its own with "Bcc:". Each
    // line break must arrive as a blank, so the name to expect is given separately.
    addFixture(QStringLiteral("line break"), QStringLiteral("evil\nBcc: victim@example.org\r.bin"),
               QStringLiteral("application/octet-stream"), "x", true, QString(),
               QStringLiteral("evil Bcc: victim@example.org .bin"));
    addFixture(QStringLiteral("capitals"), QStringLiteral("page.html"), QStringLiteral("TEXT/HTML"),
               "<p>caf\xc3\xa9</p>\n", true);
    addFixture(QStringLiteral("no type"), QStringLiteral("blob.dat"), QString(), "\x00\x01\xff",
               true);
    // The type carries a line break that would likewise add a header line. mixedBody_data()
    // expects such a type to be dropped for application/octet-stream.
    addFixture(QStringLiteral("hostile type"), QStringLiteral("x.dat"),
               QStringLiteral("text/plain\nBcc: victim@example.org"), "plain\n", true);
    // A forwarded message: CR LF ends, 8-bit text in its local encoding
    // (which no codec of this machine may change), long header lines, a
    // line that looks like a boundary of some other message.
    const QByteArray forwarded = "From: Carol <carol@example.org>\r\nSubject: caf\xe9 au lait\r\n"
                                 "X-Long: "
            + QByteArray(150, 'y') + " " + QByteArray(150, 'z')
            + "\r\n\r\nGr\xfc\xdf"
              "e    \r\n--not-ours--\r\n\xff\xfe end\r\n";
    // The message is built with LF ends, so a forwarded message comes back with LF where it had CR
    // LF. Nothing else in it may change: the blanks at a line end and the 8-bit bytes must
    // survive.
    QByteArray forwardedLf = forwarded;
    forwardedLf.replace("\r\n", "\n");
    addFixture(QStringLiteral("message file"), QStringLiteral("forwarded.eml"),
               QStringLiteral("message/rfc822"), forwarded, false);
    // Changes only the expectation; the attachment itself still has the CR LF bytes. It has to
    // follow addFixture(), which would otherwise put the unchanged bytes back.
    m_fixtures[QStringLiteral("message file")].bytes = forwardedLf;
    addFixture(QStringLiteral("message held"), QStringLiteral("held.eml"),
               QStringLiteral("message/rfc822"), forwarded, true);
    m_fixtures[QStringLiteral("message held")].bytes = forwardedLf;
    // For the blocks of MIME off.
    addFixture(QStringLiteral("photo"), QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"),
               binary.left(777), true);
    // The blank in the name tells the two block formats apart: for a file, uuencode leaves it out
    // and yEnc keeps it, as the names in mimeOffBlocks_data() show.
    addFixture(QStringLiteral("spaced"), QStringLiteral("two words.bin"),
               QStringLiteral("application/octet-stream"), binary.right(500), false);

    // The real gpg: alice signs; bob, in a home of his own, receives.
    if (!GnuPGHome::gpgInstalled())
        return;
    // Takes the PGP object that already exists and creates one only if there is none.
    m_pgp = PGP::instance() ? PGP::instance() : createPGP();
    QVERIFY(m_pgp);
    // Answers a request for a passphrase at once, so that no test stops at a dialog waiting for
    // the user.
    PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
        *passphrase = QStringLiteral("anything");
        return true;
    });
    m_home = std::make_unique<GnuPGHome>();
    m_bobHome = std::make_unique<GnuPGHome>();
    const QString alice = m_home->generateKey(QStringLiteral("Alice Example"),
                                              QStringLiteral("alice@example.org"));
    const QString bob = m_bobHome->generateKey(QStringLiteral("Bob Example"),
                                               QStringLiteral("bob@example.org"));
    QVERIFY(!alice.isEmpty() && !bob.isEmpty());
    // Each side needs the other's public key: alice's home to encrypt for bob, bob's home to check
    // the signature alice puts inside the ciphertext.
    QVERIFY(m_home->importKey(m_bobHome->exportKey(bob)));
    QVERIFY(m_bobHome->importKey(m_home->exportKey(alice)));
    QVERIFY(m_bobHome->trustUltimately(alice));
    // The script looks for the argument that follows --output and writes the first line of a
    // signature to that file. The signature seems to exist, but nothing tells which hash was used.
    m_fake = TestEnvironment::base() + QStringLiteral("/silentgpg");
    // Signs without saying how: no status line at all.
    QVERIFY(writeFileBytes(m_fake,
                           "#!/bin/sh\nout=\"\"; prev=\"\"\n"
                           "for a in \"$@\"; do [ \"$prev\" = \"--output\" ] && out=\"$a\"; "
                           "prev=\"$a\"; done\n"
                           "printf -- '-----BEGIN PGP SIGNATURE-----\\n' > \"$out\"\n"));
    // The script can only be started as a program with its execute bits set.
    QVERIFY(::chmod(QFile::encodeName(m_fake).constData(), 0755) == 0);
}

void TestOutgoingBody::init()
{
    // The defaults have to come first, or they would undo the AlwaysTrust setting of the next
    // line.
    resetConfigDefaults();
    setConfigBool(Cfg::AlwaysTrust, true);
    m_boxes = std::make_unique<MessageBoxRecorder>();
    // Drops a counting source that an earlier test installed. boundariesAreRandom() would
    // otherwise get numbers counted up from a fixed start.
    OutgoingBody::setRandomSource(nullptr);
    if (m_pgp) {
        // pgpFailures() may have set another program, so the real gpg and alice's home are chosen
        // again before each row. The home belongs to m_home, which exists whenever m_pgp is set.
        m_pgp->setProgram(QStringLiteral("gpg"));
        m_pgp->setHomeDirectory(m_home->path());
        m_pgp->setTimeout(60000);
    }
}

void TestOutgoingBody::cleanup()
{
    // The recorder goes first, before the shared settings are cleaned up, and each row gets a new
    // one from init().
    m_boxes.reset();
    OutgoingBody::setRandomSource(nullptr);
    // A passphrase remembered for alice must not carry over, or a later row would depend on the
    // rows that ran before it.
    if (m_pgp)
        m_pgp->forgetPassphrase(QStringLiteral("alice@example.org"));
}

void TestOutgoingBody::cleanupTestCase()
{
    // Takes back the prompt that initTestCase() installed, so none of this test's code is called
    // after it ends.
    PGP::setPassphrasePrompt(nullptr);
    m_home.reset();
    m_bobHome.reset();
}

void TestOutgoingBody::requireGpg()
{
    if (!m_pgp)
        QSKIP("gpg is not installed");
}

QString TestOutgoingBody::newDirectory(const QString &what)
{
    // The number makes the folder new on each call, for example "munpack7". This matters because
    // filesIn() counts everything it finds there, and because gpg in batch mode will not overwrite
    // a file.
    const QString path = m_dir + QLatin1Char('/') + what + QString::number(++m_counter);
    // An empty string is the sign of failure.
    return QDir().mkpath(path) ? path : QString();
}

void TestOutgoingBody::addFixture(const QString &key, const QString &name, const QString &type,
                                  const QByteArray &bytes, bool held, const QString &fileName,
                                  const QString &sentName)
{
    // Stays empty for held data, so the attachment has just one source: the path or the bytes.
    QString path;
    if (!held) {
        // The name on disk may be given separately. That is needed when the attachment's name is
        // of no use as a file name or must be seen to differ from it.
        path = m_dir + QLatin1Char('/') + (fileName.isEmpty() ? name : fileName);
        QVERIFY(writeFileBytes(path, bytes));
    }
    Fixture fixture;
    fixture.attachment = std::make_shared<OutgoingAttachment>(
            name, type, path, held ? std::optional<QByteArray>(bytes) : std::nullopt);
    // Assumes that the bytes arrive as they were attached. For the forwarded messages the caller
    // replaces this value afterwards.
    fixture.bytes = bytes;
    fixture.sentName = sentName.isEmpty() ? name : sentName;
    // An entry with the same key would be replaced and its attachment deleted once nothing else
    // shares it, so the keys must differ.
    m_fixtures.insert(key, fixture);
}

// The text part that the attachment and PGP tests build on. The callers pass ASCII text, so the
// charset given here does not show in the result.
QByteArray TestOutgoingBody::plainEntity(const QByteArray &text) const
{
    return OutgoingBody::buildTextBody(OutgoingBodyOptions(), text, QByteArray(), false,
                                       QStringLiteral("iso-8859-1"), false);
}

// Writes the message to a file, runs the script on it and turns the JSON it prints into a
// ReadMessage. Trouble with the reader goes into error and does not fail the test here, so callers
// check error before anything else.
ReadMessage TestOutgoingBody::readWithPython(const QByteArray &message)
{
    ReadMessage read;
    const QString path = m_dir + QStringLiteral("/read") + QString::number(++m_counter)
            + QStringLiteral(".eml");
    if (!writeFileBytes(path, message)) {
        read.error = QStringLiteral("cannot write ") + path;
        return read;
    }
    QByteArray output;
    const int code = runTool(
            m_python,
            {QStringLiteral(QUILLOMAR_TEST_DATA "/outgoing/data/outgoing-body/readmessage.py"),
             path},
            QString(), &output);
    // Output that is not valid JSON gives an empty object, which the next check treats like a
    // failing exit code. A broken reader thus cannot pass for a message without parts or defects.
    const QJsonObject json = QJsonDocument::fromJson(output).object();
    if (code != 0 || json.isEmpty()) {
        read.error = QStringLiteral("python3 failed: ") + QString::fromUtf8(output);
        return read;
    }
    read.type = json.value(QLatin1String("type")).toString();
    for (const QJsonValue &defect : json.value(QLatin1String("defects")).toArray())
        read.defects.append(defect.toString());
    for (const QJsonValue &value : json.value(QLatin1String("parts")).toArray()) {
        const QJsonObject part = value.toObject();
        // The contents come as base64 because a JSON string cannot carry arbitrary bytes. The list
        // follows the order of the fields in ReadPart.
        read.parts.append(
                {part.value(QLatin1String("type")).toString(),
                 part.value(QLatin1String("charset")).toString(),
                 part.value(QLatin1String("filename")).toString(),
                 part.value(QLatin1String("encoding")).toString(),
                 QByteArray::fromBase64(part.value(QLatin1String("data")).toString().toLatin1())});
    }
    // Empty for messages that are not signed, in which case signedParts stays empty too.
    for (const QJsonValue &value : json.value(QLatin1String("signed")).toArray()) {
        const QJsonObject part = value.toObject();
        read.signedParts.append(
                {part.value(QLatin1String("micalg")).toString(),
                 part.value(QLatin1String("protocol")).toString(),
                 QByteArray::fromBase64(part.value(QLatin1String("content")).toString().toLatin1()),
                 QByteArray::fromBase64(
                         part.value(QLatin1String("signature")).toString().toLatin1())});
    }
    return read;
}

// --- The text part ---------------------------------------------------------

void TestOutgoingBody::textBody_data()
{
    QTest::addColumn<bool>("useMime");
    QTest::addColumn<bool>("richText");
    QTest::addColumn<bool>("sign");
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArray>("plain"); // the plain alternative of rich text
    QTest::addColumn<bool>("quotedPrintable"); // the caller's choice
    QTest::addColumn<bool>("has8Bit");
    QTest::addColumn<bool>("news"); // no "8bit" declaration
    // Per text part, plain first: "type charset encoding" as read back.
    QTest::addColumn<QStringList>("expectedParts");
    QTest::addColumn<QByteArray>("exact"); // the whole result; empty: not compared

    const QByteArray ascii("Hello,\nworld.\n");
    // The literal is split because a hex escape takes all the hex digits that follow: "\xdfe"
    // would be read as one escape with a value too large for a char.
    const QByteArray latin("Gr\xfc\xdf"
                           "e aus K\xf6ln\n");
    // With 1500 bytes the line is over the limit of 998 and cannot go out unencoded, although it
    // is plain ASCII.
    const QByteArray longLine = QByteArray(1500, 'w') + '\n';
    // The "-" in the expected part stands for no encoding, as textBody() writes it. ASCII text is
    // labelled us-ascii although the caller passes iso-8859-1.
    QTest::newRow("pure ASCII is us-ascii without an encoding")
            << true << false << false << ascii << QByteArray() << false << false << false
            << QStringList{QStringLiteral("text/plain us-ascii -")}
            << QByteArray("Content-Type: text/plain; charset=us-ascii\n\nHello,\nworld.\n");
    QTest::newRow("8-bit, quoted-printable asked for")
            << true << false << false << latin << QByteArray() << true << true << false
            << QStringList{QStringLiteral("text/plain iso-8859-1 quoted-printable")}
            << QByteArray();
    // Both flags say there is nothing to encode, yet the text has 8-bit bytes. The builder must
    // look at the text itself and not rely on the caller's flags.
    QTest::newRow("8-bit the analysis missed is still quoted-printable")
            << true << false << false << latin << QByteArray() << false << false << false
            << QStringList{QStringLiteral("text/plain iso-8859-1 quoted-printable")}
            << QByteArray();
    // The text is ASCII and its lines are short, so the control character alone has to bring about
    // the encoding.
    QTest::newRow("control character")
            << true << false << false << QByteArray("bell \x07 here\n") << QByteArray() << false
            << false << false << QStringList{QStringLiteral("text/plain us-ascii quoted-printable")}
            << QByteArray();
    QTest::newRow("line over 998 bytes")
            << true << false << false << longLine << QByteArray() << false << false << false
            << QStringList{QStringLiteral("text/plain us-ascii quoted-printable")} << QByteArray();
    QTest::newRow("quoted-printable keeps From lines and trailing blanks")
            << true << false << false << QByteArray("From me \nto you\t\n. \n") << QByteArray()
            << true << false << false
            << QStringList{QStringLiteral("text/plain us-ascii quoted-printable")} << QByteArray();
    // The same text and flags lead to no encoding line once news is set. The bytes go out as they
    // are, and the exact column fixes the whole result.
    QTest::newRow("news posting of 8-bit text: the charset, no encoding line")
            << true << false << false << latin << QByteArray() << false << true << true
            << QStringList{QStringLiteral("text/plain iso-8859-1 -")}
            << QByteArray("Content-Type: text/plain; charset=iso-8859-1\n\n" + latin);
    QTest::newRow("MIME off, 8-bit text is declared 8bit")
            << false << false << false << latin << QByteArray() << false << true << false
            << QStringList{QStringLiteral("text/plain iso-8859-1 8bit")}
            << QByteArray("Content-Type: text/plain; charset=iso-8859-1\n"
                          "Content-Transfer-Encoding: 8bit\n\n"
                          + latin);
    // With MIME off the signature is made over the bare text, so no header line may stand in front
    // of it. The list of parts is empty because there is no entity for the reader to parse.
    QTest::newRow("MIME off with signing: the content alone")
            << false << false << true << ascii << QByteArray() << false << false << false
            << QStringList() << ascii;
    // Charset and encoding are decided for each part alone: the plain part stays us-ascii while
    // the HTML part needs iso-8859-1 and quoted-printable.
    QTest::newRow("rich text: HTML with 8-bit text the plain rendering lacks")
            << true << true << false
            << QByteArray("<p>Gr\xfc\xdf"
                          "e</p>\n")
            << QByteArray("Gruesse\n") << false << false << false
            << QStringList{QStringLiteral("text/plain us-ascii -"),
                           QStringLiteral("text/html iso-8859-1 quoted-printable")}
            << QByteArray();
    // Here too only the HTML part is encoded: its line has 3007 bytes, while the plain part has
    // three.
    QTest::newRow("rich text: an HTML line over 998 bytes")
            << true << true << false << QByteArray("<p>" + QByteArray(3000, 'h') + "</p>\n")
            << QByteArray("hhh\n") << false << false << false
            << QStringList{QStringLiteral("text/plain us-ascii -"),
                           QStringLiteral("text/html us-ascii quoted-printable")}
            << QByteArray();
    QTest::newRow("rich text, both parts 8-bit, quoted-printable asked for")
            << true << true << false << QByteArray("<b>K\xf6ln</b>\n") << QByteArray("K\xf6ln\n")
            << true << true << false
            << QStringList{QStringLiteral("text/plain iso-8859-1 quoted-printable"),
                           QStringLiteral("text/html iso-8859-1 quoted-printable")}
            << QByteArray();
    // Without MIME there is no multipart to hold two versions, so only the HTML is sent and the
    // plain text is left out.
    QTest::newRow("rich text, MIME off: one HTML part")
            << false << true << false << QByteArray("<p>hi</p>\n") << QByteArray("hi\n") << false
            << false << false << QStringList{QStringLiteral("text/html us-ascii -")}
            << QByteArray("Content-Type: text/html; charset=us-ascii\n\n<p>hi</p>\n");
}

void TestOutgoingBody::textBody()
{
    QFETCH(bool, useMime);
    QFETCH(bool, richText);
    QFETCH(bool, sign);
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, plain);
    QFETCH(bool, quotedPrintable);
    QFETCH(bool, has8Bit);
    QFETCH(bool, news);
    QFETCH(QStringList, expectedParts);
    QFETCH(QByteArray, exact);

    OutgoingBodyOptions options;
    options.useMime = useMime;
    options.richText = richText;
    options.sign = sign;
    options.has8Bit = has8Bit;
    const QByteArray body = OutgoingBody::buildTextBody(options, main, plain, quotedPrintable,
                                                        QStringLiteral("iso-8859-1"), news);
    // An empty expectation means that the row does not fix the layout. Comparing it would demand
    // an empty body.
    if (!exact.isEmpty())
        QCOMPARE(body, exact);
    QVERIFY(linesFit(body));
    // Such a row has bare text without headers. Put behind the header block of wrap(), which has
    // no blank line at its end, the text would be read as header lines.
    if (expectedParts.isEmpty())
        return;

    const ReadMessage read = readWithPython(wrap(body));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.defects, QStringList());
    // With two parts the outer type is multipart/alternative. Otherwise the message is the part
    // itself, and its type is the first word of the expected entry, for instance "text/plain" out
    // of "text/plain us-ascii -".
    QCOMPARE(read.type,
             richText && useMime ? QStringLiteral("multipart/alternative")
                                 : expectedParts.first().section(QLatin1Char(' '), 0, 0));
    QStringList parts;
    for (const ReadPart &part : read.parts) {
        // Builds the same three words that the data rows use, with "-" for a missing encoding so
        // that an entry does not end in a blank.
        parts << part.type + QLatin1Char(' ') + part.charset + QLatin1Char(' ')
                        + (part.encoding.isEmpty() ? QStringLiteral("-") : part.encoding);
    }
    QCOMPARE(parts, expectedParts);
    // The text comes back exactly, in its charset.
    if (richText && useMime) {
        // The plain version comes first, because in multipart/alternative the last part is the
        // preferred one.
        QCOMPARE(read.parts.at(0).data, plain);
        QCOMPARE(read.parts.at(1).data, main);
    } else {
        QCOMPARE(read.parts.at(0).data, main);
    }
    // Mail that is quoted-printable travels in 7 bits.
    if (useMime && !news && (quotedPrintable || has8Bit)) {
        // The cast matters where char is signed: a byte such as 0xFC would be negative there and
        // would pass a comparison with 0x80.
        for (const char c : body)
            QVERIFY(uchar(c) < 0x80);
    }
}

// --- The attachment layer --------------------------------------------------

void TestOutgoingBody::mixedBody_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("brokenNames");
    QTest::addColumn<QByteArrayList>("lines"); // header lines the body must hold

    // Builds the QStringList from plain literals to keep the rows short. The names are keys of
    // m_fixtures, and mixedBody() fails on one that does not exist there.
    const auto keys = [](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *name : names)
            list << QString::fromLatin1(name);
        return list;
    };
    QTest::newRow("ASCII name")
            << keys({"binary"}) << false
            << QByteArrayList{"Content-Type: application/octet-stream; name=\"data.bin\"",
                              "Content-Disposition: attachment; filename=\"data.bin\"",
                              "Content-Transfer-Encoding: base64"};
    QTest::newRow("quote and backslash in the name are escaped")
            << keys({"quoted"}) << false
            << QByteArrayList{"Content-Type: application/octet-stream; "
                              "name=\"say \\\"hi\\\" \\\\ now.bin\""};
    // %FC and %DF are the iso-8859-1 bytes of the two letters beyond ASCII, each written in hex.
    // The same form is expected in both header lines.
    QTest::newRow("RFC 2231 name in the message's charset")
            << keys({"latin"}) << false
            << QByteArrayList{"Content-Type: application/pdf; name*=iso-8859-1''Gr%FC%DFe.pdf",
                              "Content-Disposition: attachment; "
                              "filename*=iso-8859-1''Gr%FC%DFe.pdf"};
    // The header lines of the name are not fixed here. That it arrives whole is checked through
    // the name the reader reports, which must equal sentName.
    QTest::newRow("RFC 2231 name the charset cannot carry goes in UTF-8")
            << keys({"beyond"}) << false
            << QByteArrayList{"Content-Transfer-Encoding: quoted-printable"};
    // Encoded words inside quotes are not standard for parameters, but old readers expect them.
    // The row also takes the quoted name, to show that escaping still works in this mode.
    QTest::newRow("RFC 2047 names for old readers")
            << keys({"latin", "beyond", "quoted"}) << true
            << QByteArrayList{
                       "Content-Type: application/pdf; name=\"=?iso-8859-1?q?Gr=FC=DFe.pdf?=\"",
                       "Content-Disposition: attachment; "
                       "filename=\"=?iso-8859-1?q?Gr=FC=DFe.pdf?=\""};
    // No lines are listed: linesFit() shows that the names were split, and the reader shows that
    // they were put together again unharmed.
    QTest::newRow("names too long for one line continue")
            << keys({"long ascii", "long accented"}) << false << QByteArrayList();
    QTest::newRow("line breaks in a name become blanks")
            << keys({"line break"}) << false << QByteArrayList();
    // The type is compared without regard to case when the encoding is chosen, or this part would
    // be sent as base64. The header still repeats it as given.
    QTest::newRow("a type in capitals is text, and keeps its capitals")
            << keys({"capitals"}) << false
            << QByteArrayList{"Content-Type: TEXT/HTML; name=\"page.html\"",
                              "Content-Transfer-Encoding: quoted-printable"};
    QTest::newRow("no type is binary")
            << keys({"no type"}) << false
            << QByteArrayList{"Content-Type: application/octet-stream; name=\"blob.dat\""};
    QTest::newRow("a type with a line break is none")
            << keys({"hostile type"}) << false
            << QByteArrayList{"Content-Type: application/octet-stream; name=\"x.dat\""};
    // One message comes from a file and the other from memory, and both must be sent as 8bit with
    // their bytes as they are.
    QTest::newRow("messages keep every byte")
            << keys({"message file", "message held"}) << false
            << QByteArrayList{"Content-Type: message/rfc822; name=\"forwarded.eml\"",
                              "Content-Transfer-Encoding: 8bit"};
    QTest::newRow("several kinds together")
            << keys({"binary", "beyond", "message file", "quoted", "latin"}) << false
            << QByteArrayList();
}

void TestOutgoingBody::mixedBody()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, brokenNames);
    QFETCH(QByteArrayList, lines);

    OutgoingBodyOptions options;
    options.brokenAttachmentNames = brokenNames;
    for (const QString &key : keys) {
        // A misspelt key would give an empty Fixture from value(), and with it a null pointer in
        // the list of attachments.
        QVERIFY2(m_fixtures.contains(key), qPrintable(key));
        // The temporary Fixture is gone after this line, but m_fixtures keeps the attachment
        // alive.
        options.attachments.append(m_fixtures.value(key).attachment.get());
    }
    const QByteArray text("See the attached files.\n");
    const QByteArray body = OutgoingBody::buildMixedBody(options, plainEntity(text),
                                                         QStringLiteral("iso-8859-1"), nullptr);
    // A null body is how buildMixedBody() reports failure; unreadableAttachment() tests that case.
    QVERIFY(!body.isNull());
    QVERIFY(m_boxes->noneAsked());
    QVERIFY(linesFit(body));
    // The line breaks on both sides make sure that the expected text is a whole line and not a
    // piece of a longer one.
    for (const QByteArray &line : lines)
        QVERIFY2(body.contains(QByteArray('\n' + line + '\n')), line.constData());
    // Two of the fixtures try to bring in a "Bcc:" line, one through its name and one through its
    // type. No line of the body may start that way.
    QVERIFY(!body.contains("\nBcc:"));

    const QByteArray message = wrap(body);
    const ReadMessage read = readWithPython(message);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.defects, QStringList());
    QCOMPARE(read.type, QStringLiteral("multipart/mixed"));
    // One more than the attachments, because the text comes first. The loop below therefore looks
    // for attachment i in part i + 1.
    QCOMPARE(read.parts.size(), keys.size() + 1);
    QCOMPARE(read.parts.first().data, text);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Fixture &fixture = m_fixtures[keys.at(i)];
        const ReadPart &part = read.parts.at(i + 1);
        QCOMPARE(part.filename, fixture.sentName);
        QCOMPARE(part.data, fixture.bytes);
        // A message is also kept byte for byte where it stands, whatever a
        // reader makes of it.
        if (part.type == QLatin1String("message/rfc822"))
            QVERIFY(body.contains(QByteArray("\n\n" + fixture.bytes + "\n--")));
    }

    // munpack decodes every binary attachment to the same bytes. It names
    // files its own way, so contents are compared; text parts it writes
    // with the local line ends, as a text tool should, so they are left
    // to the strict reader above.
    const QString unpacked = newDirectory(QStringLiteral("munpack"));
    // The message is put beside the folder and not into it, so filesIn() finds only what munpack
    // wrote.
    const QString file = unpacked + QStringLiteral(".eml");
    QVERIFY(writeFileBytes(file, message));
    QCOMPARE(runTool(QStringLiteral("munpack"),
                     {QStringLiteral("-f"), QStringLiteral("-q"), QStringLiteral("-C"), unpacked,
                      file}),
             0);
    // Only the contents are kept. An attachment matched in the loop is taken off this list.
    QList<QByteArray> decoded = filesIn(unpacked).values();
    for (const QString &key : keys) {
        // The type keeps the capitals it was given, so it has to be lowered before the prefixes
        // are compared; "TEXT/HTML" would otherwise count as binary.
        const QString type = m_fixtures[key].attachment->mimeType().toLower();
        if (type.startsWith(QLatin1String("text/")) || type.startsWith(QLatin1String("message/")))
            continue;
        // removeOne() takes away a single match, so two attachments with equal bytes would need
        // two decoded files.
        QVERIFY2(decoded.removeOne(m_fixtures[key].bytes), qPrintable(key));
    }
}

void TestOutgoingBody::withoutAttachmentsNoWrapper()
{
    const OutgoingBodyOptions options;
    // The entity comes back without a multipart around it, and the line end it lacks is added.
    QCOMPARE(OutgoingBody::buildMixedBody(options, "Content-Type: text/plain\n\nno end",
                                          QStringLiteral("utf-8"), nullptr),
             QByteArray("Content-Type: text/plain\n\nno end\n"));
    // This entity already ends with a line end, so a second one must not appear.
    const QByteArray entity = plainEntity("text\n");
    QCOMPARE(OutgoingBody::buildMixedBody(options, entity, QStringLiteral("utf-8"), nullptr),
             entity);
}

// A file sent in base64 is encoded straight into its place in the body:
// the body is byte for byte the one built from the same bytes held in
// memory (whose layout the golden file fixes), with the same boundary,
// for sizes around a base64 group and a line and across many reads, and
// among parts of the other kinds.
void TestOutgoingBody::fileIsEncodedInPlaceAsHeldBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("amongOthers");
    // The size is 3 * 100000 + 1, so after many full groups a single byte is left over for the
    // padding.
    QByteArray large(300001, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(17);
    for (char &c : large)
        c = char(generator.bounded(256));
    // An empty array that is not null. The body must still have the part, with nothing between its
    // headers and the next boundary.
    QTest::newRow("empty file") << QByteArray("") << false;
    QTest::newRow("one byte") << QByteArray("x") << false;
    QTest::newRow("two bytes") << QByteArray("xy") << false;
    // 54 bytes are 18 groups of three and become 72 characters, one full line without padding. The
    // next row has one byte more and so starts a second line.
    QTest::newRow("one full line") << QByteArray(54, 'z') << false;
    QTest::newRow("a line and a byte") << QByteArray(55, 'z') << false;
    QTest::newRow("many reads") << large << false;
    QTest::newRow("among a text and a message") << large.left(1000) << true;
}

void TestOutgoingBody::fileIsEncodedInPlaceAsHeldBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, amongOthers);
    const QString path = m_dir + QStringLiteral("/in-place.bin");
    QVERIFY(writeFileBytes(path, bytes));
    // This attachment and the next agree in name and type and differ only in where the bytes come
    // from, so any difference between the two bodies is due to the source.
    const OutgoingAttachment file(QStringLiteral("data.bin"),
                                  QStringLiteral("application/octet-stream"), path);
    const OutgoingAttachment held(QStringLiteral("data.bin"),
                                  QStringLiteral("application/octet-stream"), QString(), bytes);
    const OutgoingAttachment notes(QStringLiteral("notes.txt"), QStringLiteral("text/plain"),
                                   QString(), QByteArray("some notes\n"));
    const OutgoingAttachment forwarded(QStringLiteral("old.eml"), QStringLiteral("message/rfc822"),
                                       QString(), QByteArray("Subject: old\n\nold text\n"));
    // Builds the same body around whichever of the two is passed. With amongOthers set the binary
    // stands between a text and a message, so something has to be written correctly before and
    // after it.
    const auto build = [&](const OutgoingAttachment *binary) {
        OutgoingBodyOptions options;
        options.attachments = amongOthers
                ? QList<const OutgoingAttachment *>{&notes, binary, &forwarded}
                : QList<const OutgoingAttachment *>{binary};
        // Counting starts again for each build. Otherwise the second body would have other
        // boundaries and could not equal the first.
        OutgoingBody::setRandomSource(countingSource());
        return OutgoingBody::buildMixedBody(options, plainEntity("See the file.\n"),
                                            QStringLiteral("utf-8"), nullptr, "Subject: s\n");
    };
    const QByteArray fromFile = build(&file);
    const QByteArray fromHeld = build(&held);
    QVERIFY(!fromFile.isNull());
    QCOMPARE(fromFile, fromHeld);
    // Equal bodies could still both be wrong, so the payload is also compared with the bytes
    // encoded on their own, from the end of the headers to the start of the next boundary.
    QVERIFY(fromFile.contains(QByteArray("Content-Transfer-Encoding: base64\n\n"
                                         + encodeBase64(bytes, false) + "\n--")));
    QVERIFY(m_boxes->noneAsked());
}

void TestOutgoingBody::mimeOffBlocks_data()
{
    QTest::addColumn<bool>("yEnc");
    QTest::addColumn<QStringList>("keys");
    // The names uudeview saves them under, in order.
    QTest::addColumn<QStringList>("names");
    // Names belong to keys by position. The third shows the difference between the formats, as its
    // file name has a blank that only yEnc keeps.
    const QStringList keys{QStringLiteral("binary"), QStringLiteral("photo"),
                           QStringLiteral("spaced")};
    QTest::newRow("uuencoded") << false << keys
                               << QStringList{QStringLiteral("data.bin"),
                                              QStringLiteral("photo.jpg"),
                                              QStringLiteral("twowords.bin")};
    QTest::newRow("yEnc") << true << keys
                          << QStringList{QStringLiteral("data.bin"), QStringLiteral("photo.jpg"),
                                         QStringLiteral("two words.bin")};
}

void TestOutgoingBody::mimeOffBlocks()
{
    QFETCH(bool, yEnc);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, names);
    OutgoingBodyOptions options;
    options.useMime = false;
    options.useYEnc = yEnc;
    for (const QString &key : keys)
        options.attachments.append(m_fixtures.value(key).attachment.get());
    const QByteArray entity = OutgoingBody::buildTextBody(options, "See below.\n", QByteArray(),
                                                          false, QStringLiteral("utf-8"), false);
    const QByteArray body
            = OutgoingBody::buildMixedBody(options, entity, QStringLiteral("utf-8"), nullptr);
    // A blank line parts the text from the first block. The entity's headers stay in front, since
    // the blocks are simply part of its text.
    QVERIFY(body.startsWith(
            QByteArray(entity + '\n' + QByteArray(yEnc ? "=ybegin " : "begin 644 "))));
    QVERIFY(!body.contains("Content-Type: multipart"));

    const QByteArray message = wrap(body);
    // To a MIME reader this is an ordinary text message, and the blocks must not give it cause for
    // complaint.
    const ReadMessage read = readWithPython(message);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.defects, QStringList());

    const QString decoded = newDirectory(QStringLiteral("uudeview"));
    const QString file = decoded + QStringLiteral(".eml");
    QVERIFY(writeFileBytes(file, message));
    QCOMPARE(runTool(QStringLiteral("uudeview"),
                     {QStringLiteral("-i"), QStringLiteral("-q"), QStringLiteral("-o"),
                      QStringLiteral("-p"), decoded + QLatin1Char('/'), file}),
             0);
    // Both sides are complete maps, so a file missing, a file too many or a wrong name fails the
    // test as much as wrong contents do.
    QMap<QString, QByteArray> expected;
    for (qsizetype i = 0; i < keys.size(); ++i)
        expected.insert(names.at(i), m_fixtures.value(keys.at(i)).bytes);
    QCOMPARE(filesIn(decoded), expected);
}

void TestOutgoingBody::unreadableAttachment_data()
{
    QTest::addColumn<bool>("useMime");
    QTest::addColumn<bool>("yEnc");
    QTest::addColumn<QString>("type");
    // With MIME on, the type decides the encoding and so the way the file is read. With MIME off
    // it is the yEnc flag that decides, so the type stays the same in the last two rows.
    QTest::newRow("base64") << true << false << QStringLiteral("application/pdf");
    QTest::newRow("quoted-printable") << true << false << QStringLiteral("text/plain");
    QTest::newRow("message") << true << false << QStringLiteral("message/rfc822");
    QTest::newRow("uuencoded") << false << false << QStringLiteral("application/pdf");
    QTest::newRow("yEnc") << false << true << QStringLiteral("application/pdf");
}

// A file gone since it was attached stops the build, and the user hears
// which file it was, whatever its type.
void TestOutgoingBody::unreadableAttachment()
{
    QFETCH(bool, useMime);
    QFETCH(bool, yEnc);
    QFETCH(QString, type);
    // No test writes a file of this name, so the path leads nowhere when the body is built.
    const QString path = m_dir + QStringLiteral("/gone.bin");
    const OutgoingAttachment gone(QStringLiteral("gone.bin"), type, path);
    OutgoingBodyOptions options;
    options.useMime = useMime;
    options.useYEnc = yEnc;
    // The readable attachment comes first, so the failure strikes with part of the body already
    // done. The result must still be null and not a body with one attachment less.
    options.attachments = {m_fixtures.value(QStringLiteral("binary")).attachment.get(), &gone};
    QVERIFY(OutgoingBody::buildMixedBody(options, plainEntity("text\n"), QStringLiteral("utf-8"),
                                         nullptr)
                    .isNull());
    // The list holds exactly one text, so the user is told once.
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Unable to attach file '%1'").arg(path)});
}

// --- Boundaries --------------------------------------------------------------

void TestOutgoingBody::boundaryIsDrawnAgainWhileInContent()
{
    OutgoingBodyOptions options;
    options.richText = true;
    OutgoingBody::setRandomSource(countingSource());
    // The first draw, "1--2--3", is in the HTML; the second in the plain
    // text.
    const QByteArray alternative = OutgoingBody::buildTextBody(
            options, "<p>1--2--3</p>\n", "4--5--6\n", false, QStringLiteral("utf-8"), false);
    // left() cuts at the first line end, so only the header line with the boundary is compared.
    QCOMPARE(alternative.left(alternative.indexOf('\n')),
             QByteArray("Content-Type: multipart/alternative; boundary=\"7--8--9\""));

    const OutgoingAttachment notes(QStringLiteral("notes.txt"), QStringLiteral("text/plain"),
                                   QString(), QByteArray("see 4--5--6\n"));
    // The attachment layer is tried next with the same options, and rich text has no part in it.
    options.richText = false;
    options.attachments = {&notes};
    // A new source starts at 1 again. Its first boundary "1--2--3" stands in the text and its
    // second, "4--5--6", in the attachment, so the third, "7--8--9", is the first one free.
    OutgoingBody::setRandomSource(countingSource());
    const QByteArray mixed = OutgoingBody::buildMixedBody(options, plainEntity("1--2--3\n"),
                                                          QStringLiteral("utf-8"), nullptr);
    QCOMPARE(mixed.left(mixed.indexOf('\n')),
             QByteArray("Content-Type: multipart/mixed; boundary=\"7--8--9\""));
    // The reader confirms it: a boundary found in the content would split the message into more
    // parts or cut the attachment.
    const ReadMessage read = readWithPython(wrap(mixed));
    QCOMPARE(read.defects, QStringList());
    QCOMPARE(read.parts.size(), 2);
    QCOMPARE(read.parts.at(1).data, QByteArray("see 4--5--6\n"));
}

void TestOutgoingBody::boundariesAreRandom()
{
    // Three decimal numbers joined by double hyphens, anchored at both ends so that nothing else
    // may stand around them.
    const QRegularExpression shape(QStringLiteral("^\\d+--\\d+--\\d+$"));
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray boundary = OutgoingBody::newBoundary({});
        QVERIFY(shape.match(QString::fromLatin1(boundary)).hasMatch());
        seen.insert(boundary);
    }
    // A set keeps equal entries once, so 50 entries mean that no two of the draws were alike.
    QCOMPARE(seen.size(), 50);
}

// The whole layout of a multipart/mixed body with a fixed random source:
// preamble, delimiters, name lines and encodings as another program's
// developer would read them.
void TestOutgoingBody::goldenMixedBody()
{
    const GoldenCase golden(QStringLiteral("outgoing/data/outgoing-body"), QStringLiteral("mixed"));
    // The name has no extension, so the name rule of the attachment adds .txt for text/plain.
    const OutgoingAttachment notes(QStringLiteral("notes"), QStringLiteral("text/plain"), QString(),
                                   QByteArray("a \"quoted\" line \nend\n"));
    // The length is given along with the bytes, which include an 8-bit byte, a CR LF pair and a
    // lone LF. A binary part must carry all of them unchanged.
    const OutgoingAttachment photo(QStringLiteral("Gr\u00fc\u00dfe.png"),
                                   QStringLiteral("image/png"), QString(),
                                   QByteArray("\x89PNG\r\n\x1a\n", 8));
    OutgoingBodyOptions options;
    options.attachments = {&notes, &photo};
    // The source must be set before the body is built, or the boundary would differ from the
    // golden file in each run.
    OutgoingBody::setRandomSource(countingSource());
    const QByteArray entity = OutgoingBody::buildTextBody(
            options, golden.input(), QByteArray(), true, QStringLiteral("iso-8859-1"), false);
    const QByteArray body
            = OutgoingBody::buildMixedBody(options, entity, QStringLiteral("iso-8859-1"), nullptr);
    QUILLOMAR_COMPARE_GOLDEN(golden, body);
}

// --- The PGP layer --------------------------------------------------------------

void TestOutgoingBody::signedEntity_data()
{
    QTest::addColumn<bool>("richText");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("text") << false << QStringList();
    QTest::newRow("rich text") << true << QStringList();
    // The three attachments are sent as base64, as 8bit and as quoted-printable, so the signature
    // has to hold over each way of writing a part.
    QTest::newRow("attachments") << false
                                 << QStringList{QStringLiteral("binary"),
                                                QStringLiteral("message held"),
                                                QStringLiteral("beyond")};
}

// What a reader takes out of multipart/signed verifies against the
// signature, and micalg names the hash the signature was really made with.
void TestOutgoingBody::signedEntity()
{
    requireGpg();
    QFETCH(bool, richText);
    QFETCH(QStringList, keys);
    OutgoingBodyOptions options;
    options.sign = true;
    options.richText = richText;
    // The signer's key is found through this address; pgpFailures() shows that signing fails for
    // an address without a secret key.
    options.fromText = QStringLiteral("Alice Example <alice@example.org>");
    for (const QString &key : keys)
        options.attachments.append(m_fixtures.value(key).attachment.get());
    // The literals are split after "\xe9" because the "d" that follows is a hex digit and would be
    // taken into the escape.
    const QByteArray main = richText ? QByteArray("<p>Sign\xe9"
                                                  "d</p>\n")
                                     : QByteArray("Sign\xe9"
                                                  "d\n");
    // As the assembly does: signed text is quoted-printable.
    const QByteArray entity = OutgoingBody::buildMixedBody(
            options,
            OutgoingBody::buildTextBody(options, main, "Signed\n", true,
                                        QStringLiteral("iso-8859-1"), false),
            QStringLiteral("iso-8859-1"), nullptr);
    // The recipients are left empty, since signing needs only the sender's key.
    const QByteArray body = OutgoingBody::applyPgp(options, entity, QString(), nullptr);
    QVERIFY(m_boxes->noneAsked());
    QVERIFY(!body.isNull());

    const ReadMessage read = readWithPython(wrap(body));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.defects, QStringList());
    QCOMPARE(read.type, QStringLiteral("multipart/signed"));
    QCOMPARE(read.signedParts.size(), 1);
    const ReadSigned &part = read.signedParts.first();
    QCOMPARE(part.protocol, QStringLiteral("application/pgp-signature"));
    // The signed part must be the entity byte for byte. Any change made while wrapping it, even to
    // a blank at a line end, would break the signature.
    QCOMPARE(part.content, entity);
    QVERIFY(part.signature.startsWith("-----BEGIN PGP SIGNATURE-----"));
    QCOMPARE(part.micalg, micalgOfSignature(*m_home, part.signature));

    // Verified as a reader does: the part's bytes with CR LF line ends.
    const QString directory = newDirectory(QStringLiteral("verify"));
    QVERIFY(writeFileBytes(directory + QStringLiteral("/data"), toCrlf(part.content)));
    QVERIFY(writeFileBytes(directory + QStringLiteral("/sig"), part.signature));
    QByteArray status;
    // With a detached signature gpg takes two files, the signature first and the data second. The
    // status lines go to standard output, which is what lands in status.
    QCOMPARE(m_home->gpg({QStringLiteral("--batch"), QStringLiteral("--status-fd"),
                          QStringLiteral("1"), QStringLiteral("--verify"),
                          directory + QStringLiteral("/sig"), directory + QStringLiteral("/data")},
                         QByteArray(), &status),
             0);
    QVERIFY(status.contains("[GNUPG:] GOODSIG"));
}

void TestOutgoingBody::clearSigned()
{
    requireGpg();
    OutgoingBodyOptions options;
    options.useMime = false;
    options.sign = true;
    options.fromText = QStringLiteral("alice@example.org");
    const QByteArray entity = OutgoingBody::buildTextBody(options, "Signed words.\n", QByteArray(),
                                                          false, QStringLiteral("utf-8"), false);
    // With MIME off and signing on, buildTextBody() adds no headers, so what gets signed is
    // exactly the text the user wrote.
    QCOMPARE(entity, QByteArray("Signed words.\n"));
    const QByteArray body = OutgoingBody::applyPgp(options, entity, QString(), nullptr);
    // The empty line in front ends the header block that the body follows; without it the armor
    // would be read as a header line.
    QVERIFY(body.startsWith("\n-----BEGIN PGP SIGNED MESSAGE-----\n"));
    QVERIFY(!body.contains('\r'));
    QByteArray status;
    // The leading empty line belongs to the message and not to the signed text, so it is cut off
    // before gpg reads the rest from standard input.
    QCOMPARE(m_home->gpg({QStringLiteral("--batch"), QStringLiteral("--status-fd"),
                          QStringLiteral("1"), QStringLiteral("--verify")},
                         body.mid(1), &status),
             0);
    QVERIFY(status.contains("[GNUPG:] GOODSIG"));
}

void TestOutgoingBody::encrypted_data()
{
    QTest::addColumn<bool>("useMime");
    QTest::addColumn<bool>("sign");
    QTest::newRow("PGP/MIME") << true << false;
    QTest::newRow("PGP/MIME, signed too") << true << true;
    QTest::newRow("inline") << false << false;
    QTest::newRow("inline, signed too") << false << true;
}

// The recipient decrypts the entity; a signature goes inside the
// ciphertext, never as a multipart/signed layer of its own.
void TestOutgoingBody::encrypted()
{
    requireGpg();
    QFETCH(bool, useMime);
    QFETCH(bool, sign);
    OutgoingBodyOptions options;
    options.useMime = useMime;
    options.encrypt = true;
    options.sign = sign;
    options.fromText = QStringLiteral("Alice Example <alice@example.org>");
    // Only the PGP/MIME rows ask for quoted-printable; inline text is left as it was typed.
    const QByteArray entity = OutgoingBody::buildTextBody(options, "For Bob only.\n", QByteArray(),
                                                          useMime, QStringLiteral("utf-8"), false);
    const QByteArray body = OutgoingBody::applyPgp(
            options, entity, QStringLiteral("Bob Example <bob@example.org>"), nullptr);
    QVERIFY(m_boxes->noneAsked());
    QVERIFY(!body.isNull());
    // A signature layer outside would tell everybody who signed the message. It is looked for
    // inside the ciphertext further down.
    QVERIFY(!body.contains("multipart/signed"));
    QVERIFY(!body.contains('\r'));

    QByteArray cipher;
    if (useMime) {
        const ReadMessage read = readWithPython(wrap(body));
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.defects, QStringList());
        QCOMPARE(read.type, QStringLiteral("multipart/encrypted"));
        // PGP/MIME has a fixed form of two parts: the first only states the version, the second
        // holds the ciphertext.
        QCOMPARE(read.parts.size(), 2);
        QCOMPARE(read.parts.at(0).type, QStringLiteral("application/pgp-encrypted"));
        QCOMPARE(read.parts.at(0).data, QByteArray("Version: 1\n"));
        QCOMPARE(read.parts.at(1).type, QStringLiteral("application/octet-stream"));
        cipher = read.parts.at(1).data;
    } else {
        QVERIFY(body.startsWith("\n-----BEGIN PGP MESSAGE-----\n"));
        // Inline, the body is an empty line that ends the headers, followed by the armored
        // message.
        cipher = body.mid(1);
    }
    const QString directory = newDirectory(QStringLiteral("decrypt"));
    const QString plain = directory + QStringLiteral("/plain");
    QByteArray status;
    // Decrypting happens in bob's home, which alone has his secret key. The plain text goes to a
    // file so that it does not mix with the status lines on standard output.
    QCOMPARE(m_bobHome->gpg({QStringLiteral("--batch"), QStringLiteral("--status-fd"),
                             QStringLiteral("1"), QStringLiteral("--output"), plain,
                             QStringLiteral("--decrypt")},
                            cipher, &status),
             0);
    // What was encrypted is the entity with CR LF ends, so the LF form built here is converted
    // before the comparison.
    QCOMPARE(readFileBytes(plain), toCrlf(entity));
    // Works in both directions: a good signature must be reported when signing was asked for, and
    // none when it was not.
    QCOMPARE(status.contains("[GNUPG:] GOODSIG"), sign);
}

void TestOutgoingBody::pgpFailures_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("silentProgram");
    QTest::addColumn<QString>("box");
    // This text and the next are only the start of the message, since the reason behind the dash
    // comes from gpg. The third row fixes its reason as well.
    QTest::newRow("signing without a secret key")
            << false << QStringLiteral("nobody@example.org") << false
            << QStringLiteral("Unable to sign message - ");
    QTest::newRow("encrypting for someone without a key")
            << true << QStringLiteral("alice@example.org") << false
            << QStringLiteral("Unable to encrypt message - ");
    QTest::newRow("a signature whose hash GnuPG did not name")
            << false << QStringLiteral("alice@example.org") << true
            << QStringLiteral("Unable to sign message - GnuPG did not say which hash algorithm "
                              "it used");
}

void TestOutgoingBody::pgpFailures()
{
    requireGpg();
    QFETCH(bool, encrypt);
    QFETCH(QString, from);
    QFETCH(bool, silentProgram);
    QFETCH(QString, box);
    // The script replaces gpg for this row only, because init() sets the real program before the
    // next one.
    if (silentProgram)
        m_pgp->setProgram(m_fake);
    OutgoingBodyOptions options;
    // Each row tries one operation alone, so the box can be put down to signing or to encrypting.
    options.sign = !encrypt;
    options.encrypt = encrypt;
    options.fromText = from;
    // No key was made for the recipient in either home. The signing rows pass the same address,
    // but they fail before it could matter.
    QVERIFY(OutgoingBody::applyPgp(options, plainEntity("text\n"),
                                   QStringLiteral("carol@example.org"), nullptr)
                    .isNull());
    // The number is checked first, because first() must not be called on an empty list. It also
    // makes sure that one failure raises one box.
    QCOMPARE(m_boxes->texts().size(), 1);
    QVERIFY2(m_boxes->texts().first().startsWith(box), qPrintable(m_boxes->texts().first()));
}

QUILLOMAR_TEST_MAIN(TestOutgoingBody)
#include "tst_OutgoingBody.moc"
