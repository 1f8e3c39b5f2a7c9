/*
 * Checks the application's file helpers against real files: replacing, copying, conditional
 * saving, text reading and writing, unique names, line sorting, tree removal and the save-file
 * question. Each test works in its own temporary directory, and message boxes go to a handler that
 * records the request and hands back the next scripted answer. Disk errors come from a
 * FailingFileOperations object installed with FileOperations::setCurrent around the call under
 * test. These hooks and the configuration outlive a single test, so init sets the starting state
 * and cleanup takes the hooks out again. Several test slots share a name with the function they
 * test, so the leading :: is what reaches the free function.
 */
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/BoxPresenter.h"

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
#include <sys/stat.h>
#include <unistd.h>

// Qt Test finds its tests through the meta-object, so a method has to be declared under private
// slots to run at all.
class TestFileUtils : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this pair around every test function, and around every data row of a
    // data-driven one, so rows can't see each other's files or boxes.
    void init();
    void cleanup();

    void replaceFileReplacesTarget();
    // The _data suffix ties a table to the slot of the same name: Qt Test runs the table first and
    // then the test once per row.
    void replaceFileFailureKeepsBoth_data();
    void replaceFileFailureKeepsBoth();
    void copyFile_data();
    void copyFile();
    void writeIfChangedSkipsOnlyTheSamePrivateBytes_data();
    void writeIfChangedSkipsOnlyTheSamePrivateBytes();
    void moveAcrossFileSystemsCopiesAndDeletes();
    void failedCopyLeavesTargetWhole();

    void readTextFileOrWarn();
    void writeTextFileOrWarnFailureWarns();

    void uniqueFileName_data();
    void uniqueFileName();
    void sortFileLines_data();
    void sortFileLines();

    void removeDirectoryTree();
    void removeDirectoryTreeStopsAtHiddenFile();
    void removeDirectoryTreeNeverFollowsLinks();

    void defaultDirectory();

    void askSaveFileName_data();
    void askSaveFileName();
    void dontAskAgainLastsForLaterSaves();
    void saveQuestionWithoutWindowsIsCancelled();

private:
    // Only builds the name inside the current temporary directory; it creates nothing. The name
    // may contain subdirectories, as in "done/batch".
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Held by pointer so that init can swap in a new directory; dropping the old QTemporaryDir
    // deletes its files from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Requests in the order they were shown. Tests compare the size to prove that a call asked or
    // warned exactly as often as expected, including not at all.
    QList<MessageBoxRequest> m_boxes;
    // Scripted replies, used from the front, one per message box.
    QList<MessageBoxAnswer> m_answers;
};

void TestFileUtils::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes.clear();
    m_answers.clear();
    // Captures this, so cleanup has to remove the handler before the test object goes away.
    setMessageBoxHandler([this](const MessageBoxRequest &request) {
        m_boxes.append(request);
        // takeFirst must not run on an empty list, so a box without a scripted answer gets a
        // default-constructed one. The request is recorded first, so the unexpected box still
        // shows up in m_boxes.
        return m_answers.isEmpty() ? MessageBoxAnswer() : m_answers.takeFirst();
    });
    // The configuration survives from test to test. Without this reset, the 0x4001 left by
    // dontAskAgainLastsForLaterSaves would silence the overwrite question in later tests.
    setConfigInt(Cfg::DisabledConfirmations, 0);
    setConfigString(Cfg::DefaultDirectory, QString());
}

// A failing QVERIFY returns from the test at once and skips the test's own reset, so the hooks are
// cleared here as well. The installed objects and the locals captured by dialog lambdas belong to
// the finished test and must not be reached again.
void TestFileUtils::cleanup()
{
    FileOperations::setCurrent(nullptr);
    setSaveFileDialog({});
    setMessageBoxHandler({});
}

// Runs three cases on one directory: target present, target missing and source missing. The last
// one reuses "store", which already holds "new" from the first.
void TestFileUtils::replaceFileReplacesTarget()
{
    QVERIFY(writeFileBytes(path(QStringLiteral("store~")), "new", MissingDirectories::Create));
    QVERIFY(writeFileBytes(path(QStringLiteral("store")), "old", MissingDirectories::Create));
    QVERIFY(replaceFile(path(QStringLiteral("store~")), path(QStringLiteral("store"))));
    QCOMPARE(readFileBytes(path(QStringLiteral("store"))), QByteArray("new"));
    // The source name must be gone, which tells a replacement from a copy.
    QVERIFY(!QFile::exists(path(QStringLiteral("store~"))));

    // Onto a missing target it is a plain rename.
    QVERIFY(writeFileBytes(path(QStringLiteral("fresh~")), "first", MissingDirectories::Create));
    QVERIFY(replaceFile(path(QStringLiteral("fresh~")), path(QStringLiteral("fresh"))));
    QCOMPARE(readFileBytes(path(QStringLiteral("fresh"))), QByteArray("first"));

    // A missing source replaces nothing.
    QVERIFY(!replaceFile(path(QStringLiteral("nothing~")), path(QStringLiteral("store"))));
    QCOMPARE(readFileBytes(path(QStringLiteral("store"))), QByteArray("new"));
}

// Each row names the one operation that fails and the errno it reports.
void TestFileUtils::replaceFileFailureKeepsBoth_data()
{
    QTest::addColumn<FailingFileOperations::Operation>("step");
    QTest::addColumn<int>("error");
    QTest::newRow("sync fails") << FailingFileOperations::Sync << EIO;
    QTest::newRow("rename fails") << FailingFileOperations::Rename << EBUSY;
}

// Whichever step fails, both files must keep their bytes. In the sync row the old target also
// shows that a failed sync stops the replacement before the rename.
void TestFileUtils::replaceFileFailureKeepsBoth()
{
    QFETCH(FailingFileOperations::Operation, step);
    QFETCH(int, error);
    QVERIFY(writeFileBytes(path(QStringLiteral("store~")), "new", MissingDirectories::Create));
    QVERIFY(writeFileBytes(path(QStringLiteral("store")), "old", MissingDirectories::Create));
    FailingFileOperations failing(step, error);
    FileOperations::setCurrent(&failing);
    QVERIFY(!replaceFile(path(QStringLiteral("store~")), path(QStringLiteral("store"))));
    // The replacement operations live on this stack frame, so they are taken out before the
    // function ends.
    FileOperations::setCurrent(nullptr);
    QCOMPARE(readFileBytes(path(QStringLiteral("store"))), QByteArray("old"));
    QCOMPARE(readFileBytes(path(QStringLiteral("store~"))), QByteArray("new"));
}

void TestFileUtils::writeIfChangedSkipsOnlyTheSamePrivateBytes_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<bool>("written");

    // Has to stay identical to the catalogue in the test function: the "same bytes" rows expect no
    // write only because the two match.
    const QByteArray catalogue("2\n1\tMe\tme@example.org\nend\n");
    QTest::newRow("same bytes, private") << catalogue << 0600 << false << false;
    QTest::newRow("no file yet") << QByteArray() << 0600 << false << true;
    // The domain ending differs but the length does not, so comparing sizes alone could not tell
    // this content from the catalogue.
    QTest::newRow("one byte differs") << QByteArray("2\n1\tMe\tme@example.com\nend\n") << 0600
                                      << false << true;
    QTest::newRow("shorter") << QByteArray("2\nend\n") << 0600 << false << true;
    // 0644 adds read permission for group and others to 0600, which is enough to force a new write
    // although the bytes match.
    QTest::newRow("same bytes, readable by others") << catalogue << 0644 << false << true;
    QTest::newRow("same bytes, a second name") << catalogue << 0600 << true << true;
}

// A save whose bytes are already in place writes and syncs nothing; any
// difference, a mode wider than private, or a second name through which
// the file could be changed in place is written anew, private and alone.
void TestFileUtils::writeIfChangedSkipsOnlyTheSamePrivateBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(int, mode);
    QFETCH(bool, secondName);
    QFETCH(bool, written);

    const QByteArray catalogue("2\n1\tMe\tme@example.org\nend\n");
    const QString file = path(QStringLiteral("Index"));
    const QString other = path(QStringLiteral("other"));
    // A null array means that no file is created, while an empty one would mean an empty file;
    // isNull keeps the two apart where isEmpty would not.
    if (!before.isNull()) {
        QVERIFY(writeFileBytes(file, before, MissingDirectories::Create));
        // Sets the mode explicitly so that the row does not depend on the umask or on the mode
        // writeFileBytes chose.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        if (secondName)
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    }

    // Counts every call without failing any.
    FailingFileOperations counting(FailingFileOperations::Open | FailingFileOperations::Write
                                           | FailingFileOperations::Sync
                                           | FailingFileOperations::Rename,
                                   EIO);
    // With a limit of 0 the EIO given above is never reported; the object serves purely as a
    // counter.
    counting.setFailureLimit(0);
    FileOperations::setCurrent(&counting);
    QString error;
    QVERIFY2(writeFileAtomicallyIfChanged(file, catalogue, &error), qPrintable(error));
    FileOperations::setCurrent(nullptr);

    // An unchanged file must cause no counted call at all, so reading it for the comparison may
    // not count as an Open either. A single call is enough to mark the file as written.
    QCOMPARE(counting.calls() > 0, written);
    QCOMPARE(readFileBytes(file), catalogue);
    QFileInfo info(file);
    // Masks out just the read bits of group and others. The 0644 row passes only if the save
    // narrowed the mode.
    QCOMPARE(int(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
    if (secondName)
        QCOMPARE(readFileBytes(other), before);
    // Holds for both outcomes: a skipped save creates no "~" file and a real one leaves none
    // behind.
    QVERIFY(!QFile::exists(file + QLatin1Char('~')));
}

void TestFileUtils::copyFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("move");

    // The length is given because a plain C string would end at the zero byte: 4 + 1 + 4 = 9
    // bytes. The row would catch a copy that treats content as text.
    QTest::newRow("copy to new name") << QByteArray("data\0more", 9) << false << false;
    QTest::newRow("copy over existing file") << QByteArray("data") << true << false;
    QTest::newRow("copy of empty file") << QByteArray() << false << false;
    QTest::newRow("empty file over existing") << QByteArray() << true << false;
    QTest::newRow("move to new name") << QByteArray("data") << false << true;
    QTest::newRow("move over existing file") << QByteArray("data") << true << true;
}

void TestFileUtils::copyFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, targetExists);
    QFETCH(bool, move);
    const QString source = path(QStringLiteral("Config"));
    const QString target = path(QStringLiteral("Config.backup"));
    QVERIFY(writeFileBytes(source, content, MissingDirectories::Create));
    // The old target has 26 bytes, more than any content in the table. Writing "data" over it
    // without truncating would leave 22 old bytes at the end and fail the comparison.
    if (targetExists)
        QVERIFY(writeFileBytes(target, "an older and longer backup", MissingDirectories::Create));

    QVERIFY(::copyFile(source, target, move));
    // Existence is checked separately because for the empty rows equal bytes alone would say
    // little about whether a target was made.
    QVERIFY(QFile::exists(target));
    QCOMPARE(readFileBytes(target), content);
    // The third argument decides the source's fate: a move removes it, a copy leaves it.
    QCOMPARE(QFile::exists(source), !move);
}

void TestFileUtils::moveAcrossFileSystemsCopiesAndDeletes()
{
    const QString source = path(QStringLiteral("batch"));
    const QString target = path(QStringLiteral("done/batch"));
    QVERIFY(writeFileBytes(source, "batch lines", MissingDirectories::Create));
    // The target's directory is made beforehand, so the refused rename is the only obstacle the
    // move meets.
    QVERIFY(QDir().mkpath(path(QStringLiteral("done"))));

    // rename(2) refuses across file systems; the move copies instead. The
    // copy itself goes through one rename of its "~" file, so only the first
    // rename is refused.
    FailingFileOperations crossDevice(FailingFileOperations::Rename, EXDEV);
    // Both names really lie in the same temporary directory; the EXDEV is simulated once, after
    // which renames work normally.
    crossDevice.setFailureLimit(1);
    FileOperations::setCurrent(&crossDevice);
    QVERIFY(::copyFile(source, target, true));
    FileOperations::setCurrent(nullptr);
    QCOMPARE(readFileBytes(target), QByteArray("batch lines"));
    QVERIFY(!QFile::exists(source));
    // One refused rename plus one for the copy's "~" file makes 2, so calls() counts refused and
    // successful calls alike.
    QCOMPARE(crossDevice.calls(), 2);
}

// Two different failures, a full disk and a missing source, run against the same target; the
// checks at the end cover both.
void TestFileUtils::failedCopyLeavesTargetWhole()
{
    const QString source = path(QStringLiteral("Accounts"));
    const QString target = path(QStringLiteral("Accounts.backup"));
    QVERIFY(writeFileBytes(source, "new accounts", MissingDirectories::Create));
    QVERIFY(writeFileBytes(target, "last good backup", MissingDirectories::Create));

    FailingFileOperations fullDisk(FailingFileOperations::Write, ENOSPC);
    FileOperations::setCurrent(&fullDisk);
    QVERIFY(!::copyFile(source, target, false));
    FileOperations::setCurrent(nullptr);

    // Runs with the normal operations again, so here the missing source alone has to make the copy
    // fail.
    QVERIFY(!::copyFile(path(QStringLiteral("missing")), target, false));
    QCOMPARE(readFileBytes(target), QByteArray("last good backup"));
    QVERIFY(!QFile::exists(target + QLatin1Char('~')));
}

// A missing file gives empty text without a warning, while a file that exists but can't be read
// gives empty text and one warning box.
void TestFileUtils::readTextFileOrWarn()
{
    QVERIFY(::readTextFileOrWarn(path(QStringLiteral("missing")), nullptr).isEmpty());
    QVERIFY(m_boxes.isEmpty());

    // The mixed line ends and the non-ASCII letter show that text is decoded as UTF-8 and that
    // "\r\n" is not turned into "\n".
    const QString text = QStringLiteral("line 1\r\nzwölf\n");
    QVERIFY(writeFileBytes(path(QStringLiteral("text")), text.toUtf8(),
                           MissingDirectories::Create));
    QCOMPARE(::readTextFileOrWarn(path(QStringLiteral("text")), nullptr), text);
    QVERIFY(m_boxes.isEmpty());

    // A directory exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
    QVERIFY(::readTextFileOrWarn(path(QStringLiteral("folder")), nullptr).isEmpty());
    // Exactly one box, so neither the missing file nor the successful read added another.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().icon, BoxIcon::Warning);
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("Unable to read file '%1'").arg(path(QStringLiteral("folder"))));
}

void TestFileUtils::writeTextFileOrWarnFailureWarns()
{
    const QString file = path(QStringLiteral("contacts"));
    // The successful write must stay silent, and it also supplies the old content that the failed
    // write below has to leave alone.
    QVERIFY(writeTextFileOrWarn(file, QStringLiteral("old\r\n"), nullptr));
    QCOMPARE(readFileBytes(file), QByteArray("old\r\n"));
    QVERIFY(m_boxes.isEmpty());

    FailingFileOperations fullDisk(FailingFileOperations::Write, ENOSPC);
    FileOperations::setCurrent(&fullDisk);
    QVERIFY(!writeTextFileOrWarn(file, QStringLiteral("new"), nullptr));
    FileOperations::setCurrent(nullptr);
    QCOMPARE(readFileBytes(file), QByteArray("old\r\n"));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("Unable to write file '%1'").arg(file));
}

// Numbering starts at (2), and the number goes before the last dot of the final path component, or
// at the end if that component has no dot.
void TestFileUtils::uniqueFileName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free name unchanged")
            << QStringList() << QStringLiteral("report.txt") << QStringLiteral("report.txt");
    // "report.txt" and "report (2).txt" are both taken, so counting goes on to 3.
    QTest::newRow("number before extension")
            << QStringList{QStringLiteral("report.txt"), QStringLiteral("report (2).txt")}
            << QStringLiteral("report.txt") << QStringLiteral("report (3).txt");
    QTest::newRow("no extension") << QStringList{QStringLiteral("README")}
                                  << QStringLiteral("README") << QStringLiteral("README (2)");
    // The only dot here is in the directory name. Taking the last dot of the whole path would
    // yield "my (2).dir/README", a name in another directory.
    QTest::newRow("dotted directory is not an extension")
            << QStringList{QStringLiteral("my.dir/README")} << QStringLiteral("my.dir/README")
            << QStringLiteral("my.dir/README (2)");
    // Only the last suffix counts as the extension, so the number lands between "tar" and "gz".
    QTest::newRow("dotted directory and extension")
            << QStringList{QStringLiteral("my.dir/a.tar.gz")} << QStringLiteral("my.dir/a.tar.gz")
            << QStringLiteral("my.dir/a.tar (2).gz");
    // Writing "taken/x" creates the directory "taken", so the wanted name is occupied by a
    // directory rather than a file.
    QTest::newRow("directory of that name counts")
            << QStringList{QStringLiteral("taken/x")} << QStringLiteral("taken")
            << QStringLiteral("taken (2)");
}

void TestFileUtils::uniqueFileName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    for (const QString &file : std::as_const(existing))
        QVERIFY(writeFileBytes(path(file), "x", MissingDirectories::Create));
    QCOMPARE(::uniqueFileName(path(name)), path(expected));
}

void TestFileUtils::sortFileLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("sorted");

    // The lines b, a, b, empty, a shrink to a and b: duplicates and the empty line go, and the
    // rest is sorted.
    QTest::newRow("repeats and empty lines dropped")
            << QByteArray("b\na\nb\n\na\n") << QByteArray("a\nb\n");
    // The last line counts without a line end, and the result always gets one.
    QTest::newRow("no final line end") << QByteArray("z\ny") << QByteArray("y\nz\n");
    // Order follows the byte values: A is 0x41, B 0x42, a 0x61 and b 0x62, so capitals come before
    // all small letters.
    QTest::newRow("case-sensitive code order")
            << QByteArray("b\nB\na\nA\n") << QByteArray("A\nB\na\nb\n");
    // The carriage return is dropped too, so "a\r\n" comes back as "a\n".
    QTest::newRow("crlf lines") << QByteArray("b\r\na\r\n") << QByteArray("a\nb\n");
    // The two-byte letter begins with 0xc3, which is above 0x65 for e, so it sorts last and its
    // bytes stay together.
    QTest::newRow("utf-8 kept") << QByteArray("\xc3\xa9\ne\n") << QByteArray("e\n\xc3\xa9\n");
    // An empty file must not gain a lone line end.
    QTest::newRow("empty file untouched") << QByteArray() << QByteArray();
}

void TestFileUtils::sortFileLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, sorted);
    const QString file = path(QStringLiteral("groups"));
    QVERIFY(writeFileBytes(file, content, MissingDirectories::Create));
    QVERIFY(::sortFileLines(file));
    QCOMPARE(readFileBytes(file), sorted);
    QVERIFY(!QFile::exists(file + QLatin1Char('~')));
    // A missing file counts as success, and sorting must not create it.
    QVERIFY(::sortFileLines(path(QStringLiteral("missing"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("missing"))));
}

void TestFileUtils::removeDirectoryTree()
{
    const QString root = path(QStringLiteral("folder"));
    QVERIFY(writeFileBytes(root + QStringLiteral("/a.bin"), "a", MissingDirectories::Create));
    QVERIFY(writeFileBytes(root + QStringLiteral("/sub/b.idx"), "b", MissingDirectories::Create));
    QVERIFY(writeFileBytes(root + QStringLiteral("/sub/deeper/c"), "c",
                           MissingDirectories::Create));
    // An empty directory has no file whose writing would create it, so it needs its own call.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
    QVERIFY(::removeDirectoryTree(root));
    QVERIFY(!QFileInfo::exists(root));
    // Removing a tree that is already gone also succeeds, so callers need not check for it first.
    QVERIFY(::removeDirectoryTree(root));
}

// A hidden file makes the removal report failure and stays in place. Whether "plain" survives is
// left open here.
void TestFileUtils::removeDirectoryTreeStopsAtHiddenFile()
{
    const QString root = path(QStringLiteral("folder"));
    QVERIFY(writeFileBytes(root + QStringLiteral("/.hidden"), "h", MissingDirectories::Create));
    QVERIFY(writeFileBytes(root + QStringLiteral("/plain"), "p", MissingDirectories::Create));
    QVERIFY(!::removeDirectoryTree(root));
    QVERIFY(QFile::exists(root + QStringLiteral("/.hidden")));
}

void TestFileUtils::removeDirectoryTreeNeverFollowsLinks()
{
    const QString outside = path(QStringLiteral("outside"));
    QVERIFY(writeFileBytes(outside + QStringLiteral("/precious"), "keep",
                           MissingDirectories::Create));
    const QString root = path(QStringLiteral("folder"));
    QVERIFY(writeFileBytes(root + QStringLiteral("/file"), "f", MissingDirectories::Create));
    // Points to a directory with content, so a walk that entered the link would delete "precious"
    // outside the tree.
    QVERIFY(QFile::link(outside, root + QStringLiteral("/linkToDir")));
    QVERIFY(QFile::link(outside + QStringLiteral("/precious"),
                        root + QStringLiteral("/linkToFile")));

    QVERIFY(::removeDirectoryTree(root));
    // The links themselves have to be deleted, since the root can't be removed while it still has
    // entries.
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(readFileBytes(outside + QStringLiteral("/precious")), QByteArray("keep"));
}

// With no directory configured the documents location is returned, and with one configured that
// path comes back unchanged.
void TestFileUtils::defaultDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    QCOMPARE(::defaultDirectory(), documents);
    // The directory was removed above, so its presence now shows that defaultDirectory created it.
    QVERIFY(QFileInfo(documents).isDir());

    setConfigString(Cfg::DefaultDirectory, QStringLiteral("/srv/files"));
    QCOMPARE(::defaultDirectory(), QStringLiteral("/srv/files"));
    QVERIFY(m_boxes.isEmpty());
}

// In the answers, 0 closes the question, 1 overwrites, 2 chooses another name and 3 generates a
// unique one. Each further dialog adds an entry to startPaths.
void TestFileUtils::askSaveFileName_data()
{
    QTest::addColumn<QString>("filter"); // what the user selects
    QTest::addColumn<QStringList>("typed"); // one name per dialog shown
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QList<int>>("answers"); // one button per question
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("startPaths"); // the dialogs' start paths

    const QString mail = QStringLiteral("Mail Files (*.eml)");
    const QString all = QStringLiteral("All Files (*)");
    const QString start = QStringLiteral("start");
    // An empty name stands for a cancelled dialog; the result is empty and no question follows.
    QTest::newRow("cancelled") << mail << QStringList{QString()} << QStringList() << QList<int>()
                               << QString() << QStringList{start};
    QTest::newRow("extension added")
            << mail << QStringList{QStringLiteral("letter")} << QStringList() << QList<int>()
            << QStringLiteral("letter.eml") << QStringList{start};
    // The existing dot is reused, so the result is not "letter..eml".
    QTest::newRow("trailing dot completed")
            << mail << QStringList{QStringLiteral("letter.")} << QStringList() << QList<int>()
            << QStringLiteral("letter.eml") << QStringList{start};
    QTest::newRow("own extension kept")
            << mail << QStringList{QStringLiteral("letter.txt")} << QStringList() << QList<int>()
            << QStringLiteral("letter.txt") << QStringList{start};
    // "txt" is accepted as the user's own extension in the row above, but the longer "backup" is
    // taken as part of the name, so ".eml" is still added.
    QTest::newRow("long piece is no extension")
            << mail << QStringList{QStringLiteral("letter.backup")} << QStringList() << QList<int>()
            << QStringLiteral("letter.backup.eml") << QStringList{start};
    QTest::newRow("dotted directory is no extension")
            << mail << QStringList{QStringLiteral("my.d/letter")} << QStringList() << QList<int>()
            << QStringLiteral("my.d/letter.eml") << QStringList{start};
    QTest::newRow("all files adds nothing")
            << all << QStringList{QStringLiteral("letter")} << QStringList() << QList<int>()
            << QStringLiteral("letter") << QStringList{start};
    // The pattern "*.*" must not lead to a literal ".*" being appended.
    QTest::newRow("old all files filter adds nothing")
            << QStringLiteral("All Files (*.*)") << QStringList{QStringLiteral("letter")}
            << QStringList() << QList<int>() << QStringLiteral("letter") << QStringList{start};
    QTest::newRow("overwrite") << mail << QStringList{QStringLiteral("letter")}
                               << QStringList{QStringLiteral("letter.eml")} << QList<int>{1}
                               << QStringLiteral("letter.eml") << QStringList{start};
    // "letter" becomes "letter.eml", which exists; answer 3 then skips the taken "letter (2).eml"
    // and arrives at "letter (3).eml".
    QTest::newRow("generate unique name")
            << mail << QStringList{QStringLiteral("letter")}
            << QStringList{QStringLiteral("letter.eml"), QStringLiteral("letter (2).eml")}
            << QList<int>{3} << QStringLiteral("letter (3).eml") << QStringList{start};
    // Answer 2 opens a second dialog, which starts at the completed name "letter.eml" rather than
    // at the first start path. "other.eml" is free, so there is no second question.
    QTest::newRow("choose another starts at the name")
            << mail << QStringList{QStringLiteral("letter"), QStringLiteral("other")}
            << QStringList{QStringLiteral("letter.eml")} << QList<int>{2}
            << QStringLiteral("other.eml") << QStringList{start, QStringLiteral("letter.eml")};
    // Closing the question does not end the save: the dialog comes up again, and here the empty
    // second name cancels it.
    QTest::newRow("closing the question asks again")
            << mail << QStringList{QStringLiteral("letter"), QString()}
            << QStringList{QStringLiteral("letter.eml")} << QList<int>{0} << QString()
            << QStringList{start, QStringLiteral("letter.eml")};
}

void TestFileUtils::askSaveFileName()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, existing);
    QFETCH(QList<int>, answers);
    QFETCH(QString, expected);
    QFETCH(QStringList, startPaths);

    for (const QString &file : std::as_const(existing))
        QVERIFY(writeFileBytes(path(file), "x", MissingDirectories::Create));
    // The false means that the "Don't ask me this again" box stays unticked.
    for (int answer : std::as_const(answers))
        m_answers.append(MessageBoxAnswer{answer, false});

    const QString filters = QStringLiteral("Mail Files (*.eml);;All Files (*)");
    QStringList shownStarts;
    // Captures the locals by reference, so this lambda must not be called once the test has
    // returned; cleanup removes it.
    setSaveFileDialog([&](QWidget *, const QString &caption, const QString &startPath,
                          const QString &dialogFilters, QString *selected) {
        // QCOMPARE leaves its function with a plain return on failure, which doesn't compile in a
        // lambda returning QString, so the checks sit in a void lambda of their own.
        [&] {
            QCOMPARE(caption, QStringLiteral("Save Message"));
            QCOMPARE(dialogFilters, filters);
        }();
        shownStarts.append(startPath);
        *selected = filter;
        // A dialog beyond the scripted ones is cancelled, which ends the asking. Its start path
        // has already been recorded, so the comparison of start paths below reports it.
        if (typed.isEmpty())
            return QString();
        const QString name = typed.takeFirst();
        // The empty name has to pass through as it is; path() would turn it into the temporary
        // directory and lose the cancellation.
        return name.isEmpty() ? name : path(name);
    });

    QString selected;
    const QString result = ::askSaveFileName(path(QStringLiteral("start")), filters, nullptr,
                                             QStringLiteral("Save Message"), &selected);
    QCOMPARE(result, expected.isEmpty() ? expected : path(expected));
    // The chosen filter is handed back even when the dialog was cancelled.
    QCOMPARE(selected, filter);
    QStringList expectedStarts;
    for (const QString &start : std::as_const(startPaths))
        expectedStarts.append(path(start));
    QCOMPARE(shownStarts, expectedStarts);
    // One box per scripted answer: a missing question fails here just like an extra one.
    QCOMPARE(m_boxes.size(), answers.size());
    for (const MessageBoxRequest &box : std::as_const(m_boxes)) {
        QCOMPARE(box.text,
                 QStringLiteral("The file name you have specified already exists.\n\nDo you want "
                                "to overwrite the file, choose another name,\nor have Quillomar "
                                "generate a unique name for you?"));
        QCOMPARE(box.buttons,
                 (QStringList{QStringLiteral("&Overwrite"), QStringLiteral("&Choose Another"),
                              QStringLiteral("&Generate Unique Name")}));
        QCOMPARE(box.checkBoxText, QStringLiteral("Don't ask me this again"));
        QCOMPARE(box.defaultButton, 2);
    }
    // Since no answer ticked the check box, the question must still be enabled.
    QCOMPARE(configInt(Cfg::DisabledConfirmations), 0);
}

// Below the windows nothing installs the system's dialog: the question must
// count as cancelled instead of opening a window or blocking.
void TestFileUtils::saveQuestionWithoutWindowsIsCancelled()
{
    setSaveFileDialog({});
    // Starts with a non-empty value so that the check below proves the call cleared it.
    QString selected = QStringLiteral("unchanged");
    const QString result = ::askSaveFileName(path(QStringLiteral("start")),
                                             QStringLiteral("All Files (*)"), nullptr,
                                             QStringLiteral("Save Message"), &selected);
    QVERIFY(result.isEmpty());
    QVERIFY(selected.isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

// One ticked answer must silence the question for the next save under the same taken name, without
// disturbing other disabled confirmations.
void TestFileUtils::dontAskAgainLastsForLaterSaves()
{
    QVERIFY(writeFileBytes(path(QStringLiteral("letter.eml")), "x", MissingDirectories::Create));
    // A different bit is set beforehand, so overwriting the whole value instead of adding a bit
    // would be noticed.
    setConfigInt(Cfg::DisabledConfirmations, 0x1);
    setSaveFileDialog(
            [&](QWidget *, const QString &, const QString &, const QString &, QString *selected) {
                *selected = QStringLiteral("Mail Files (*.eml)");
                return path(QStringLiteral("letter"));
            });

    // Ticked while choosing to generate a name: the answer still counts.
    m_answers.append(MessageBoxAnswer{3, true});
    QCOMPARE(::askSaveFileName(QString(), QStringLiteral("Mail Files (*.eml)"), nullptr,
                               QStringLiteral("Save")),
             path(QStringLiteral("letter (2).eml")));
    QCOMPARE(m_boxes.size(), 1);
    // 0x1 | 0x4000 gives 0x4001: the tick adds its own bit and the earlier one stays.
    QCOMPARE(configInt(Cfg::DisabledConfirmations), 0x4001);

    // With the question off, the existing "letter.eml" is returned as if Overwrite had been
    // chosen. The earlier choice to generate a name is not repeated.
    QCOMPARE(::askSaveFileName(QString(), QStringLiteral("Mail Files (*.eml)"), nullptr,
                               QStringLiteral("Save")),
             path(QStringLiteral("letter.eml")));
    QCOMPARE(m_boxes.size(), 1);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without that the meta-object code would be missing at link time.
QUILLOMAR_TEST_MAIN(TestFileUtils)
#include "tst_FileUtils.moc"
