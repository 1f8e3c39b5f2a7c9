/*
 * Turns messages into mbox entries and appends them to files, then compares the resulting bytes.
 * mboxEntry is checked alone first: the separator line, the quoting of "From " lines and the line
 * ends. The appendToMbox tests then use it as their yardstick, since a file should hold each entry
 * followed by one empty line. Locks come from a second descriptor in this process, and failures
 * from FileOperations objects that setCurrent puts in place for one call. Those objects are
 * locals, so each test sets nullptr again before its first check can return early.
 */
#include "message/Mbox.h"

#include "app/SafeFile.h"
#include "message/Message.h"

#include "support/FailingFileOperations.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TimeZoneOverride.h"

#include <QGuiApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Mbox entries, checked as bytes and read back by an independent reader
// (Python's mailbox module), and appending under locks and failures.
class TestMbox : public QObject
{
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void entryKeepsEightBitBytes();
    void separatorAddressIsOneWord();

    void pythonReadsAppendedMessagesBack();
    void appendAfterTornTail_data();
    void appendAfterTornTail();
    void newFileIsPrivate();
    void missingDirectoryFailsAtOnce();

    void waitsWhileAnotherProgramHoldsTheLock();
    void givesUpWhenTheLockStaysTaken();
    void retriesFailedOpens();
    void failedWriteLeavesFileAsItWas_data();
    void failedWriteLeavesFileAsItWas();

private:
    // Lives as long as the test object, so all tests share the directory. Each test uses a file
    // name of its own and removes or rewrites that file first, so data rows don't see each other's
    // content.
    QTemporaryDir m_dir;
};

namespace {

// Reads an mbox file with Python's mailbox module and returns each
// message's bytes as the module gives them.
QList<QByteArray> pythonMessages(const QString &path)
{
    // Each message is written as a four-byte big-endian length and then its bytes, because a
    // message can contain any separator one might choose. QDataStream reads integers as big-endian
    // by default, so the length needs no conversion below. With create=False a missing file is an
    // error and isn't made on the spot.
    static const char script[] = "import mailbox, sys\n"
                                 "box = mailbox.mbox(sys.argv[1], create=False)\n"
                                 "out = sys.stdout.buffer\n"
                                 "for key in box.iterkeys():\n"
                                 "    data = box.get_bytes(key)\n"
                                 "    out.write(len(data).to_bytes(4, 'big'))\n"
                                 "    out.write(data)\n";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A timeout, a failed start or an error in the script gives an empty list, which the callers'
    // size checks then report.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning("python3: %s", python.readAllStandardError().constData());
        return {};
    }
    QList<QByteArray> messages;
    QDataStream stream(python.readAllStandardOutput());
    while (!stream.atEnd()) {
        quint32 size = 0;
        stream >> size;
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        // A length that promises more bytes than are left discards everything read so far, so a
        // cut-off stream can't pass for a shorter mailbox.
        if (stream.readRawData(data.data(), int(size)) != int(size))
            return {};
        messages.append(data);
    }
    return messages;
}

// Runs the import itself, so a python3 without the module counts as unavailable too. A program
// that can't be started makes waitForFinished return false.
bool pythonAvailable()
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import mailbox")});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit
            && python.exitCode() == 0;
}

// A descriptor holding an fcntl write lock on the whole file, the way
// another mail program would hold it.
int lockedDescriptor(const QString &path)
{
    // A write lock needs a descriptor open for writing. There is no O_CREAT, so the file has to
    // exist before this is called.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Zeroing matters: a start and length of 0 cover the file to its end however far it grows, and
    // open file description locks demand that l_pid be 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open file description lock belongs to this one open, not to the process. An ordinary
    // F_SETLK lock would not hold off the code under test, because both run in the same process.
    // F_OFD_SETLK doesn't wait; if the file is already locked it fails at once.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor, and closing it is what releases the lock.
    return fd;
}

// Writes part of the data, then fails as a full disk does.
class TornWriteOperations : public FileOperations
{
public:
    // Chooses one of two failures: with failSync true all writes succeed and fsync fails with EIO;
    // with false the writing itself breaks off and fsync works.
    explicit TornWriteOperations(bool failSync) : m_failSync(failSync) { }
    qint64 write(int fd, const char *data, qint64 size) override
    {
        if (m_failSync)
            return FileOperations::write(fd, data, size);
        // The first call writes half and reports that as an ordinary short write: 300 bytes asked
        // for, 150 written. The writer has to come back for the rest, and only that second call
        // gets ENOSPC. qMax keeps a one-byte write from reporting 0.
        if (m_writes++ == 0)
            return FileOperations::write(fd, data, qMax<qint64>(1, size / 2));
        errno = ENOSPC;
        return -1;
    }
    int fsync(int fd) override
    {
        if (m_failSync) {
            errno = EIO;
            return -1;
        }
        return FileOperations::fsync(fd);
    }

private:
    bool m_failSync;
    int m_writes = 0;
};

// Has no line starting with "From " and ends in a line break, so it goes through an mbox unchanged
// and can be compared byte for byte.
const QByteArray plainMessage = "Return-Path: <bob@example.com>\n"
                                "From: Bob <bob@example.com>\n"
                                "Subject: plain\n"
                                "Date: Tue, 2 Jan 2007 10:00:00 +0000\n"
                                "\n"
                                "Hello.\n";

} // namespace

void TestMbox::entry_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray date = "Date: Tue, 2 Jan 2007 10:00:00 +0000\n";
    QTest::newRow("Return-Path first")
            << QByteArray("Return-Path: <rp@example.com>\nSender: s@example.com\n"
                          "From: f@example.com\n"
                          + date + "\nbody\n")
            << QByteArray("From rp@example.com Tue Jan 02 10:00:00 2007\n"
                          "Return-Path: <rp@example.com>\nSender: s@example.com\n"
                          "From: f@example.com\n"
                          + date + "\nbody\n");
    QTest::newRow("Sender next") << QByteArray("Sender: s@example.com\nFrom: F <f@example.com>\n"
                                               + date + "\nb\n")
                                 << QByteArray("From s@example.com Tue Jan 02 10:00:00 2007\n"
                                               "Sender: s@example.com\nFrom: F <f@example.com>\n"
                                               + date + "\nb\n");
    QTest::newRow("From address last") << QByteArray("From: F <f@example.com>\n" + date + "\nb\n")
                                       << QByteArray("From f@example.com Tue Jan 02 10:00:00 2007\n"
                                                     "From: F <f@example.com>\n"
                                                     + date + "\nb\n");
    // With no address to use, the separator keeps both blanks around the empty place: "From", two
    // blanks, then the date.
    QTest::newRow("no sender: empty address")
            << QByteArray(date + "\nb\n")
            << QByteArray("From  Tue Jan 02 10:00:00 2007\n" + date + "\nb\n");
    // The time is taken from behind the semicolon of the Received line, with the trailing "(note)"
    // ignored, so the separator says Wed 08:30 and not the Tue 10:00 of the Date header.
    QTest::newRow("Received date wins")
            << QByteArray("Received: from x by y; Wed, 3 Jan 2007 08:30:00 +0000 (note)\n"
                          "From: f@example.com\n"
                          + date + "\nb\n")
            << QByteArray("From f@example.com Wed Jan 03 08:30:00 2007\n"
                          "Received: from x by y; Wed, 3 Jan 2007 08:30:00 +0000 (note)\n"
                          "From: f@example.com\n"
                          + date + "\nb\n");
    // Only a line starting with exactly "From " gets a ">". The line already quoted, the
    // lower-case one, the indented one and the bare "From" without a blank stay as they are.
    QTest::newRow("From lines quoted")
            << QByteArray("From: f@example.com\n" + date
                          + "\nFrom here\n>From there\nfrom below\n From aside\nFrom\n")
            << QByteArray("From f@example.com Tue Jan 02 10:00:00 2007\n"
                          "From: f@example.com\n"
                          + date + "\n>From here\n>From there\nfrom below\n From aside\nFrom\n");
    // An old separator at the top is treated as message content and quoted. The new separator
    // takes its address from the From header, not from that old line.
    QTest::newRow("envelope line at the start quoted")
            << QByteArray("From old@example.com Mon Jan 01 00:00:00 2007\nFrom: f@example.com\n"
                          + date + "\nb\n")
            << QByteArray("From f@example.com Tue Jan 02 10:00:00 2007\n"
                          ">From old@example.com Mon Jan 01 00:00:00 2007\nFrom: f@example.com\n"
                          + date + "\nb\n");
    QTest::newRow("final line break added")
            << QByteArray("From: f@example.com\n" + date + "\nno end")
            << QByteArray("From f@example.com Tue Jan 02 10:00:00 2007\nFrom: f@example.com\n"
                          + date + "\nno end\n");
    QTest::newRow("carriage returns dropped")
            << QByteArray("From: f@example.com\r\n" + date + "\r\nb\r\n")
            << QByteArray("From f@example.com Tue Jan 02 10:00:00 2007\nFrom: f@example.com\n"
                          + date + "\nb\n");
}

void TestMbox::entry()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    // The separator carries no zone, so the zone is pinned to UTC to make its time equal the +0000
    // times in the messages on every machine.
    TimeZoneOverride zone("UTC");
    QCOMPARE(mboxEntry(Message(message)), expected);
}

void TestMbox::entryKeepsEightBitBytes()
{
    // Latin-1, UTF-8 and bytes that are neither: none may be recoded.
    QByteArray body = "caf\xe9 \xc3\xa9t\xc3\xa9 \xff\xfe\x80\n";
    // Adds every byte value but 0, line feed and carriage return, 253 in all. A line feed would
    // start a new line, and carriage returns are dropped from entries, so neither would fit a byte
    // comparison.
    for (int b = 1; b < 256; ++b) {
        if (b != '\n' && b != '\r')
            body += char(b);
    }
    body += '\n';
    const QByteArray message = "From: f@example.com\nSubject: \xe9t\xe9\n\n" + body;
    const QByteArray entry = mboxEntry(Message(message));
    // The leading line break is the end of the separator line, so this proves that the whole
    // message follows it unchanged.
    QVERIFY(entry.endsWith(QByteArray("\n" + message)));
}

void TestMbox::separatorAddressIsOneWord()
{
    const QByteArray entry
            = mboxEntry(Message(QByteArray("Return-Path: <odd\tname@example.com>\n\nb\n")));
    const QByteArray separator = entry.left(entry.indexOf('\n'));
    QVERIFY2(separator.startsWith("From oddname@example.com "), separator.constData());
    // One blank after "From", one after the address and four within the date make six. A blank or
    // tab left in the address would shift the fields for a reader that splits the line at blanks.
    // The message has no date, so only the count is checked and not the time.
    QCOMPARE(separator.count(' '), 6);
}

void TestMbox::pythonReadsAppendedMessagesBack()
{
    if (!pythonAvailable())
        QSKIP("python3 with its mailbox module is not available");
    const QString path = m_dir.filePath(QStringLiteral("round-trip.mbox"));
    QFile::remove(path);

    QByteArray eightBit = "From: Zoe <z@example.com>\nSubject: \xe9\n\n";
    for (int b = 1; b < 256; ++b) {
        if (b != '\n' && b != '\r')
            eightBit += char(b);
    }
    eightBit += "\nlast line without break";
    const QByteArray fromLines = "From: f@example.com\nSubject: quoting\n\n"
                                 "From here the text goes on.\n"
                                 ">From an earlier quote\n"
                                 "\n"
                                 "From the empty line above\n";
    const QByteArray envelope = "From old@example.com Mon Jan 01 00:00:00 2007\n" + plainMessage;
    const QList<QByteArray> originals = {plainMessage, fromLines, eightBit, envelope};
    // The order of the originals matters: the checks below pick the messages by position. The two
    // zeros allow no retry, so a failure shows at once.
    for (const QByteArray &message : originals)
        QVERIFY(appendToMbox(Message(message), path, 0, 0));

    const QList<QByteArray> read = pythonMessages(path);
    QCOMPARE(read.size(), originals.size());
    // Messages without "From " lines come back byte for byte; one without a
    // final line break comes back with one.
    QCOMPARE(read.at(0), plainMessage);
    QCOMPARE(read.at(2), eightBit + '\n');
    // Lines that started with "From " keep their quoting ">": mboxo has no
    // way back, and Python's reader does not try.
    QByteArray quoted = fromLines;
    // The pattern begins with a line break, so the header "From: " at the start and the line
    // already quoted with ">" are not touched; the two body lines starting with "From " are.
    quoted.replace("\nFrom ", "\n>From ");
    QCOMPARE(read.at(1), quoted);
    // The old separator is the first line, with no line break before it, so its ">" is put in
    // front by hand.
    QCOMPARE(read.at(3), '>' + envelope);
}

void TestMbox::appendAfterTornTail_data()
{
    QTest::addColumn<QByteArray>("existing");

    // The rows need different repairs before the new entry: two line breaks after "torn", one
    // after "line\n" and none where the empty line is already there.
    QTest::newRow("no final line break") << QByteArray("From a Tue Jan 02 10:00:00 2007\n"
                                                       "From: a@example.com\n\ntorn");
    QTest::newRow("no empty line") << QByteArray("From a Tue Jan 02 10:00:00 2007\n"
                                                 "From: a@example.com\n\nline\n");
    QTest::newRow("proper end") << QByteArray("From a Tue Jan 02 10:00:00 2007\n"
                                              "From: a@example.com\n\nline\n\n");
}

void TestMbox::appendAfterTornTail()
{
    QFETCH(QByteArray, existing);
    const QString path = m_dir.filePath(QStringLiteral("torn.mbox"));
    QVERIFY(writeFileBytes(path, existing));
    QVERIFY(appendToMbox(Message(plainMessage), path, 0, 0));
    const QByteArray content = readFileBytes(path);
    // Repairing the tail may only add bytes; what was in the file stays in front, unchanged.
    QVERIFY(content.startsWith(existing));
    QVERIFY2(content.endsWith(QByteArray("\n\n" + mboxEntry(Message(plainMessage)) + '\n')),
             content.constData());
    if (pythonAvailable()) {
        const QList<QByteArray> read = pythonMessages(path);
        // Without the added line break the new separator would stick to "torn", and the reader
        // would find one message, not two.
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1), plainMessage);
    }
}

void TestMbox::newFileIsPrivate()
{
    const QString path = m_dir.filePath(QStringLiteral("new.mbox"));
    // The file must not exist, since permissions are chosen when a file is created; an existing
    // one would keep its own.
    QFile::remove(path);
    QVERIFY(appendToMbox(Message(plainMessage), path, 0, 0));
    QCOMPARE(readFileBytes(path), mboxEntry(Message(plainMessage)) + '\n');
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask takes away the file type bits that st_mode also holds. What remains must be read
    // and write for the owner alone.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void TestMbox::missingDirectoryFailsAtOnce()
{
    QElapsedTimer timer;
    timer.start();
    // Leaves out the last two arguments, so the default retries apply. A missing directory must
    // not go through them, hence the time limit.
    QVERIFY(!appendToMbox(Message(plainMessage),
                          m_dir.filePath(QStringLiteral("no/such/dir/box.mbox"))));
    QVERIFY(timer.elapsed() < 900);
}

void TestMbox::waitsWhileAnotherProgramHoldsTheLock()
{
    const QString path = m_dir.filePath(QStringLiteral("locked.mbox"));
    // The file has to exist, because lockedDescriptor opens it without creating it.
    QVERIFY(writeFileBytes(path, QByteArray()));
    const int holder = lockedDescriptor(path);
    QVERIFY(holder >= 0);
    // Releases the lock from a second thread, because appendToMbox blocks this one while it keeps
    // trying.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(holder);
    });
    QElapsedTimer timer;
    timer.start();
    const bool ok = appendToMbox(Message(plainMessage), path, 60, 50);
    // Joined before any check: a failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable ends the program.
    release.join();
    QVERIFY(ok);
    QVERIFY(timer.elapsed() >= 250);
    QCOMPARE(readFileBytes(path), mboxEntry(Message(plainMessage)) + '\n');
}

void TestMbox::givesUpWhenTheLockStaysTaken()
{
    const QString path = m_dir.filePath(QStringLiteral("stuck.mbox"));
    QVERIFY(writeFileBytes(path, "old\n\n"));
    const int holder = lockedDescriptor(path);
    QVERIFY(holder >= 0);
    QVERIFY(!appendToMbox(Message(plainMessage), path, 3, 10));
    ::close(holder);
    // The file must be untouched after the attempts run out, including the empty line at its end.
    QCOMPARE(readFileBytes(path), QByteArray("old\n\n"));
}

void TestMbox::retriesFailedOpens()
{
    const QString path = m_dir.filePath(QStringLiteral("busy.mbox"));
    QVERIFY(writeFileBytes(path, QByteArray()));
    FailingFileOperations failing(FailingFileOperations::Open, EBUSY);
    failing.setPathFilter("busy.mbox");
    // Five opens fail and the sixth goes through. The third argument of appendToMbox counts
    // retries after the first attempt, so 5 is just enough and 6 opens are seen.
    failing.setFailureLimit(5);
    FileOperations::setCurrent(&failing);
    const bool fiveFailures = appendToMbox(Message(plainMessage), path, 5, 1);
    const int opens = failing.calls();
    FileOperations::setCurrent(nullptr);
    QVERIFY(fiveFailures);
    QCOMPARE(opens, 6);

    FailingFileOperations always(FailingFileOperations::Open, EBUSY);
    always.setPathFilter("busy.mbox");
    FileOperations::setCurrent(&always);
    // With no failure limit, 4 retries mean 5 attempts in all, and then it gives up.
    const bool neverOpened = appendToMbox(Message(plainMessage), path, 4, 1);
    const int attempts = always.calls();
    FileOperations::setCurrent(nullptr);
    QVERIFY(!neverOpened);
    QCOMPARE(attempts, 5);
    // Holds only the entry from the first half, so the attempts that never opened the file added
    // nothing.
    QCOMPARE(readFileBytes(path), mboxEntry(Message(plainMessage)) + '\n');
}

void TestMbox::failedWriteLeavesFileAsItWas_data()
{
    QTest::addColumn<bool>("failSync");
    QTest::newRow("disk full halfway") << false;
    QTest::newRow("sync fails") << true;
}

void TestMbox::failedWriteLeavesFileAsItWas()
{
    QFETCH(bool, failSync);
    const QString path = m_dir.filePath(QStringLiteral("full.mbox"));
    const QByteArray existing = mboxEntry(Message(plainMessage)) + '\n';
    // Written anew for each row, before the failing operations are put in place, so both rows
    // start from one complete entry.
    QVERIFY(writeFileBytes(path, existing));
    TornWriteOperations torn(failSync);
    FileOperations::setCurrent(&torn);
    const bool ok = appendToMbox(Message(plainMessage), path, 0, 0);
    FileOperations::setCurrent(nullptr);
    QVERIFY(!ok);
    // In the first row half of the new data has reached the file, in the second all of it. Either
    // way the file must be cut back to its old length, or a later append would follow a partial or
    // unconfirmed entry.
    QCOMPARE(readFileBytes(path), existing);
}

QUILLOMAR_TEST_MAIN(TestMbox)
#include "tst_Mbox.moc"
