/*
 * Checks that settings survive the trip between memory and the configuration file, and what is
 * left when that trip goes wrong. Tests of writing set values, save, and look at the bytes on
 * disk; tests of reading put bytes on disk, load, and look at the values. Both share one store
 * path, whose backup and damaged-copy names are made by adding a suffix, and init() brings files,
 * values and save clock back to a known start. Failures are produced by swapping in file
 * operations that fail, and by killing a helper process while it saves in a loop.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "app/Warnings.h"
#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <cerrno>
#include <csignal>

// The settings, the dirty flag, the pending warnings and the current file operations belong to the
// whole process. A test that changes something init() does not reset has to put it back itself.
class TestConfig : public QObject
{
    Q_OBJECT

private:
    QString m_path;
    // Has to match the name the loader uses; goodLoadRefreshesBackup() would fail if the two
    // differed.
    QString backupPath() const { return m_path + QStringLiteral(".backup"); }

private slots:
    void initTestCase()
    {
        m_path = configStorePath();
        // init() deletes files by names built from this path. Were it empty, the backup name would
        // be a bare ".backup" in the current directory.
        QVERIFY(!m_path.isEmpty());
    }

    // The order matters: with both files gone, the load at the end finds nothing to read and the
    // defaults stay. Resetting the save clock keeps a save of the previous test from holding back
    // the first unforced save of this one.
    void init()
    {
        QFile::remove(m_path);
        // The backup has to go as well, because a missing main file is read from it.
        QFile::remove(backupPath());
        resetConfigDefaults();
        resetConfigSaveClock();
        QVERIFY(loadConfig(false)); // clears the dirty flag
    }

    void keyTableIsConsistent()
    {
        QSet<QByteArray> names;
        for (int key = 0; key < Cfg::KeyCount; ++key) {
            const ConfigOption &option = configOption(Cfg::Key(key));
            // Names have to be unique, since a line in the file finds its key by name alone.
            QVERIFY2(!names.contains(option.name), option.name);
            names.insert(option.name);
            QCOMPARE(findConfigKey(option.name), key);
            const QByteArray value(option.defaultText);
            // Reading takes other spellings, such as "True", as false, so a default has to use one
            // of these two exact words.
            if (option.type == ConfigType::Boolean)
                QVERIFY2(value == "true" || value == "false", option.name);
            if (option.type == ConfigType::Integer) {
                bool ok = false;
                // An empty default fails here too, because toLongLong() reports no number for it.
                value.toLongLong(&ok);
                QVERIFY2(ok, option.name);
            }
        }
        // 216 keys of the product plus the three addresses of its users' list.
        QCOMPARE(int(Cfg::KeyCount), 220);
        // The loop above goes by index, so it would not notice an enum shifted against the table.
        // These two names tie enum values to their rows.
        QCOMPARE(QByteArray(configOption(Cfg::AlwaysTrust).name), QByteArray("AlwaysTrust"));
        QCOMPARE(QByteArray(configOption(Cfg::WindowTextColour).name),
                 QByteArray("WindowTextColour"));
        // -1 means not found: names are matched with their case, and the key is spelled AutoFetch.
        QCOMPARE(findConfigKey("autofetch"), -1);
    }

    // init() has just loaded with neither file present, so the values seen here come from
    // resetConfigDefaults().
    void defaults()
    {
        QCOMPARE(configBool(Cfg::AutoFetch), true);
        QCOMPARE(configBool(Cfg::AlwaysTrust), false);
        QCOMPARE(configInt(Cfg::MaxMessageSize), 1073741824);
        QCOMPARE(configInt(Cfg::GroupingColourBG), 15790320);
        QCOMPARE(configString(Cfg::AttributionText), QStringLiteral("%f wrote:"));
        QCOMPARE(configString(Cfg::CalendarWorkTimes),
                 QStringLiteral("900-1700;900-1700;900-1700;900-1700;900-1700"));
        QCOMPARE(configString(Cfg::AppFont), QString());
        QVERIFY(!isConfigDirty());
    }

    void firstStartWritesNothing()
    {
        // Forcing lifts the wait between saves but not the need for a change: without one the save
        // succeeds and creates no file.
        QVERIFY(saveConfig(true));
        QVERIFY(!QFile::exists(m_path));
        setConfigBool(Cfg::AutoFetch, false);
        QVERIFY(isConfigDirty());
        QVERIFY(saveConfig(true));
        QVERIFY(QFile::exists(m_path));
        QVERIFY(!isConfigDirty());
    }

    // A QVariant lets the three types share one column; the key's type in the table decides how it
    // is read. Rows whose value differs from the default, such as the empty QuotePrefix, would
    // also reveal a line that was never loaded.
    void roundTrip_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text with equals")
                << int(Cfg::AttributionText) << QVariant(QStringLiteral("a=b=c"));
        QTest::newRow("empty text") << int(Cfg::QuotePrefix) << QVariant(QString());
        QTest::newRow("text with blanks at ends")
                << int(Cfg::QuotePrefix) << QVariant(QStringLiteral(" > "));
        QTest::newRow("non-ASCII text")
                << int(Cfg::ReadFont) << QVariant(QStringLiteral("Ünïcødé 漢字 😀,9"));
        QTest::newRow("backslashes")
                << int(Cfg::DefaultDirectory) << QVariant(QStringLiteral("C:\\mail\\"));
        QTest::newRow("negative integer") << int(Cfg::AutoOpenGroup) << QVariant(-42);
        QTest::newRow("largest integer") << int(Cfg::MaxMessageSize) << QVariant(INT_MAX);
        QTest::newRow("smallest integer") << int(Cfg::MinMessageSize) << QVariant(INT_MIN);
        // The two boolean rows use keys with opposite defaults, so each stores the value its key
        // does not start with.
        QTest::newRow("boolean on") << int(Cfg::AlwaysTrust) << QVariant(true);
        QTest::newRow("boolean off") << int(Cfg::AutoFetch) << QVariant(false);
    }

    void roundTrip()
    {
        QFETCH(int, key);
        QFETCH(QVariant, value);
        const auto k = Cfg::Key(key);
        switch (configOption(k).type) {
        case ConfigType::Text:
            setConfigString(k, value.toString(), true);
            break;
        case ConfigType::Integer:
            setConfigInt(k, value.toInt(), true);
            break;
        case ConfigType::Boolean:
            setConfigBool(k, value.toBool(), true);
            break;
        }
        // The third argument of the setters saves at once, which is why nothing is left to write
        // here.
        QVERIFY(!isConfigDirty());
        // Without this reset the load could do nothing and the old values in memory would still
        // match.
        resetConfigDefaults();
        QVERIFY(loadConfig(false));
        switch (configOption(k).type) {
        case ConfigType::Text:
            QCOMPARE(configString(k), value.toString());
            break;
        case ConfigType::Integer:
            QCOMPARE(configInt(k), value.toInt());
            break;
        case ConfigType::Boolean:
            QCOMPARE(configBool(k), value.toBool());
            break;
        }
    }

    void everyKeyRoundTripsInTableOrder()
    {
        for (int key = 0; key < Cfg::KeyCount; ++key) {
            const auto k = Cfg::Key(key);
            switch (configOption(k).type) {
            case ConfigType::Text:
                // Each text carries its key's number, so values that swapped places would show,
                // and holds an equals sign that must not end it early.
                setConfigString(k, QStringLiteral("v%1=x").arg(key));
                break;
            case ConfigType::Integer:
                // Key 0 gets 1000 and key 10 gets 930; from key 143 on the values are negative, as
                // 1000 - 1001 is -1.
                setConfigInt(k, 1000 - key * 7);
                break;
            case ConfigType::Boolean:
                setConfigBool(k, key % 2 == 0);
                break;
            }
        }
        QVERIFY(saveConfig(true));
        const QList<QByteArray> lines = readFileBytes(m_path).split('\n');
        QCOMPARE(lines.size(), int(Cfg::KeyCount) + 2); // the keys, "end" and the empty piece after it
        // The file keeps the order of the table, so a key's index is also its line. The equals
        // sign in the comparison stops a name from matching a longer one that begins with it.
        for (int key = 0; key < Cfg::KeyCount; ++key)
            QVERIFY(lines.at(key).startsWith(
                    QByteArray(QByteArray(configOption(Cfg::Key(key)).name) + '=')));
        QCOMPARE(lines.at(Cfg::KeyCount), QByteArray("end"));

        resetConfigDefaults();
        QVERIFY(loadConfig(false));
        for (int key = 0; key < Cfg::KeyCount; ++key) {
            const auto k = Cfg::Key(key);
            switch (configOption(k).type) {
            case ConfigType::Text:
                QCOMPARE(configString(k), QStringLiteral("v%1=x").arg(key));
                break;
            case ConfigType::Integer:
                QCOMPARE(configInt(k), 1000 - key * 7);
                break;
            case ConfigType::Boolean:
                QCOMPARE(configBool(k), key % 2 == 0);
                break;
            }
        }
    }

    void lineBreakInTextIsKeptOnOneLine()
    {
        // Each line-break character becomes one blank, so "\r\n" leaves two between "two" and
        // "three". A raw break would split the value over two lines of a file that is read line by
        // line.
        setConfigString(Cfg::AttributionText, QStringLiteral("one\ntwo\r\nthree"), true);
        // A second key shows that the rest of the file still loads. It is also a second save right
        // after the first, which gets through because it is forced.
        setConfigBool(Cfg::AlwaysTrust, true, true);
        resetConfigDefaults();
        QVERIFY(loadConfig(false));
        QCOMPARE(configString(Cfg::AttributionText), QStringLiteral("one two  three"));
        QCOMPARE(configBool(Cfg::AlwaysTrust), true);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("value holding equals")
                << QByteArray("AttributionText=x=y\nend\n") << int(Cfg::AttributionText)
                << QVariant(QStringLiteral("x=y"));
        QTest::newRow("empty text") << QByteArray("AttributionText=\nend\n")
                                    << int(Cfg::AttributionText) << QVariant(QString());
        // A line that is present replaces the default even if its value is no number: the result
        // is 0, not the default of 5.
        QTest::newRow("empty integer") << QByteArray("FetchConcurrency=\nend\n")
                                       << int(Cfg::FetchConcurrency) << QVariant(0);
        // The default is true, so false shows that the empty value was applied and not skipped.
        QTest::newRow("empty boolean")
                << QByteArray("AutoFetch=\nend\n") << int(Cfg::AutoFetch) << QVariant(false);
        QTest::newRow("capital True")
                << QByteArray("AutoFetch=True\nend\n") << int(Cfg::AutoFetch) << QVariant(false);
        QTest::newRow("boolean as digit")
                << QByteArray("AlwaysTrust=1\nend\n") << int(Cfg::AlwaysTrust) << QVariant(false);
        QTest::newRow("integer with letters") << QByteArray("FetchConcurrency=12abc\nend\n")
                                              << int(Cfg::FetchConcurrency) << QVariant(0);
        // The number is above the largest int, 2147483647. It is neither clamped nor wrapped but
        // read as 0.
        QTest::newRow("integer out of range") << QByteArray("FetchConcurrency=99999999999\nend\n")
                                              << int(Cfg::FetchConcurrency) << QVariant(0);
        QTest::newRow("negative integer")
                << QByteArray("AutoOpenGroup=-7\nend\n") << int(Cfg::AutoOpenGroup) << QVariant(-7);
        QTest::newRow("blanks are not trimmed")
                << QByteArray("QuotePrefix= | \nend\n") << int(Cfg::QuotePrefix)
                << QVariant(QStringLiteral(" | "));
        // The carriage return is dropped from the value and from the end line as well; otherwise
        // "end\r" would not be recognised and the file would count as damaged.
        QTest::newRow("CRLF line ends") << QByteArray("QuotePrefix=>>\r\nend\r\n")
                                        << int(Cfg::QuotePrefix) << QVariant(QStringLiteral(">>"));
        QTest::newRow("second line wins")
                << QByteArray("FetchConcurrency=3\nFetchConcurrency=9\nend\n")
                << int(Cfg::FetchConcurrency) << QVariant(9);
        // The expected true is the default, untouched by a line whose key is not known.
        QTest::newRow("lower-case key ignored")
                << QByteArray("autofetch=false\nend\n") << int(Cfg::AutoFetch) << QVariant(true);
        QTest::newRow("unknown key and bare line skipped")
                << QByteArray("NoSuchKey=1\ngarbage\nFetchConcurrency=8\nend\n")
                << int(Cfg::FetchConcurrency) << QVariant(8);
        QTest::newRow("lines after end ignored")
                << QByteArray("FetchConcurrency=8\nend\nFetchConcurrency=2\n")
                << int(Cfg::FetchConcurrency) << QVariant(8);
        QTest::newRow("missing keys keep defaults")
                << QByteArray("end\n") << int(Cfg::FetchConcurrency) << QVariant(5);
    }

    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, key);
        QFETCH(QVariant, expected);
        // init() removed the backup, so the value can come only from this file or from the
        // defaults.
        QVERIFY(writeFileBytes(m_path, file));
        QVERIFY(loadConfig(false));
        QVERIFY(!isConfigDirty());
        const auto k = Cfg::Key(key);
        switch (configOption(k).type) {
        case ConfigType::Text:
            QCOMPARE(configString(k), expected.toString());
            break;
        case ConfigType::Integer:
            QCOMPARE(configInt(k), expected.toInt());
            break;
        case ConfigType::Boolean:
            QCOMPARE(configBool(k), expected.toBool());
            break;
        }
    }

    void goodLoadRefreshesBackup()
    {
        const QByteArray content("FetchConcurrency=4\nend\n");
        QVERIFY(writeFileBytes(m_path, content));
        QVERIFY(loadConfig(false));
        // The backup is a byte-for-byte copy of the loaded file, with its one key, and not a fresh
        // save that would list the whole table.
        QCOMPARE(readFileBytes(backupPath()), content);
    }

    // A file counts as damaged when its end line is missing, even if the lines it has can be read.
    void damagedFileGivesWayToBackup_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("truncated mid-line") << QByteArray("FetchConcurrency=9\nQuotePre");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no end") << QByteArray("FetchConcurrency=9\nQuotePrefix=#\n");
    }

    void damagedFileGivesWayToBackup()
    {
        QFETCH(QByteArray, damaged);
        // The backup's 3 and 77 differ from the damaged file's 9 and from the defaults 5 and 1024,
        // so the values show which source was used.
        QVERIFY(writeFileBytes(backupPath(), "FetchConcurrency=3\nTrimLogs=77\nend\n"));
        QVERIFY(writeFileBytes(m_path, damaged));
        MessageBoxRecorder boxes;
        QVERIFY(loadConfig(false));
        QVERIFY(boxes.requests().isEmpty());
        QCOMPARE(configInt(Cfg::FetchConcurrency), 3);
        QCOMPARE(configInt(Cfg::TrimLogs), 77);
        // The damaged file is not copied over the good backup.
        QCOMPARE(readFileBytes(backupPath()), QByteArray("FetchConcurrency=3\nTrimLogs=77\nend\n"));
    }

    void damagedFileWithoutGoodBackupIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QByteArray>("backup"); // empty: no backup file
        // The literal is split after \x7f because a hex escape takes in all hex digits that
        // follow, and the E would be one of them.
        static const char binary[] = "\x7f" "ELF\x02\x01\x01\0\0\0FetchConcurrency=9\xff\xfe\n"
                                     "\0\x01TrimLogs=77\n\x90\x90";
        // The length is passed because the data holds zero bytes, at the first of which a plain C
        // string would end. The 1 taken off is the literal's own terminator.
        const QByteArray garbage(binary, sizeof(binary) - 1);
        QTest::newRow("no end line, no backup")
                << QByteArray("FetchConcurrency=9\nTrimLogs=77\nQuotePrefix=#\n") << QByteArray();
        QTest::newRow("binary garbage, no backup") << garbage << QByteArray();
        QTest::newRow("zero bytes, no backup") << QByteArray() << QByteArray();
        QTest::newRow("no end line, backup without end either")
                << QByteArray("FetchConcurrency=9\nTrimLogs=77\n") << QByteArray("TrimLogs=12\n");
    }

    // The user's only copy of the settings is kept for them, they are told
    // once, and the program goes on with the defaults.
    void damagedFileWithoutGoodBackupIsKeptAside()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QByteArray, backup);
        const QString kept = m_path + QStringLiteral(".damaged");
        // A kept copy from earlier is already there, so the newly damaged file has to replace it.
        QVERIFY(writeFileBytes(kept, "an older damaged copy"));
        QVERIFY(writeFileBytes(m_path, damaged));
        if (!backup.isEmpty())
            QVERIFY(writeFileBytes(backupPath(), backup));
        // The queue outlives a single test, so it is emptied for the count below to cover this
        // load alone.
        pendingWarnings.clear();

        MessageBoxRecorder boxes;
        QVERIFY(loadConfig(false));
        QVERIFY(boxes.requests().isEmpty()); // told through the queue, not a box
        QCOMPARE(pendingWarnings.size(), 1);
        QVERIFY2(pendingWarnings.first().contains(kept), qPrintable(pendingWarnings.first()));
        QCOMPARE(readFileBytes(kept), damaged);
        // The damaged file is moved aside, not copied, so the next start does not find it again.
        QVERIFY(!QFile::exists(m_path));
        // The readable 9 and 77 of the damaged file are not used: without a good backup the load
        // goes back to the defaults entirely.
        QCOMPARE(configInt(Cfg::FetchConcurrency), 5);
        QCOMPARE(configInt(Cfg::TrimLogs), 1024);
        QCOMPARE(configString(Cfg::QuotePrefix), QStringLiteral("> "));
        QVERIFY(!isConfigDirty());

        // Saving a change later writes a new file and leaves the kept one.
        setConfigInt(Cfg::FetchConcurrency, 2);
        QVERIFY(saveConfig(true));
        QVERIFY(readFileBytes(m_path).contains("FetchConcurrency=2\n"));
        QCOMPARE(readFileBytes(kept), damaged);
        pendingWarnings.clear();
        // init() does not remove this file, so it would stay behind for later tests.
        QFile::remove(kept);
    }

    void damagedFileThatCannotBeKeptIsReported()
    {
        QVERIFY(writeFileBytes(m_path, "FetchConcurrency=9\n"));
        pendingWarnings.clear();
        FailingFileOperations failing(FailingFileOperations::Rename, EROFS);
        FileOperations::setCurrent(&failing);
        const bool loaded = loadConfig(false);
        // The normal operations return before the first check, because a failed check leaves the
        // function and the pointer would then lead to a destroyed local.
        FileOperations::setCurrent(nullptr);
        QVERIFY(loaded);
        QCOMPARE(pendingWarnings.size(), 1);
        QVERIFY2(pendingWarnings.first().contains(QStringLiteral("could not be kept")),
                 qPrintable(pendingWarnings.first()));
        QCOMPARE(configInt(Cfg::FetchConcurrency), 5);
        // With the rename failing, the damaged file stays where it was, and the load still
        // succeeds with the defaults.
        QCOMPARE(readFileBytes(m_path), QByteArray("FetchConcurrency=9\n"));
        pendingWarnings.clear();
    }

    // With a good backup, the lines of the damaged file count first and the backup's values go
    // over them: FetchConcurrency turns from 9 into 3, while QuotePrefix, which the backup lacks,
    // keeps "#".
    void valuesOfDamagedFileStayWhereBackupIsSilent()
    {
        QVERIFY(writeFileBytes(backupPath(), "FetchConcurrency=3\nend\n"));
        QVERIFY(writeFileBytes(m_path, "QuotePrefix=#\nFetchConcurrency=9\n"));
        QVERIFY(loadConfig(false));
        QCOMPARE(configInt(Cfg::FetchConcurrency), 3);
        QCOMPARE(configString(Cfg::QuotePrefix), QStringLiteral("#"));
    }

    void missingFileIsReadFromBackup()
    {
        QVERIFY(writeFileBytes(backupPath(), "TrimLogs=12\nend\n"));
        QVERIFY(loadConfig(false));
        QCOMPARE(configInt(Cfg::TrimLogs), 12);
    }

    void unreadableFileIsReported()
    {
        // Unlike a missing file, which the load accepts, something that exists but cannot be read
        // makes it return false.
        QDir().mkpath(m_path); // a directory where the file should be cannot be read
        MessageBoxRecorder boxes;
        QVERIFY(!loadConfig(false));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to read configuration file")});
        // QFile::remove() in init() is for files, so the directory has to be taken away here.
        QDir().rmdir(m_path);
    }

    void savesAreSpacedFiveSecondsUnlessForced()
    {
        setConfigInt(Cfg::TrimLogs, 1);
        QVERIFY(saveConfig(false));
        QVERIFY(readFileBytes(m_path).contains("TrimLogs=1\n"));
        setConfigInt(Cfg::TrimLogs, 2);
        // Held back by the wait, this save still returns true. The dirty flag is what tells that
        // the change is not on disk yet.
        QVERIFY(saveConfig(false));
        QVERIFY(isConfigDirty());
        QVERIFY(readFileBytes(m_path).contains("TrimLogs=1\n"));
        QVERIFY(saveConfig(true));
        QVERIFY(!isConfigDirty());
        QVERIFY(readFileBytes(m_path).contains("TrimLogs=2\n"));
    }

    void failedSaveKeepsOldFileAndStaysDirty()
    {
        setConfigInt(Cfg::TrimLogs, 5, true);
        const QByteArray before = readFileBytes(m_path);
        setConfigInt(Cfg::TrimLogs, 6);
        // A save writes its new content under another name and renames it into place, so a failing
        // rename leaves the old file whole.
        FailingFileOperations failing(FailingFileOperations::Rename, EIO);
        FileOperations::setCurrent(&failing);
        MessageBoxRecorder boxes;
        const bool saved = saveConfig(true);
        FileOperations::setCurrent(nullptr);
        QVERIFY(!saved);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to write configuration file")});
        QVERIFY(isConfigDirty());
        QCOMPARE(readFileBytes(m_path), before);
        QVERIFY(!QFile::exists(m_path + QLatin1Char('~')));
        // The change stayed dirty, so the same save can simply be repeated once renaming works
        // again.
        QVERIFY(saveConfig(true));
        QVERIFY(readFileBytes(m_path).contains("TrimLogs=6\n"));
    }

    // The helper saves to the same store as this test and writes one number into two keys. The
    // moment of the kill is random, hence the many rounds.
    void killedWriterAlwaysLeavesLoadableConfig()
    {
        const QString helper = QStringLiteral(QUILLOMAR_TEST_HELPERS "/config_save_loop");
        QVERIFY(QFile::exists(helper));
        auto *random = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            QProcess writer;
            writer.start(helper, {});
            QVERIFY(writer.waitForStarted());
            // Once it is in its saving loop (its first save is in place),
            // kill it at a random moment of a later save.
            QFile::remove(m_path);
            // The file of the round before was just removed, so one that appears now was written
            // by this process.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_path), 20000);
            QTest::qWait(int(random->bounded(100)));
            ::kill(pid_t(writer.processId()), SIGKILL);
            // The file is read only after the process has ended, when no write of its own can
            // still change it.
            QVERIFY(writer.waitForFinished());

            const QByteArray content = readFileBytes(m_path);
            // The raw file is checked before loading, because the loader could fall back to the
            // backup and hide a torn file.
            QVERIFY2(content.endsWith("end\n"), qPrintable(QStringLiteral("round %1").arg(round)));
            resetConfigDefaults();
            QVERIFY(loadConfig(false));
            // The helper counts from 1, so a positive number fits a generation it saved.
            QVERIFY(configInt(Cfg::AutoOpenGroup) > 0);
            QCOMPARE(configInt(Cfg::WindowTextColour), configInt(Cfg::AutoOpenGroup));
            // The text's length has to belong to the same generation as the numbers: generation
            // 200 writes 200 % 97 = 6 characters.
            QCOMPARE(configString(Cfg::GroupTabs).size(), configInt(Cfg::AutoOpenGroup) % 97);
        }
    }
};

QUILLOMAR_TEST_MAIN(TestConfig)
#include "tst_Config.moc"
