/*
 * Drives the choice of the configuration directory through the real registry store and file
 * system, then checks the path functions that build on it. The directory is chosen once per
 * process, so init deletes the registry key and forgets the choice before each test function and
 * data row. A case must therefore write its registry value before the first call that asks for the
 * directory. Portable mode depends on what lies beside the running program, so that case copies a
 * small helper program, runs it as a fresh process and reads its answer from the output.
 */
#include "app/ConfigDirectory.h"
#include "app/Registry.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {
const QString kKey = QStringLiteral("Software\\drovantel\\Tovrel");

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
} // namespace

class TestConfigDirectory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each row of a data-driven test as well, so one row's ConfigDir
    // value never reaches the next.
    void init()
    {
        QVERIFY(deleteRegistryTree(RegistryRoot::LocalMachine, kKey));
        // Without this, the directory chosen in an earlier case would stay in force whatever the
        // registry says by then.
        resetConfigDirectory();
    }

    void cleanupTestCase()
    {
        (void)deleteRegistryTree(RegistryRoot::LocalMachine, kKey);
        resetConfigDirectory();
    }

    void defaultsToDataHome()
    {
        // The first call after the reset makes the choice, so portableMode is looked at only
        // afterwards.
        QCOMPARE(configDirectory(), dataHome() + QStringLiteral("/drovantel/tovrel"));
        QVERIFY(!portableMode);
    }

    void registryValueWins_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString base = TestEnvironment::base();
        QTest::newRow("plain") << base + QStringLiteral("/cfg") << base + QStringLiteral("/cfg");
        QTest::newRow("quoted, backslashes, trailing backslash") << QLatin1Char('"') + base
                        + QStringLiteral("\\deep\\cfg\\\"") << base + QStringLiteral("/deep/cfg");
        QTest::newRow("one trailing slash removed")
                << base + QStringLiteral("/cfg2/") << base + QStringLiteral("/cfg2");
    }

    void registryValueWins()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // Written before configDirectory() is asked for the first time; a later write would have
        // no effect.
        QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, kKey, QStringLiteral("ConfigDir"),
                                    value));
        QCOMPARE(configDirectory(), expected);
        // Missing directories are made, parents included, at the first use.
        QString name = QStringLiteral("Groups");
        // With true the name itself is a directory to be made. The argument is passed in as a
        // relative name and comes back as the full path.
        QVERIFY(configFilePath(name, true));
        QCOMPARE(name, expected + QStringLiteral("/Groups"));
        QVERIFY(QFileInfo(name).isDir());
        // Masks out the two read bits and expects neither, so a directory made here cannot be
        // listed by the group or by others.
        QCOMPARE(QFileInfo(expected).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    void emptyRegistryValueIsIgnored()
    {
        QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, kKey, QStringLiteral("ConfigDir"),
                                    QString()));
        QCOMPARE(configDirectory(), dataHome() + QStringLiteral("/drovantel/tovrel"));
    }

    void chosenOncePerRun()
    {
        const QString first = configDirectory();
        // This value would win if it were there before the first call. Written after it, the value
        // has to wait for the next run.
        QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, kKey, QStringLiteral("ConfigDir"),
                                    TestEnvironment::base() + QStringLiteral("/later")));
        QCOMPARE(configDirectory(), first);
    }

    void filePathMakesOnlyTheHoldingDirectory()
    {
        QString name = QStringLiteral("Accounts/3/Log");
        // With false the last part names a file: Accounts and Accounts/3 are made, while Log is
        // left for the caller to create.
        QVERIFY(configFilePath(name, false));
        QCOMPARE(name, configDirectory() + QStringLiteral("/Accounts/3/Log"));
        QVERIFY(QFileInfo(configDirectory() + QStringLiteral("/Accounts/3")).isDir());
        QVERIFY(!QFileInfo::exists(name));
        // This variant returns the full path and leaves its argument alone, where configFilePath
        // rewrites the name in place.
        QCOMPARE(configPathOrEmpty(QStringLiteral("Config"), false),
                 configDirectory() + QStringLiteral("/Config"));
    }

    void blockedDirectoryIsReported()
    {
        // Opening a file for writing does not create its parent directories, so the configuration
        // directory has to exist before the blocker is made.
        QVERIFY(QDir().mkpath(configDirectory()));
        // A regular file stands where a directory is needed, so creating Blocked/inner fails for
        // any user, even one whom permissions would not stop.
        const QString blocker = configDirectory() + QStringLiteral("/Blocked");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Has to exist before the failing call so that it can take the message.
        MessageBoxRecorder boxes;
        QString name = QStringLiteral("Blocked/inner/file");
        QVERIFY(!configFilePath(name, false));
        // The caller's name is the full path even when the directory failed.
        QCOMPARE(name, blocker + QStringLiteral("/inner/file"));
        // Exactly one message, naming the directory that could not be made and not the file that
        // was asked for.
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Unable to create configuration directory - %1")
                                     .arg(blocker + QStringLiteral("/inner"))});
        // Fails as well, and tells its caller by an empty string. It comes after the check of the
        // texts so that it cannot add to them.
        QCOMPARE(configPathOrEmpty(QStringLiteral("Blocked/x/y"), false), QString());
        QFile::remove(blocker);
    }

    void createsStoreDirectories()
    {
        QVERIFY(createStoreDirectories());
        QVERIFY(QFileInfo(configDirectory() + QStringLiteral("/Accounts")).isDir());
        QVERIFY(QFileInfo(configDirectory() + QStringLiteral("/Groups")).isDir());
    }

    void configBesideProgramMeansPortable()
    {
        // A copy of a small program in a directory of its own, with and
        // without a "Config" beside it.
        const QString dir = TestEnvironment::base() + QStringLiteral("/portable");
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("/print_config_directory");
        // QFile::copy refuses to overwrite, so a program left by an earlier run would make the
        // copy below fail.
        QFile::remove(program);
        QVERIFY(QFile::copy(QStringLiteral(QUILLOMAR_TEST_HELPERS "/print_config_directory"),
                            program));

        // Each call starts a new process, which chooses its directory afresh; this process could
        // not show the effect of a changed neighbour file. The first line of output is the
        // directory, the second the mode.
        const auto run = [&program] {
            QProcess process;
            process.start(program, {});
            process.waitForFinished(30000);
            return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        };
        QStringList lines = run();
        // value() gives an empty string for a missing line, so a helper that did not start fails
        // the comparison and does not read past the end of the list.
        QCOMPARE(lines.value(0), dataHome() + QStringLiteral("/drovantel/tovrel"));
        QCOMPARE(lines.value(1), QStringLiteral("installed"));

        // An empty file is enough, as only its presence beside the program counts.
        QFile config(dir + QStringLiteral("/Config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        lines = run();
        QCOMPARE(lines.value(0), dir);
        QCOMPARE(lines.value(1), QStringLiteral("portable"));

        // The registry value still wins over the file beside the program.
        QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, kKey, QStringLiteral("ConfigDir"),
                                    TestEnvironment::base() + QStringLiteral("/fromregistry")));
        lines = run();
        QCOMPARE(lines.value(0), TestEnvironment::base() + QStringLiteral("/fromregistry"));
        // A directory named by the registry also turns portable mode off, although "Config" is
        // still there.
        QCOMPARE(lines.value(1), QStringLiteral("installed"));
    }
};

// The test class is defined in a source file, so its moc output is included below; without it the
// class would have no meta object to link against.
QUILLOMAR_TEST_MAIN(TestConfigDirectory)
#include "tst_ConfigDirectory.moc"
