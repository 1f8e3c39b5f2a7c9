/*
 * Runs LogFile and the global log against real files, the former in a fresh temporary directory
 * and the latter in the configuration directory. Most tests write some lines and read the file
 * back through loggedTexts(), which checks and removes the time stamps so that the current time
 * does not enter a comparison; the stamp itself is tested with fixed times. A log is closed or
 * destroyed before its current file is read, except where FlushLogs is on. cleanup() undoes
 * process-wide changes and fails a test during which a message box was requested.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {
// The logged texts of a log file, with their time stamps checked and cut.
QStringList loggedTexts(const QString &path)
{
    // Matches an English month, a two-digit day and a 24-hour time, each followed by a blank. A
    // month such as "Mär" fails, since ä is outside a-z.
    static const QRegularExpression stamp(
            QStringLiteral("^[A-Z][a-z]{2} [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] "));
    QStringList texts;
    const QList<QByteArray> lines = readFileBytes(path).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        // A file that ends in a line feed splits into one extra, empty piece: "a\nb\n" gives "a",
        // "b" and "". Only a non-empty last piece is a line without its end, and an empty file
        // gives no texts.
        if (i == lines.size() - 1) {
            if (!line.isEmpty())
                texts.append(QStringLiteral("<unterminated>") + line);
            break;
        }
        // Bad lines are marked rather than skipped, so the comparison fails and shows them. A good
        // stamp such as "Mar 05 07:08:09 " has 16 characters, the number cut off below.
        if (!stamp.match(line).hasMatch())
            texts.append(QStringLiteral("<unstamped>") + line);
        else
            texts.append(line.mid(16));
    }
    return texts;
}

// Gives -1 if the file cannot be examined, a value that no real mode can equal.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask removes the file type bits, so a regular file that only its owner may read and
    // write gives 0600.
    return int(st.st_mode & 07777);
}

// 100 characters, so each line is 117 bytes with its stamp and line feed.
QString paddedText(int n)
{
    return QStringLiteral("line %1 ")
            .arg(n, 3, 10, QLatin1Char('0'))
            .leftJustified(100, QLatin1Char('x'));
}
} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stampedLine_data();
    void stampedLine();
    void writesStampedLinesToPrivateFile();
    void appendsToExistingFile();
    void reopensAfterClose();
    void flushLogsPutsEachLineInFile();
    void unopenableLogDropsLines();

    void rotatesPastLimit();
    void limitZeroNeverRotates();
    void failedRotationKeepsBothFiles();

    void globalLogFollowsEnableLogging();
    void globalLogRetriesAfterOpenFailure();

private:
    // Valid only between init() and cleanup(), while m_dir is set.
    QString logPath() const { return m_dir->filePath(QStringLiteral("test.log")); }

    // Owns the directory of the current test; resetting it deletes the directory with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

void TestLogFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    resetConfigDefaults();
    // The global log outlives a single test. Dropping it makes the next writeGlobalLog() start
    // with no log object.
    globalLog.reset();
}

void TestLogFile::cleanup()
{
    globalLog.reset();
    // Takes out any replacement, so that a pointer to a test's local object cannot reach the next
    // test.
    FileOperations::setCurrent(nullptr);
    // stampedLine() leaves German as the default locale, and a failed check there returns early,
    // so it is undone here.
    QLocale::setDefault(QLocale::c());
    // Trouble with a log must stay silent: even the tests with failing opens and renames may not
    // bring up a box. The texts are printed if one did.
    QVERIFY2(m_boxes->requests().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('|'))));
    m_boxes.reset();
    m_dir.reset();
}

void TestLogFile::stampedLine_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Day, hour, minute and second are all below ten, so a missing leading zero would show.
    const QDateTime march(QDate(2024, 3, 5), QTime(7, 8, 9));
    QTest::newRow("plain") << march << QStringLiteral("Connected")
                           << QStringLiteral("Mar 05 07:08:09 Connected");
    // CR and LF are replaced one by one, not as a pair, which keeps the entry on a single line.
    QTest::newRow("CR LF pair gives two blanks")
            << march << QStringLiteral("a\r\nb") << QStringLiteral("Mar 05 07:08:09 a  b");
    // The first blank after the stamp is its own, the second replaces the leading CR. The final LF
    // becomes a blank too and is not trimmed.
    QTest::newRow("lone CR and LF")
            << march << QStringLiteral("\ra\nb\n") << QStringLiteral("Mar 05 07:08:09  a b ");
    QTest::newRow("empty text") << march << QString() << QStringLiteral("Mar 05 07:08:09 ");
    QTest::newRow("late evening, end of year")
            << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)) << QStringLiteral("x")
            << QStringLiteral("Dec 31 23:59:58 x");
    // German has "Mai" here, so a stamp made with the default locale would differ on the second
    // check.
    QTest::newRow("May, whose name differs in German")
            << QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0)) << QStringLiteral("x")
            << QStringLiteral("May 01 00:00:00 x");
}

void TestLogFile::stampedLine()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(LogFile::stampedLine(text, when), expected);
    // Logs read the same whatever the user's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(LogFile::stampedLine(text, when), expected);
}

void TestLogFile::writesStampedLinesToPrivateFile()
{
    {
        LogFile log(logPath(), 0);
        // Constructing a log touches no file; the first write opens it and creates the file.
        QVERIFY(!log.isOpen());
        QVERIFY(!QFile::exists(logPath()));
        log.write(QStringLiteral("first"));
        QVERIFY(log.isOpen());
        log.write(QStringLiteral("two\r\nlines"));
        // Non-ASCII text shows that the file is UTF-8, the encoding loggedTexts() reads it with.
        log.write(QStringLiteral("Grüße"));
    }
    QCOMPARE(loggedTexts(logPath()),
             QStringList({QStringLiteral("first"), QStringLiteral("two  lines"),
                          QStringLiteral("Grüße")}));
    QVERIFY(!readFileBytes(logPath()).contains('\r'));
    // Log lines are private, so neither group nor others get access.
    QCOMPARE(modeOf(logPath()), 0600);
}

void TestLogFile::appendsToExistingFile()
{
    // The second row is a line cut short by a crash: the next line must not
    // be glued to it.
    QVERIFY(writeFileBytes(logPath(), "Jan 01 00:00:00 old\nJan 01 00:00:01 torn"));
    {
        LogFile log(logPath(), 0);
        log.write(QStringLiteral("new"));
    }
    // Three texts mean that the torn line was ended before the new one was added. Glued together,
    // the last two would come back as one text.
    QCOMPARE(loggedTexts(logPath()),
             QStringList({QStringLiteral("old"), QStringLiteral("torn"), QStringLiteral("new")}));
}

void TestLogFile::reopensAfterClose()
{
    LogFile log(logPath(), 0);
    QVERIFY(log.open());
    // Opening a log that is already open succeeds.
    QVERIFY(log.open());
    log.write(QStringLiteral("one"));
    log.close();
    QVERIFY(!log.isOpen());
    // Everything written before close is in the file for a reader.
    QCOMPARE(loggedTexts(logPath()), QStringList({QStringLiteral("one")}));
    // A write after close() opens the file again by itself and appends; truncating would lose
    // "one".
    log.write(QStringLiteral("two"));
    QVERIFY(log.isOpen());
    log.close();
    QCOMPARE(loggedTexts(logPath()), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

void TestLogFile::flushLogsPutsEachLineInFile()
{
    setConfigBool(Cfg::FlushLogs, true);
    LogFile log(logPath(), 0);
    log.write(QStringLiteral("at once"));
    // The log is still open here, so the line must have reached the file without the help of
    // close().
    QCOMPARE(loggedTexts(logPath()), QStringList({QStringLiteral("at once")}));
}

void TestLogFile::unopenableLogDropsLines()
{
    // The parent directories do not exist, and the log does not create them. Lines are then lost
    // without an error to the caller.
    const QString path = m_dir->filePath(QStringLiteral("missing/dir/test.log"));
    LogFile log(path, 1024);
    QVERIFY(!log.open());
    log.write(QStringLiteral("dropped"));
    QVERIFY(!log.isOpen());
    QVERIFY(!QFile::exists(path));
}

void TestLogFile::rotatesPastLimit()
{
    const QString older = LogFile::olderGenerationPath(logPath());
    QCOMPARE(older, logPath() + QStringLiteral(".old"));
    // An older generation already exists, to show that rotation replaces it rather than adding to
    // it.
    QVERIFY(writeFileBytes(older, "Jan 01 00:00:00 ancient\n"));

    LogFile log(logPath(), 1024);
    // Lines of 117 bytes: the ninth takes the file to 1053 bytes.
    for (int n = 1; n <= 8; ++n)
        log.write(paddedText(n));
    // Eight lines make 936 bytes, still within 1024, so nothing has moved yet.
    QCOMPARE(readFileBytes(older), QByteArray("Jan 01 00:00:00 ancient\n"));
    log.write(paddedText(9));

    QStringList expectedOld;
    for (int n = 1; n <= 9; ++n)
        expectedOld.append(paddedText(n));
    // The limit is checked after a line is written: the ninth line goes whole into the old file,
    // which may thus exceed the limit by part of a line.
    QCOMPARE(loggedTexts(older), expectedOld);
    QCOMPARE(readFileBytes(older).size(), 9 * 117);
    // Rotation leaves a log open for the next line.
    QVERIFY(log.isOpen());

    log.write(paddedText(10));
    log.close();
    QCOMPARE(loggedTexts(logPath()), QStringList({paddedText(10)}));
    // The file started after rotation must be as private as the first one.
    QCOMPARE(modeOf(logPath()), 0600);
}

void TestLogFile::limitZeroNeverRotates()
{
    LogFile log(logPath(), 0);
    // Forty lines make 4680 bytes, none of which may be moved or dropped.
    for (int n = 1; n <= 40; ++n)
        log.write(paddedText(n));
    log.close();
    QCOMPARE(loggedTexts(logPath()).size(), 40);
    QVERIFY(!QFile::exists(LogFile::olderGenerationPath(logPath())));
}

void TestLogFile::failedRotationKeepsBothFiles()
{
    const QString older = LogFile::olderGenerationPath(logPath());
    QVERIFY(writeFileBytes(older, "Jan 01 00:00:00 ancient\n"));
    // Declared before the log so that it outlives it, as the log may use these operations until it
    // is closed.
    FailingFileOperations failing(FailingFileOperations::Rename, EBUSY);
    FileOperations::setCurrent(&failing);

    // Two lines make 234 bytes and pass the limit of 200, so the rename is first tried after the
    // second line. The third shows that writing still works after the failure.
    LogFile log(logPath(), 200);
    for (int n = 1; n <= 3; ++n)
        log.write(paddedText(n));
    log.close();
    FileOperations::setCurrent(nullptr);

    // The older generation survives, and writing went on in the full file.
    QCOMPARE(readFileBytes(older), QByteArray("Jan 01 00:00:00 ancient\n"));
    QCOMPARE(loggedTexts(logPath()), QStringList({paddedText(1), paddedText(2), paddedText(3)}));
}

void TestLogFile::globalLogFollowsEnableLogging()
{
    const QString path = QDir(configDirectory()).filePath(QStringLiteral("Log"));
    // Unlike m_dir, this directory is not made anew by init(), and the next test uses the same
    // path, so a leftover file must go first.
    QFile::remove(path);

    writeGlobalLog(QStringLiteral("not logged"));
    // With logging off, not even the log object is created.
    QVERIFY(!globalLog);
    QVERIFY(!QFile::exists(path));

    setConfigBool(Cfg::EnableLogging, true);
    setConfigInt(Cfg::MainLogSize, 3);
    writeGlobalLog(QStringLiteral("logged"));
    QVERIFY(globalLog);
    QCOMPARE(globalLog->path(), path);
    // The setting counts units of 1024 bytes, so 3 gives a limit of 3072.
    QCOMPARE(globalLog->sizeLimit(), qint64(3 * 1024));

    setConfigBool(Cfg::EnableLogging, false);
    writeGlobalLog(QStringLiteral("off again"));
    // Switching logging off stops new lines but leaves the object in place, so it can still be
    // closed here before the file is read.
    globalLog->close();
    QCOMPARE(loggedTexts(path), QStringList({QStringLiteral("logged")}));
    QCOMPARE(modeOf(path), 0600);
}

void TestLogFile::globalLogRetriesAfterOpenFailure()
{
    setConfigBool(Cfg::EnableLogging, true);
    const QString path = QDir(configDirectory()).filePath(QStringLiteral("Log"));
    QFile::remove(path);
    // A directory in the way makes the log impossible to open.
    QVERIFY(QDir().mkpath(path));
    writeGlobalLog(QStringLiteral("dropped"));
    // A failed open leaves no object behind, so the next call starts afresh instead of staying
    // silent for the rest of the run.
    QVERIFY(!globalLog);

    // rmdir() removes only an empty directory, so this also shows that nothing was put inside it.
    QVERIFY(QDir().rmdir(path));
    writeGlobalLog(QStringLiteral("kept"));
    QVERIFY(globalLog);
    globalLog->close();
    QCOMPARE(loggedTexts(path), QStringList({QStringLiteral("kept")}));
}

QUILLOMAR_TEST_MAIN(TestLogFile)
#include "tst_LogFile.moc"
