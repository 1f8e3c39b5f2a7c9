/*
 * Tests free functions that split, join and search byte arrays, reserve large buffers, read, write
 * and rename files, and find well-known folders. Tests with a table come in pairs: the _data slot
 * fills named rows, and Qt Test runs the slot of the matching name once per row, with init()
 * before it and cleanup() after it. The file tests share one temporary directory for the whole
 * run, so they use separate file names. Tests of failure install a FailingFileOperations object as
 * the current file operations, and cleanup() takes it out again even when a check ended the test
 * early.
 */
#include "app/Registry.h"
#include "app/SafeFile.h"
#include "app/SystemUtils.h"

#include "support/FailingFileOperations.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
// Key under which the installation tests store InstallDir. Each doubled backslash is a single one
// in the string.
const QString TovrelKey = QStringLiteral("Software\\drovantel\\Tovrel");
} // namespace

using ByteList = QList<QByteArray>;

// Qt Test finds the private slots by name through the meta-object, so a table slot must be called
// exactly like its test plus "_data", or its rows are not used.
class TestSystemUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitByteArray_data();
    void splitByteArray();
    void joinByteArrays_data();
    void joinByteArrays();
    void largeBufferKeepsBytesAndRoom_data();
    void largeBufferKeepsBytesAndRoom();
    void byteArraySearch_data();
    void byteArraySearch();

    void binaryRoundTrip_data();
    void binaryRoundTrip();
    void textKeepsLineEndsAndReadsByteOrderMark();
    void readMissingGivesEmpty();
    void failedWriteKeepsOldContent();
    void renameReplacesTarget();
    void failedRenameLeavesBothFiles();

    void installDirectoryPath_data();
    void installDirectoryPath();
    void specialFolderPath_data();
    void specialFolderPath();
    void executablePathNamesThisProgram();

private:
    // Lives as long as the test object, not as long as one test: files written by a test are still
    // there for those that follow.
    QTemporaryDir m_dir;
};

// The registry is kept in a file here. Removing it gives each row an empty one, so a value stored
// by one installDirectoryPath() row can't reach the row that expects no value at all.
void TestSystemUtils::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(registryFilePath());
}

void TestSystemUtils::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns at once and skips the test's own reset. The failing
    // object is a local of that test, so without this line later tests would be left with a
    // pointer to a destroyed object.
    FileOperations::setCurrent(nullptr);
}

void TestSystemUtils::splitByteArray_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<ByteList>("pieces");

    QTest::newRow("empty input") << QByteArray() << QByteArray(",") << ByteList();
    QTest::newRow("no separator") << QByteArray("abc") << QByteArray(",") << ByteList{"abc"};
    // A separator ends a piece rather than opening the next: "a,,b," gives "a", "" and "b", and
    // nothing for the end after the last comma.
    QTest::newRow("empty piece kept, trailing dropped")
            << QByteArray("a,,b,") << QByteArray(",") << ByteList{"a", "", "b"};
    QTest::newRow("leading empty piece kept")
            << QByteArray(",a") << QByteArray(",") << ByteList{"", "a"};
    // By the same rule a lone separator ends one empty piece, so the list has one entry, where
    // empty input gives none.
    QTest::newRow("separator only") << QByteArray(",") << QByteArray(",") << ByteList{""};
    QTest::newRow("multi-byte separator")
            << QByteArray("a\r\nb\r\n\r\nc") << QByteArray("\r\n") << ByteList{"a", "b", "", "c"};
    // A lone \r is not the separator "\r\n", so it stays inside the piece.
    QTest::newRow("partial separator is data")
            << QByteArray("a\rb\r\n") << QByteArray("\r\n") << ByteList{"a\rb"};
    // An empty separator would match at each position without moving on; the whole input is
    // expected back as one piece.
    QTest::newRow("empty separator does not loop")
            << QByteArray("ab") << QByteArray() << ByteList{"ab"};
    // The explicit lengths matter: from the literal alone QByteArray would stop at the first null
    // byte, and the row would test just "a".
    QTest::newRow("null bytes are data")
            << QByteArray("a\0b;c", 5) << QByteArray(";") << ByteList{QByteArray("a\0b", 3), "c"};
}

void TestSystemUtils::splitByteArray()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, separator);
    QFETCH(ByteList, pieces);
    // The leading :: picks the free function. Without it the name finds this slot, which takes no
    // arguments.
    QCOMPARE(::splitByteArray(bytes, separator), pieces);
}

void TestSystemUtils::joinByteArrays_data()
{
    QTest::addColumn<ByteList>("items");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("joined");

    QTest::newRow("nothing") << ByteList() << QByteArray(",") << QByteArray();
    // Joining does not mirror splitting at the front: ",a" splits into "" and "a", but a leading
    // "" leaves no separator behind when joined.
    QTest::newRow("leading empty item adds nothing")
            << ByteList{"", "a", "b"} << QByteArray(",") << QByteArray("a,b");
    QTest::newRow("inner empty item kept")
            << ByteList{"a", "", "b"} << QByteArray(",") << QByteArray("a,,b");
    // Once something has been joined, an empty item does count: "a", then ", ", then nothing,
    // gives the three bytes "a, ".
    QTest::newRow("trailing empty item kept")
            << ByteList{"a", ""} << QByteArray(", ") << QByteArray("a, ");
    QTest::newRow("multi-byte separator")
            << ByteList{"x", "y", "z"} << QByteArray("\r\n") << QByteArray("x\r\ny\r\nz");
}

void TestSystemUtils::joinByteArrays()
{
    QFETCH(ByteList, items);
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, joined);
    QCOMPARE(::joinByteArrays(items, separator), joined);
}

// Whether or not the system takes the huge-page advice, the room is
// reserved and the bytes already held stay as they were, however the held
// part ends against a page.
void TestSystemUtils::largeBufferKeepsBytesAndRoom_data()
{
    QTest::addColumn<qsizetype>("held");
    QTest::addColumn<qsizetype>("room");
    QTest::newRow("empty, small room") << qsizetype(0) << qsizetype(1000);
    // 20 << 20 is 20 MiB, or 20971520 bytes.
    QTest::newRow("empty, many megabytes") << qsizetype(0) << qsizetype(20 << 20);
    QTest::newRow("a record header, many megabytes") << qsizetype(84) << qsizetype(9 << 20);
    // With pages of 4096 bytes, 5000 held bytes are one page and 904 bytes more, so there is a
    // whole page of data as well as a part of one to keep.
    QTest::newRow("held past a page, many megabytes") << qsizetype(5000) << qsizetype(12 << 20);
}

void TestSystemUtils::largeBufferKeepsBytesAndRoom()
{
    QFETCH(qsizetype, held);
    QFETCH(qsizetype, room);
    QByteArray bytes;
    // The letters run from a to z and start again, so bytes that were moved by a few places show
    // up in the comparison, as a single repeated letter would not let them.
    for (qsizetype i = 0; i < held; ++i)
        bytes.append(char('a' + i % 26));
    // QByteArray shares its data between copies until one is changed, so the call below is given a
    // shared buffer and this copy must also come out unchanged.
    const QByteArray before = bytes;
    reserveLargeBuffer(bytes, room);
    // More room than asked for is fine; less is not.
    QVERIFY(bytes.capacity() >= room);
    QCOMPARE(bytes, before);
    // The room is usable to its end.
    bytes.resize(room, 'z');
    // Growing to the reserved size must not disturb the held bytes either.
    QCOMPARE(bytes.left(held), before);
    QCOMPARE(bytes.back(), 'z');
}

void TestSystemUtils::byteArraySearch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("startsWith");
    // Position of the first match, or -1 for none. A row with startsWith true has 0 here.
    QTest::addColumn<int>("index");

    QTest::newRow("exact prefix") << QByteArray("From: a") << QByteArray("From:") << true << true
                                  << 0;
    QTest::newRow("case differs, sensitive")
            << QByteArray("from: a") << QByteArray("From:") << true << false << -1;
    QTest::newRow("case differs, insensitive")
            << QByteArray("from: a") << QByteArray("FROM:") << false << true << 0;
    // The match begins at the T, after the two bytes "x-", so the search succeeds while the prefix
    // test fails.
    QTest::newRow("found later") << QByteArray("x-To: b") << QByteArray("to:") << false << false
                                 << 2;
    // C9 and E9 are É and é in Latin-1. QByteArray's own case conversion covers ASCII letters
    // alone, so a pair like this needs folding beyond it.
    QTest::newRow("latin-1 letters fold")
            << QByteArray("caf\xc9 ok") << QByteArray("CAF\xe9") << false << true << 0;
    QTest::newRow("latin-1 letters differ when sensitive")
            << QByteArray("caf\xc9") << QByteArray("caf\xe9") << true << false << -1;
    // The first two bytes agree, so a comparison that stopped at the end of the shorter array
    // would wrongly report a match.
    QTest::newRow("text longer than bytes")
            << QByteArray("ab") << QByteArray("abc") << false << false << -1;
    QTest::newRow("missing") << QByteArray("abc") << QByteArray("z") << false << false << -1;
}

void TestSystemUtils::byteArraySearch()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, startsWith);
    QFETCH(int, index);
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QCOMPARE(byteArrayStartsWith(bytes, text, cs), startsWith);
    // QCOMPARE wants the same type on both sides, while the table holds int so that plain literals
    // can be streamed into it.
    QCOMPARE(byteArrayIndexOf(bytes, text, cs), qsizetype(index));
}

void TestSystemUtils::binaryRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<int>("expectedMode");

    // In Unix terms this is mode 0600, and the shared value below adds read for group and others,
    // which makes 0644.
    const auto owner = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto shared = owner | int(QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Permissions of 0 ask for no particular mode; the file must then be readable and writable by
    // its owner alone.
    QTest::newRow("new file private by default") << QByteArray("abc") << 0 << owner;
    QTest::newRow("explicit shared mode") << QByteArray("abc") << shared << shared;
    // Reading a missing file gives empty bytes too, so in this row it is the mode check that shows
    // a file was really made.
    QTest::newRow("empty content") << QByteArray() << owner << owner;
    // The lambda is called on the spot and gives the bytes 0 to 255 in order. Null, \r and \n are
    // among them, so text translation or a stop at the first null would show.
    QTest::newRow("all byte values") << [] {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        return all;
    }() << owner << owner;
}

void TestSystemUtils::binaryRoundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(int, permissions);
    QFETCH(int, expectedMode);

    const QString path = m_dir.filePath(QStringLiteral("binary"));
    // The rows share this path. Removing the file makes each row test the mode of a new file
    // rather than of one left by the row before.
    QFile::remove(path);
    QVERIFY(writeBinaryFile(path, data, QFileDevice::Permissions(permissions)));
    QCOMPARE(readBinaryFile(path), data);
    // On Unix, QFileInfo also reports the current user's rights in separate User bits, which
    // expectedMode doesn't hold. The mask drops those but keeps the execute bits, so an unwanted
    // one still fails the comparison.
    const int mode = int(QFileInfo(path).permissions())
            & int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                  | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                  | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    QCOMPARE(mode, expectedMode);
    // No neighbour with the same name plus ~ may be left beside the finished file.
    QVERIFY(!QFile::exists(path + QLatin1Char('~')));
}

void TestSystemUtils::textKeepsLineEndsAndReadsByteOrderMark()
{
    const QString path = m_dir.filePath(QStringLiteral("text"));
    // Holds \r\n, \n and a lone \r at the very end, besides letters outside ASCII, so a change of
    // line ends or of encoding alters the bytes.
    const QString text = QStringLiteral("Grüße\r\nzweite Zeile\nω\r");
    QVERIFY(writeTextFile(path, text));
    // Comparing raw bytes shows that the text is stored as UTF-8 with no mark put in front, which
    // reading it back would not reveal.
    QCOMPARE(readFileBytes(path), text.toUtf8());
    QCOMPARE(readTextFile(path), text);

    // A byte-order mark names the encoding of a file written elsewhere.
    QByteArray utf16("\xff\xfe", 2);
    // size() counts UTF-16 units of two bytes, hence the doubling. FF FE announces little-endian
    // order, while the units are copied in the machine's own order, so the two agree on a
    // little-endian machine.
    utf16 += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QVERIFY(writeFileBytes(path, utf16));
    QCOMPARE(readTextFile(path), text);
}

void TestSystemUtils::readMissingGivesEmpty()
{
    QVERIFY(readTextFile(m_dir.filePath(QStringLiteral("missing"))).isEmpty());
    QVERIFY(readBinaryFile(m_dir.filePath(QStringLiteral("missing"))).isEmpty());
    // A directory exists but can't be read as a file; it must give the same empty result as a
    // missing path.
    QVERIFY(readBinaryFile(m_dir.path()).isEmpty());
}

void TestSystemUtils::failedWriteKeepsOldContent()
{
    const QString path = m_dir.filePath(QStringLiteral("full"));
    // Written before the failing operations are installed, so there is old content to lose.
    QVERIFY(writeFileBytes(path, "old content"));

    // ENOSPC is the system's error for a device with no space left.
    FailingFileOperations fullDisk(FailingFileOperations::Write, ENOSPC);
    // Just the address is handed over, so fullDisk has to stay in scope until setCurrent(nullptr).
    FileOperations::setCurrent(&fullDisk);
    QVERIFY(!writeBinaryFile(path, QByteArray("new content")));
    QVERIFY(!writeTextFile(path, QStringLiteral("new content")));
    FileOperations::setCurrent(nullptr);

    // Opening the target itself for writing would have emptied it before the failure. Finding the
    // old bytes shows that neither call touched it.
    QCOMPARE(readFileBytes(path), QByteArray("old content"));
    QVERIFY(!QFile::exists(path + QLatin1Char('~')));
}

void TestSystemUtils::renameReplacesTarget()
{
    const QString source = m_dir.filePath(QStringLiteral("source"));
    const QString target = m_dir.filePath(QStringLiteral("target"));
    QVERIFY(writeFileBytes(source, "new"));
    QVERIFY(writeFileBytes(target, "old"));
    // QFile::rename() refuses a target that exists; this function has to replace it.
    QVERIFY(renameFileReplacing(source, target));
    QCOMPARE(readFileBytes(target), QByteArray("new"));
    QVERIFY(!QFile::exists(source));

    // The source is gone now, so the same call must fail, and must do so without first removing
    // the target to make way.
    QVERIFY(!renameFileReplacing(source, target));
    QCOMPARE(readFileBytes(target), QByteArray("new"));
}

void TestSystemUtils::failedRenameLeavesBothFiles()
{
    const QString source = m_dir.filePath(QStringLiteral("busySource"));
    const QString target = m_dir.filePath(QStringLiteral("busyTarget"));
    QVERIFY(writeFileBytes(source, "new"));
    QVERIFY(writeFileBytes(target, "old"));
    // Made after both files are written, so that the rename is what fails, with EBUSY.
    FailingFileOperations failing(FailingFileOperations::Rename, EBUSY);
    FileOperations::setCurrent(&failing);
    QVERIFY(!renameFileReplacing(source, target));
    FileOperations::setCurrent(nullptr);
    // Both files must be whole: a delete of the target before the rename, or of the source after
    // it, would show here.
    QCOMPARE(readFileBytes(source), QByteArray("new"));
    QCOMPARE(readFileBytes(target), QByteArray("old"));
}

void TestSystemUtils::installDirectoryPath_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << true << QStringLiteral("/opt/q") << QStringLiteral("/opt/q/icons");
    QTest::newRow("trailing slash kept single")
            << true << QStringLiteral("/opt/q/") << QStringLiteral("/opt/q/icons");
    // The stored value is "\opt\q" with its quotes. The pair of quotes goes and the backslashes
    // become slashes, which leaves /opt/q.
    QTest::newRow("quoted with backslashes")
            << true << QStringLiteral("\"\\opt\\q\"") << QStringLiteral("/opt/q/icons");
    // Quotes are taken off as a pair. A single one counts as part of the directory name.
    QTest::newRow("one quote only is kept")
            << true << QStringLiteral("\"/opt/q") << QStringLiteral("\"/opt/q/icons");
    const QString buildDir = QStringLiteral(QUILLOMAR_BUILD_DATA_DIR);
    // The choice is made at run time: the build data directory if it exists on this machine,
    // otherwise the other one.
    const QString fallback
            = QFileInfo(buildDir).isDir() ? buildDir : QStringLiteral(QUILLOMAR_DATA_DIR);
    // An empty directory must give an empty path and not "/icons". Otherwise one slash is put
    // between the parts, unless the directory already ends in one.
    const QString fallbackPath = fallback.isEmpty()
            ? QString()
            : fallback + (fallback.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                    + QStringLiteral("icons");
    QTest::newRow("missing value uses build-time directory") << false << QString() << fallbackPath;
    QTest::newRow("empty value uses build-time directory") << true << QString() << fallbackPath;
    // Nothing remains once the pair of quotes is removed, so this has to count as empty, not as a
    // directory with an empty name.
    QTest::newRow("quotes only uses build-time directory")
            << true << QStringLiteral("\"\"") << fallbackPath;
}

void TestSystemUtils::installDirectoryPath()
{
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Rows with stored false write nothing and rely on init() having removed the registry file.
    if (stored)
        QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, TovrelKey,
                                    QStringLiteral("InstallDir"), value));
    QCOMPARE(::installDirectoryPath(QStringLiteral("icons")), expected);
}

void TestSystemUtils::specialFolderPath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("documents") << int(
            DocumentsFolder) << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Roaming and local data share one directory, so both rows expect XDG_DATA_HOME.
    QTest::newRow("roaming data") << int(RoamingDataFolder)
                                  << qEnvironmentVariable("XDG_DATA_HOME");
    QTest::newRow("local data") << int(LocalDataFolder) << qEnvironmentVariable("XDG_DATA_HOME");
    // Neither 0 nor 4 is a folder kind; both must give an empty path rather than some default
    // folder.
    QTest::newRow("unknown kind") << 0 << QString();
    QTest::newRow("kind past the end") << 4 << QString();
}

void TestSystemUtils::specialFolderPath()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    // This deletes the folder with all it holds, so the test has to run with its home and data
    // directories set to throwaway places. The check for empty is vital: QDir of an empty string
    // is the current directory.
    if (!expected.isEmpty())
        QDir(expected).removeRecursively();
    // With false the path is only reported, and the check further down shows that no folder was
    // made.
    QCOMPARE(::specialFolderPath(kind, false), expected);
    // An unknown kind has no folder to create, so its row ends here.
    if (expected.isEmpty())
        return;
    QVERIFY(!QFileInfo(expected).isDir());
    QCOMPARE(::specialFolderPath(kind, true), expected);
    QVERIFY(QFileInfo(expected).isDir());
}

void TestSystemUtils::executablePathNamesThisProgram()
{
    // Starts with a wrong value to show that the call really replaces it.
    QString path = QStringLiteral("stale");
    QVERIFY(executablePath(path));
    // Canonical paths have their links resolved, so a program started through a link still
    // compares equal.
    QCOMPARE(QFileInfo(path).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp: its
// meta-object code must be compiled where the class is visible.
QUILLOMAR_TEST_MAIN(TestSystemUtils)
#include "tst_SystemUtils.moc"
