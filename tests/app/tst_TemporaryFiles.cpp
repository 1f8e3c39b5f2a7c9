/*
 * Checks how private temporary directories, single temporary files and the directory for opened
 * files are made, registered and removed. init() gives each test a new base directory, a message
 * box recorder and default options, and cleanup() calls removeTemporaryFiles() so that no
 * registration reaches the next test. Most tests point the TempDir option at the base directory,
 * ask for a path, then look at the disk, the registered lists and the recorded boxes. Directory
 * names hold the current second and a counter, so tests that predict a name try again when the
 * second changes on the way.
 */
#include "app/Config.h"
#include "app/TemporaryFiles.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Gives the permission bits of a path, or -1 if it can't be examined, which equals no mode and so
// fails a comparison. lstat() does not follow links, so a link never passes for the directory it
// points to.
int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Keeps the low twelve bits and drops the file type: a private directory's 040700 becomes
    // 0700, a private file's 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

// Keeps an environment variable changed for one test.
class EnvironmentOverride
{
public:
    // The members are set before the body runs, so the old value is saved before it is changed. A
    // null value removes the variable; an empty one that is not null sets it to empty.
    EnvironmentOverride(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Runs on any way out of the test, including the early return of a failed check, so a changed
    // variable can't leak into later tests.
    ~EnvironmentOverride()
    {
        // qgetenv() gives empty bytes both for an unset variable and for one set to nothing; the
        // flag tells them apart.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object, as a string literal
    // does.
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};
} // namespace

class TestTemporaryFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newPathBase_data();
    void newPathBase();
    void countsUpWithinOneSecond();
    void skipsNamesTakenByOthers();
    void longNameKeepsItsEnd();
    void unsafeNamesGiveEmpty_data();
    void unsafeNamesGiveEmpty();
    void missingBaseGivesEmptyQuietly();

    void temporaryFileNameCreatesPrivateFile();
    void temporaryFileNameWarnsWhenImpossible();

    void removeAtQuit();
    void openedFilesLiveInOnePrivateDirectory();
    void openedFilesDirectoryMustBeOurOwn();

private:
    // Held by pointer so that init() can make a new directory for each test; as a plain member it
    // would last for the whole run.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lets a test tell a quiet failure from one that warns the user.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

void TestTemporaryFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    // Tests change the TempDir option, and the change would otherwise carry over to the next one.
    resetConfigDefaults();
}

void TestTemporaryFiles::cleanup()
{
    // Goes first, while the base directory still exists and the recorder is still in place. Rows
    // that expect empty lists depend on it.
    removeTemporaryFiles();
    m_boxes.reset();
    m_dir.reset();
}

void TestTemporaryFiles::newPathBase_data()
{
    QTest::addColumn<QString>("option"); // the TempDir option; "%1" is the test's directory
    QTest::addColumn<QString>("expectedBase"); // "%1" as above, "%r" the runtime directory

    // The empty option stays empty when "%1" is replaced, so this row tests the default.
    QTest::newRow("no option: runtime directory") << QString() << QStringLiteral("%r/");
    QTest::newRow("option") << QStringLiteral("%1") << QStringLiteral("%1/");
    QTest::newRow("option with backslashes")
            << QStringLiteral("%1\\sub") << QStringLiteral("%1/sub/");
    // A slash is added without looking at the end of the option. The file system takes two slashes
    // as one, so the path works, but the text compared must hold both.
    QTest::newRow("option ending in a slash is used as it is")
            << QStringLiteral("%1/") << QStringLiteral("%1//");
}

void TestTemporaryFiles::newPathBase()
{
    QFETCH(QString, option);
    QFETCH(QString, expectedBase);

    // Made beforehand for the backslash row, since a base directory that doesn't exist is not
    // created for the caller.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("sub"))));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY(!runtime.isEmpty());
    // replace() changes the fetched string in place, so the option gets the real directory before
    // it is set.
    setConfigString(Cfg::TempDir, option.replace(QStringLiteral("%1"), m_dir->path()));
    expectedBase.replace(QStringLiteral("%1"), m_dir->path())
            .replace(QStringLiteral("%r"), runtime);

    const QString path = newTemporaryFilePath(QStringLiteral("message.eml"));
    QVERIFY2(path.startsWith(expectedBase + QStringLiteral("tovrel.")), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral("/message.eml")));
    const QString directory = QFileInfo(path).path();
    QVERIFY(QFileInfo(directory).isDir());
    // 0700 lets the owner alone list or enter the directory.
    QCOMPARE(modeOf(directory), 0700);
    // Only the directory is made; creating the file is left to the caller.
    QVERIFY(!QFile::exists(path));
    QVERIFY(registeredTemporaryDirectories().contains(directory));
}

void TestTemporaryFiles::countsUpWithinOneSecond()
{
    // Retried when the second changes between the two calls, each time in
    // an empty base: directories an attempt made in the next second would
    // otherwise take the names the retry expects.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString base = m_dir->filePath(QStringLiteral("attempt-%1").arg(attempt));
        QVERIFY(QDir().mkpath(base));
        setConfigString(Cfg::TempDir, base);
        // Read before the two calls and again after them. If both readings agree, both calls fell
        // into this second and their names can be predicted.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString first = newTemporaryFilePath(QStringLiteral("a"));
        const QString second = newTemporaryFilePath(QStringLiteral("b"));
        if (QDateTime::currentSecsSinceEpoch() != before)
            continue;
        const QString stem = base + QStringLiteral("/tovrel.") + QString::number(before);
        // In second 1000 the paths are tovrel.1000.0/a and tovrel.1000.1/b. The counter goes up
        // although the file names differ, so each path gets a directory of its own.
        QCOMPARE(first, stem + QStringLiteral(".0/a"));
        QCOMPARE(second, stem + QStringLiteral(".1/b"));

        // A later second starts again at 0.
        while (QDateTime::currentSecsSinceEpoch() == before)
            QTest::qWait(50);
        // The second is not known exactly after the wait, so just the end of the path is checked.
        const QString later = newTemporaryFilePath(QStringLiteral("c"));
        QVERIFY2(later.endsWith(QStringLiteral(".0/c")), qPrintable(later));
        return;
    }
    // Reached when all five attempts ran across a change of second.
    QFAIL("the clock kept changing seconds");
}

void TestTemporaryFiles::skipsNamesTakenByOthers()
{
    // Someone else's file and a link to another directory under the names
    // that come first: neither is used or written through.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    // Made outside the loop and shared by the attempts; it must stay empty through all of them.
    QVERIFY(QDir().mkpath(elsewhere));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString base = m_dir->filePath(QStringLiteral("attempt-%1").arg(attempt));
        QVERIFY(QDir().mkpath(base));
        setConfigString(Cfg::TempDir, base);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString stem = base + QStringLiteral("/tovrel.") + QString::number(now);
        // With .0 taken by a file and .1 by a link, the first free name is .2.
        QVERIFY(writeFileBytes(stem + QStringLiteral(".0"), "not ours"));
        QVERIFY(QFile::link(elsewhere, stem + QStringLiteral(".1")));
        const QString path = newTemporaryFilePath(QStringLiteral("x"));
        // In a new second the names prepared above no longer stand in the way, so the result would
        // prove nothing.
        if (QDateTime::currentSecsSinceEpoch() != now)
            continue;
        QCOMPARE(path, stem + QStringLiteral(".2/x"));
        // An empty listing shows that nothing was created through the link.
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        return;
    }
    QFAIL("the clock kept changing seconds");
}

void TestTemporaryFiles::longNameKeepsItsEnd()
{
    // 196 letters and ".pdf" make 200 characters. The last 128 are kept, which is 124 letters and
    // the ending, so the file type survives.
    const QString name = QString(196, QLatin1Char('n')) + QStringLiteral(".pdf");
    QCOMPARE(name.size(), 200);
    const QString path = newTemporaryFilePath(name);
    QCOMPARE(QFileInfo(path).fileName(), name.right(128));
    QVERIFY(QFileInfo(path).fileName().endsWith(QStringLiteral(".pdf")));
    // Writing shows that the shortened path can really be used.
    QVERIFY(writeFileBytes(path, "data"));

    // Exactly 128 characters is the longest name that stays whole.
    const QString exact = QString(128, QLatin1Char('e'));
    QCOMPARE(QFileInfo(newTemporaryFilePath(exact)).fileName(), exact);
}

void TestTemporaryFiles::unsafeNamesGiveEmpty_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    // A separator would let the name lead out of the private directory.
    QTest::newRow("separator") << QStringLiteral("../../.bashrc");
    // QString can hold a NUL, but a system path ends at it, so the file would be called "a". It is
    // put together from parts to get the character inside the string.
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
}

void TestTemporaryFiles::unsafeNamesGiveEmpty()
{
    QFETCH(QString, name);
    QCOMPARE(newTemporaryFilePath(name), QString());
    // A refused name must leave no directory registered either.
    QVERIFY(registeredTemporaryDirectories().isEmpty());
}

void TestTemporaryFiles::missingBaseGivesEmptyQuietly()
{
    setConfigString(Cfg::TempDir, m_dir->filePath(QStringLiteral("no/such/dir")));
    QCOMPARE(newTemporaryFilePath(QStringLiteral("a")), QString());
    // The empty result is the sole sign of failure here, unlike temporaryFileName(), which shows a
    // warning.
    QVERIFY(m_boxes->requests().isEmpty());
    // Not even the first missing part, "no", may be created.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("no"))));
}

void TestTemporaryFiles::temporaryFileNameCreatesPrivateFile()
{
    // The TempDir option is for the private directories only.
    setConfigString(Cfg::TempDir, m_dir->path());
    const QString first = temporaryFileName();
    const QString second = temporaryFileName();
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second);
    // The file is in the runtime directory although the option names another one.
    QCOMPARE(QFileInfo(first).path(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QVERIFY(QFileInfo(first).isFile());
    QCOMPARE(QFileInfo(first).size(), 0);
    // Readable and writable by the owner alone, from a call that has already created the file.
    QCOMPARE(modeOf(first), 0600);
    // Both files register themselves, in the order they were made. The exact comparison works
    // because the list was empty at the start.
    QCOMPARE(registeredTemporaryFiles(), QStringList({first, second}));
    QVERIFY(m_boxes->requests().isEmpty());

    // Without a runtime directory, TMPDIR.
    EnvironmentOverride noRuntime("XDG_RUNTIME_DIR", QByteArray());
    // The override lasts to the end of this function, so the variable is back before cleanup()
    // runs.
    QCOMPARE(QFileInfo(temporaryFileName()).path(), qEnvironmentVariable("TMPDIR"));
}

void TestTemporaryFiles::temporaryFileNameWarnsWhenImpossible()
{
    EnvironmentOverride noRuntime("XDG_RUNTIME_DIR", QByteArray());
    // Names a directory that was never made, so with the runtime directory unset no usable place
    // remains.
    EnvironmentOverride badTemp("TMPDIR",
                                QFile::encodeName(m_dir->filePath(QStringLiteral("gone"))));
    QCOMPARE(temporaryFileName(), QString());
    // Never in the root directory instead.
    QVERIFY(QDir(QStringLiteral("/"))
                    .entryList({QStringLiteral("tovrel.*")}, QDir::AllEntries | QDir::System)
                    .isEmpty());
    // The whole list is compared, so a second box would fail the test as well.
    QCOMPARE(m_boxes->texts(), QStringList({QStringLiteral("Unable to create temporary file")}));
    QCOMPARE(m_boxes->requests().first().icon, BoxIcon::Warning);
    QVERIFY(registeredTemporaryFiles().isEmpty());
}

void TestTemporaryFiles::removeAtQuit()
{
    setConfigString(Cfg::TempDir, m_dir->path());
    const QString dragged = newTemporaryFilePath(QStringLiteral("dragged.eml"));
    QVERIFY(writeFileBytes(dragged, "message"));
    // newTemporaryFilePath() registers the directory but not the file, so the file has to be added
    // for its removal.
    registerTemporaryFile(dragged);

    // A directory whose file was never registered (still in another
    // program's hands) stays with its file.
    const QString kept = newTemporaryFilePath(QStringLiteral("kept.txt"));
    QVERIFY(writeFileBytes(kept, "kept"));

    // Nothing is written here, which leaves an empty registered directory to be removed.
    const QString unused = newTemporaryFilePath(QStringLiteral("unused"));
    const QString plain = temporaryFileName();
    // A registered file that does not exist must be passed over without a message.
    registerTemporaryFile(m_dir->filePath(QStringLiteral("already gone")));

    removeTemporaryFiles();
    QVERIFY(!QFile::exists(dragged));
    // A directory can be removed only once it is empty, so its file has to go before it.
    QVERIFY(!QFileInfo::exists(QFileInfo(dragged).path()));
    QVERIFY(!QFileInfo::exists(QFileInfo(unused).path()));
    QVERIFY(!QFile::exists(plain));
    QVERIFY(QFile::exists(kept));
    QVERIFY(registeredTemporaryFiles().isEmpty());
    // The directory of the kept file is dropped from the list too, though it stays on disk, so a
    // later call doesn't try it again.
    QVERIFY(registeredTemporaryDirectories().isEmpty());
    QVERIFY(m_boxes->requests().isEmpty());

    // A second call (nothing registered) changes nothing.
    removeTemporaryFiles();
    QVERIFY(QFile::exists(kept));
}

void TestTemporaryFiles::openedFilesLiveInOnePrivateDirectory()
{
    setConfigString(Cfg::TempDir, m_dir->path());
    const QString first = newOpenedFilePath(QStringLiteral("report.pdf"));
    const QString second = newOpenedFilePath(QStringLiteral("report.pdf"));
    // The same name asked for twice gives two paths, so one opened report can't overwrite another.
    QVERIFY(!first.isEmpty() && first != second);
    const QString parent = openedFilesDirectory();
    // The layout is parent, then a directory for each file, then the file, so two steps up from
    // the file lead to the parent.
    QCOMPARE(QFileInfo(QFileInfo(first).path()).path(), parent);
    QCOMPARE(QFileInfo(QFileInfo(second).path()).path(), parent);
    QCOMPARE(QFileInfo(parent).path(), m_dir->path());
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(parent).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0700);
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(first).path()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0700);
    // Names are refused here as they are by newTemporaryFilePath().
    QVERIFY(newOpenedFilePath(QStringLiteral("../x")).isEmpty());
    QVERIFY(writeFileBytes(first, "opened"));

    // Removed at quit, with the directory: nothing handed to another
    // program outlives the run.
    removeTemporaryFiles();
    // This file was never passed to registerTemporaryFile(), yet it goes: here the whole tree is
    // removed, whereas removeAtQuit() expects an unregistered file to stay.
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFileInfo::exists(parent));
    // What a killed run left goes at the next start, links removed and
    // never followed, and the directory with it.
    const QString left = newOpenedFilePath(QStringLiteral("left.pdf"));
    QVERIFY(writeFileBytes(left, "opened"));
    const QString outside = m_dir->filePath(QStringLiteral("outside.txt"));
    QVERIFY(writeFileBytes(outside, "keep"));
    // Put directly in the parent, where removal must delete the link and leave its target alone.
    QVERIFY(QFile::link(outside, parent + QStringLiteral("/link")));
    clearOpenedFiles();
    QVERIFY(!QFile::exists(left));
    QVERIFY(!QFileInfo::exists(parent));
    QVERIFY(QFile::exists(outside));
    // A start or quit that finds none makes none.
    clearOpenedFiles();
    removeTemporaryFiles();
    QVERIFY(!QFileInfo::exists(parent));
}

void TestTemporaryFiles::openedFilesDirectoryMustBeOurOwn()
{
    setConfigString(Cfg::TempDir, m_dir->path());
    // The name ends in the user's number, for example tovrel-opened.1000 for user 1000, and is the
    // same in each run.
    const QString name
            = m_dir->filePath(QStringLiteral("tovrel-opened.") + QString::number(::getuid()));
    // A link put in its place by someone else is never used.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, name));
    // The link leads to a usable directory, but an empty path is expected all the same, and no
    // other directory in its stead.
    QCOMPARE(openedFilesDirectory(), QString());
    QCOMPARE(newOpenedFilePath(QStringLiteral("a.txt")), QString());
    QVERIFY(QDir(elsewhere).isEmpty());
    // Nor emptied or removed at start or quit.
    QVERIFY(writeFileBytes(elsewhere + QStringLiteral("/theirs.txt"), "theirs"));
    clearOpenedFiles();
    QVERIFY(QFileInfo(name).isSymLink());
    QVERIFY(QFile::exists(elsewhere + QStringLiteral("/theirs.txt")));
    QVERIFY(QFile::remove(elsewhere + QStringLiteral("/theirs.txt")));
    // A directory of ours with a wide mode is made private.
    QVERIFY(QFile::remove(name));
    QVERIFY(QDir().mkpath(name));
    // Sets 0707 outright, because the mode mkpath() gives depends on the process's umask.
    QVERIFY(QFile::setPermissions(name,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
    // An own directory that is too open is kept and tightened to 0700 rather than refused.
    QCOMPARE(openedFilesDirectory(), name);
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(name).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0700);
}

QUILLOMAR_TEST_MAIN(TestTemporaryFiles)
#include "tst_TemporaryFiles.moc"
