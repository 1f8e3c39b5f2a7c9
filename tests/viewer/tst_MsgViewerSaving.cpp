// Saving the shown message to a file (the stored bytes with CRLF line
// ends, or a UTF-8 text summary) and printing it to PDF, read back with
// independent tools: Python's email parser and poppler's pdftotext.
#include "viewer/MsgViewer.h"

#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/TextUtils.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The marker keeps a file that could not be opened apart from one saved empty, which gives an
// empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs a small Python script on a file: its standard output, or
// "<failed>" with the error.
QString python(const QString &script, const QString &path)
{
    // The script runs through python3 -c, so the path arrives as sys.argv[1]. waitForFinished is
    // false both when the program cannot be started and when it takes longer than 30 seconds;
    // either way the caller gets the marker text, and its comparison fails instead of hanging.
    QProcess process;
    process.start(u"python3"_s, {u"-c"_s, script, path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return u"<failed> "_s + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Reads the PDF's text back; the lone dash sends it to standard output instead of a file. With
// -layout, text that stands side by side on the page stays on one line, which the check for the
// Subject row needs to find label and value together.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return u"<failed>"_s;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Qt Test calls init before and cleanup after each data row. The viewer asks for a file name
// through a replaceable function, so the cases put in lambdas that note what was offered and
// answer at once, and no dialog waits for a user.
class TestMsgViewerSaving : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // What the last dialog call was offered. init does not clear it, so a check on it means
    // something only after a save in the same case.
    QString m_proposed;
    QString m_filters;

    // The save dialog answers with the file name in the test directory and
    // the filter chosen; it records what it was offered.
    void answerSaveDialog(const QString &name, const QString &filter)
    {
        // A file left by an earlier case would bring the overwrite question.
        QFile::remove(name.startsWith(u'/') ? name : m_dir.filePath(name));
        // The lambda runs later, inside saveMessage, so it copies name and filter rather than
        // referring to them. The path goes back as the result and the filter through the pointer,
        // as with QFileDialog. An absolute name is passed through as it is, because
        // QTemporaryDir::filePath takes relative names only.
        setSaveFileDialog([this, name, filter](QWidget *, const QString &, const QString &start,
                                               const QString &filters, QString *selected) {
            m_proposed = start;
            m_filters = filters;
            *selected = filter;
            return name.startsWith(u'/') ? name : m_dir.filePath(name);
        });
    }

private slots:
    void init();
    void cleanup();

    void savesTheStoredBytesWithCrlf_data();
    void savesTheStoredBytesWithCrlf();
    void offersNewsOrMailFirst_data();
    void offersNewsOrMailFirst();
    void savesTextAsUtf8_data();
    void savesTextAsUtf8();
    void aFailedSaveSaysSo();
    void printsTheHeaderTableExceptInSource_data();
    void printsTheHeaderTableExceptInSource();
    void quotesPrintInColourOnlyWhenAsked_data();
    void quotesPrintInColourOnlyWhenAsked();
};

// Each row starts with a fresh store and default settings, so that a setting made by one case,
// such as PrintUseColouring, does not reach the next. The default directory is set after the
// reset, which could otherwise undo it.
void TestMsgViewerSaving::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    setConfigString(Cfg::DefaultDirectory, m_dir.path());
}

void TestMsgViewerSaving::cleanup()
{
    setSaveFileDialog(nullptr);
}

void TestMsgViewerSaving::savesTheStoredBytesWithCrlf_data()
{
    QTest::addColumn<QByteArray>("raw");
    // Whether the message is stored or loose (read from a file, whatever
    // its line ends).
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("expected");
    // The body Python's parser decodes (its line ends made LF).
    QTest::addColumn<QByteArray>("pythonBody");
    const QByteArray head = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: bytes\n"
                            "Date: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <b.1@example.org>\n"
                            "MIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\n"
                            "Content-Transfer-Encoding: 8bit\n";
    QByteArray headCrlf = head;
    headCrlf.replace("\n", "\r\n");
    QTest::newRow("LF line ends become CRLF")
            << head + "\nline one\nline two\n" << true
            << headCrlf + "\r\nline one\r\nline two\r\n" << QByteArray("line one\nline two\n");
    // Mixed line ends: the first body line already has CRLF, the second a bare LF. Only the second
    // may gain a CR; replacing every LF would turn the first into CR CR LF.
    QTest::newRow("CRLF line ends are never doubled")
            << headCrlf + "\r\nline one\r\nline two\n" << false
            << headCrlf + "\r\nline one\r\nline two\r\n" << QByteArray("line one\nline two\n");
    // The bytes E9, FF and 80 are not valid UTF-8 here, so saving by way of a decoded string could
    // replace them. They have to come out as they went in, with just the line ends changed.
    QTest::newRow("eight-bit bytes unchanged")
            << head + "\ncaf\xe9 \xff\x80\n" << true << headCrlf + "\r\ncaf\xe9 \xff\x80\r\n"
            << QByteArray("caf\xe9 \xff\x80\n");
}

void TestMsgViewerSaving::savesTheStoredBytesWithCrlf()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, stored);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, pythonBody);
    MsgViewer viewer(nullptr, true, nullptr);
    if (stored) {
        const int article = Group::inbox()->storeMessage(Message(raw));
        QVERIFY(article > 0);
        // Reading the data back first shows that the store keeps the LF line ends, so the CRLF in
        // the file must come from saving.
        QCOMPARE(Group::inbox()->messageData(article, true), raw);
        viewer.viewMessage(Group::inbox(), article);
    } else {
        viewer.displayMessage(Message(raw));
    }

    // The filter for mail files and the one for all files must give the same bytes. One viewer
    // saves twice, and the old file is removed in between so that the second save meets no
    // overwrite question.
    for (const QString &filter : {u"Mail Files (*.eml)"_s, u"All files (*.*)"_s}) {
        const QString path = m_dir.filePath(u"saved.eml"_s);
        QFile::remove(path);
        answerSaveDialog(path, filter);
        MessageBoxRecorder boxes;
        QVERIFY(viewer.saveMessage());
        QVERIFY(boxes.noneAsked());
        QCOMPARE(readAll(path), expected);
        // Written through a temporary file renamed into place.
        QVERIFY(!QFile::exists(path + u'~'));
    }

    // An independent reader takes the file for a sound message.
    const QString path = m_dir.filePath(u"saved.eml"_s);
    // The body is printed as hex because python() reads the output as UTF-8, which raw bytes such
    // as E9 would not survive. The parser reads the file as text and turns CRLF into LF, hence the
    // separate pythonBody column. The adjoining literals join into one UTF-16 string.
    const QString report = python(
            u"import email, email.policy, sys\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
            "print(len(m.defects), m['subject'], m['message-id'], m.get_payload(decode=True).hex())"_s,
            path);
    // The leading 0 is the number of defects found, and the word bytes is the subject, not a unit.
    // For the eight-bit row the report ends in 636166e920ff800a.
    QCOMPARE(report, u"0 bytes <b.1@example.org> "_s + QString::fromLatin1(pythonBody.toHex()));
}

void TestMsgViewerSaving::offersNewsOrMailFirst_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("filters");
    QTest::addColumn<QString>("proposedName");
    QTest::newRow("mail")
            << QByteArray("From: a@example.org\nSubject: a/b: c? d\n\ntext\n")
            << u"Mail Files (*.eml);;Text Files (*.txt);;All files (*.*)"_s
            << safeFileName(u"a/b: c? d"_s);
    QTest::newRow("news")
            << QByteArray("From: a@example.org\nNewsgroups: test.one\nSubject: posted\n\ntext\n")
            << u"News Files (*.nws);;Text Files (*.txt);;All files (*.*)"_s << u"posted"_s;
    QTest::newRow("no subject: the directory alone")
            << QByteArray("From: a@example.org\n\ntext\n")
            << u"Mail Files (*.eml);;Text Files (*.txt);;All files (*.*)"_s << QString();
}

void TestMsgViewerSaving::offersNewsOrMailFirst()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, filters);
    QFETCH(QString, proposedName);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(raw));
    setSaveFileDialog([this](QWidget *, const QString &, const QString &start,
                             const QString &offered, QString *) {
        m_proposed = start;
        m_filters = offered;
        return QString();
    });
    QVERIFY(!viewer.saveMessage());
    QCOMPARE(m_filters, filters);
    // The expected name of the mail row comes from safeFileName itself, so it gets a check of its
    // own: a slash left from the subject a/b would point into a subdirectory.
    QVERIFY(!proposedName.contains(u'/'));
    // The first save offers the start directory; later ones where the last
    // save went.
    const QString sub = m_dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(sub));
    answerSaveDialog(sub + u"/x.eml"_s, filters.section(u";;"_s, 0, 0));
    QVERIFY(viewer.saveMessage());
    setSaveFileDialog([this](QWidget *, const QString &, const QString &start, const QString &,
                             QString *) {
        m_proposed = start;
        return QString();
    });
    QVERIFY(!viewer.saveMessage());
    // For the news row this is the elsewhere directory followed by /posted: the directory comes
    // from the last save, the name from the subject and not from x.eml. Without a subject the
    // directory stands alone, with no slash after it.
    QCOMPARE(m_proposed, proposedName.isEmpty() ? sub : sub + u'/' + proposedName);
}

void TestMsgViewerSaving::savesTextAsUtf8_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("sourceMode");
    QTest::addColumn<QByteArray>("expected");
    // Two ways of writing an accented letter: the From name as a Latin-1 encoded word, where it is
    // the byte E9, and the Subject as raw UTF-8 bytes. Both must end up as C3 A9 in the summary.
    const QByteArray head = "From: =?ISO-8859-1?Q?Ren=E9?= <rene@example.org>\nTo: bob@example.org\n"
                            "Subject: caf\xc3\xa9\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
                            "MIME-Version: 1.0\n";
    // The summary shows the date as the message model formats it.
    const QByteArray date = Message(head).headerSummary().first().second.toUtf8();
    const QByteArray summary = "Date: " + date
            + "\r\nFrom: Ren\xc3\xa9 <rene@example.org>\r\nTo: bob@example.org\r\n"
              "Subject: caf\xc3\xa9\r\n\r\n";
    QTest::newRow("Latin-1 body in UTF-8")
            << head + "Content-Type: text/plain; charset=iso-8859-1\n\nna\xefve\n" << false
            << summary + "na\xc3\xafve\r\n";
    QTest::newRow("HTML part as plain text")
            << head + "Content-Type: text/html; charset=utf-8\n\n"
                      "<html><body><p>Hello <b>world</b> &amp; more</p>"
                      "<script>x()</script></body></html>\n"
            << false << summary + "Hello world & more\r\n";
    // The empty expectation tells the test to work it out from the raw message.
    QTest::newRow("source mode: the raw message")
            << head + "Content-Type: text/plain\n\nraw\n" << true << QByteArray();
}

void TestMsgViewerSaving::savesTextAsUtf8()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, sourceMode);
    QFETCH(QByteArray, expected);
    // In source mode the text filter saves the whole message, headers included, so the expectation
    // is raw itself with CRLF line ends. That row holds no CR, so plain replacement doubles none.
    if (expected.isEmpty())
        expected = QByteArray(raw).replace("\n", "\r\n");
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(raw));
    if (sourceMode)
        viewer.viewSource(true);
    const QString path = m_dir.filePath(u"summary.txt"_s);
    answerSaveDialog(path, u"Text Files (*.txt)"_s);
    QVERIFY(viewer.saveMessage());
    const QByteArray saved = readAll(path);
    // This compares the tag's characters, not pointers, since one side is a QByteArray. The text
    // must match the row name in the data function; after a rename the HTML row would fall into
    // the exact comparison below.
    if (QTest::currentDataTag() == QByteArrayLiteral("HTML part as plain text")) {
        // The converter's exact blank lines are its own business.
        QVERIFY2(saved.startsWith(expected.left(expected.indexOf("\r\n\r\n") + 4)), saved);
        // simplified makes each run of white space one space, so line breaks put in by the
        // conversion do not matter.
        QVERIFY2(saved.simplified().contains("Hello world & more"), saved);
        QVERIFY2(!saved.contains("x()") && !saved.contains("<b>"), saved);
    } else {
        QCOMPARE(saved, expected);
    }
}

void TestMsgViewerSaving::aFailedSaveSaysSo()
{
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message("From: a@example.org\nSubject: s\n\ntext\n"));
    // A directory that does not exist cannot take the file.
    const QString missing = m_dir.filePath(u"missing"_s);
    answerSaveDialog(missing + u"/out.eml"_s, u"Mail Files (*.eml)"_s);
    MessageBoxRecorder boxes;
    QVERIFY(!viewer.saveMessage());
    QCOMPARE(boxes.texts(), QStringList{u"Unable to save message"_s});
    // The next save still starts in the chosen directory.
    setSaveFileDialog([this](QWidget *, const QString &, const QString &start, const QString &,
                             QString *) {
        m_proposed = start;
        return QString();
    });
    QVERIFY(!viewer.saveMessage());
    // The directory is remembered although nothing could be written there; the s is the message's
    // subject.
    QCOMPARE(m_proposed, missing + u"/s"_s);
}

void TestMsgViewerSaving::printsTheHeaderTableExceptInSource_data()
{
    QTest::addColumn<bool>("sourceMode");
    QTest::newRow("message") << false;
    QTest::newRow("source") << true;
}

void TestMsgViewerSaving::printsTheHeaderTableExceptInSource()
{
    QFETCH(bool, sourceMode);
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    MsgViewer viewer(nullptr, true, nullptr);
    // Subject and body hold markup. Were a value put into the print document as HTML without
    // escaping, the tags would vanish from the page and the texts looked for below would be
    // missing.
    viewer.displayMessage(Message("From: Ann Example <ann@example.org>\nTo: bob@example.org\n"
                                  "Subject: <i>Printed</i> & more\n"
                                  "Date: Mon, 14 Dec 2026 10:00:00 +0000\n\n"
                                  "Body line <script>x</script>\n> quoted line\n"));
    if (sourceMode)
        viewer.viewSource(true);
    const QString path = m_dir.filePath(u"out.pdf"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    viewer.printMessage(&printer);
    const QString text = pdfText(path);
    QVERIFY2(text.contains(u"Body line <script>x</script>"_s), qPrintable(text));
    QVERIFY2(text.contains(u"> quoted line"_s), qPrintable(text));
    // The gap between label and value depends on the table's column width, so any run of white
    // space is accepted.
    const QRegularExpression row(u"Subject:\\s+<i>Printed</i> & more"_s);
    if (sourceMode) {
        // The raw header lines print as they are, with no table above them.
        QVERIFY2(text.trimmed().startsWith(u"From: Ann Example <ann@example.org>"_s),
                 qPrintable(text));
        QVERIFY2(text.contains(u"Subject: <i>Printed</i> & more"_s), qPrintable(text));
    } else {
        // The table heads the page: Date first, then From, To, Subject, each
        // value as written, then the body.
        QVERIFY2(text.trimmed().startsWith(u"Date:"_s), qPrintable(text));
        QVERIFY2(text.contains(row), qPrintable(text));
        QVERIFY2(text.indexOf(u"From:"_s) < text.indexOf(u"Subject:"_s), qPrintable(text));
        QVERIFY2(text.indexOf(u"Subject:"_s) < text.indexOf(u"Body line"_s), qPrintable(text));
    }
}

void TestMsgViewerSaving::quotesPrintInColourOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("colouring");
    QTest::newRow("PrintUseColouring off") << false;
    QTest::newRow("PrintUseColouring on") << true;
}

void TestMsgViewerSaving::quotesPrintInColourOnlyWhenAsked()
{
    QFETCH(bool, colouring);
    setConfigBool(Cfg::PrintUseColouring, colouring);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message("From: a@example.org\nSubject: s\n\nplain line\n> quoted line\n"));
    const std::unique_ptr<QTextDocument> document = viewer.printDocument();
    QVERIFY(document);
    // A text that is not found gives a null cursor and so an invalid block, which is checked
    // before the layout is used.
    const QTextBlock quoted = document->find(u"> quoted line"_s).block();
    QVERIFY(quoted.isValid());
    // Colouring laid over the text, as a syntax highlighter does it, lives in the block layout's
    // formats and not in the text's own character formats. An empty list means that no such
    // colouring was laid on the quote, and that must be so exactly when the setting is off.
    QCOMPARE(!quoted.layout()->formats().isEmpty(), colouring);
    const QTextBlock plain = document->find(u"plain line"_s).block();
    QVERIFY(plain.layout()->formats().isEmpty());
}

QUILLOMAR_TEST_MAIN(TestMsgViewerSaving)
#include "tst_MsgViewerSaving.moc"
