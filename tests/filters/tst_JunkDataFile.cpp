/*
 * Runs loadJunkData() and saveJunkData() on files placed in the configuration directory and
 * compares both the bytes on disk and a text picture of the classifier. The classifier, the sender
 * list and the settings are global, so init() puts them back before each test and no test leans on
 * another. The reading tests write their files first, load, compare stateOf() with the expected
 * lines, and then look at which of "Bayes", its backup and its crash file remain. The dirty flag
 * steers the saving side: with a clean classifier a save leaves "Bayes" alone.
 */
#include "app/Config.h"
#include "filters/JunkAddress.h"
#include "filters/JunkClassifier.h"
#include "filters/JunkClassifierFile.h"
#include "filters/JunkData.h"
#include "message/Message.h"

#include "support/ConfigFiles.h"
#include "support/FailingFileOperations.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

// "Bayes" and "BayesIgnore" through the start-up load and the periodic
// save: both file formats byte for byte against golden files, a damaged or
// short file replaced by its backup (which it never overwrites), the crash
// file of a cut-off read, the ignored header names read before anything is
// learnt, a failed save, and pruning at start-up.

namespace {

const QString topic = u"filters/data/bayes"_s;

// "token good junk day" lines, sorted, and the six counters.
QStringList stateOf(const JunkClassifier &classifier)
{
    QStringList lines;
    for (const QString &token : classifier.sortedTokens()) {
        const TokenCounts &c = classifier.tokens().at(token);
        lines.append(u"%1 %2 %3 %4"_s.arg(token).arg(c.good).arg(c.junk).arg(c.day));
    }
    QStringList counters;
    for (int c = 0; c < JunkClassifier::CounterCount; ++c)
        counters.append(QString::number(classifier.counter(JunkClassifier::Counter(c))));
    lines.append(counters.join(u' '));
    return lines;
}

// What the "version2" golden file holds, in the order stateOf() gives: the token starting with
// U+00E9 sorts after the ASCII ones. Its good count 270544960 is 0x10203040, four different bytes,
// so a swapped byte order can't go unnoticed.
const QStringList version2State{u"aa 1 2 19000"_s, u"ab 0 7 19001"_s,
                                u"subject*cheap 5 0 0"_s,
                                u"\u00e9t\u00e9 270544960 1 20000"_s, u"10 20 3 4 5 6"_s};

void removeJunkFiles()
{
    for (const char *name : {"Bayes", "Bayes.crash", "Bayes.backup", "Bayes~", "BayesIgnore",
                             "Senders", "Senders.backup"})
        QFile::remove(configFile(QString::fromLatin1(name)));
}

} // namespace

class TestJunkDataFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The dirty flag is reset
    // after the calls that change the classifier, so a test starts clean whatever they did to it.
    // The token limit is set here again because startupPrunesOldTokens() lowers it to 2.
    void init()
    {
        removeJunkFiles();
        clearJunkAddresses();
        junkClassifier().clear();
        junkClassifier().setIgnoredHeaders({});
        junkClassifier().setDirty(false);
        setConfigInt(Cfg::BayesMaxTokens, 200000);
        m_boxes.clear();
    }

    void writesTheLayout()
    {
        JunkClassifier &classifier = junkClassifier();
        const QList<quint32> counters{10, 20, 3, 4, 5, 6};
        for (int c = 0; c < counters.size(); ++c)
            classifier.setCounter(JunkClassifier::Counter(c), counters[c]);
        // Put in out of order, while the golden file has one fixed order: the writer has to sort
        // the tokens, or the bytes would depend on the order of the container.
        classifier.tokens()[u"\u00e9t\u00e9"_s] = {0x10203040, 1, 20000};
        classifier.tokens()[u"subject*cheap"_s] = {5, 0, 0};
        classifier.tokens()[u"ab"_s] = {0, 7, 19001};
        classifier.tokens()[u"aa"_s] = {1, 2, 19000};
        classifier.setDirty(true);
        QVERIFY(saveJunkData());
        QVERIFY(!classifier.isDirty());
        QUILLOMAR_COMPARE_GOLDEN(GoldenCase(topic, u"version2"_s), configFileBytes(u"Bayes"_s));
        // The temporary file must be gone once the save has succeeded.
        QVERIFY(!QFile::exists(configFile(u"Bayes~"_s)));
        // Nothing changed: nothing is written.
        QVERIFY(writeConfigFile(u"Bayes"_s, "marker"));
        QVERIFY(saveJunkData());
        QCOMPARE(configFileBytes(u"Bayes"_s), QByteArray("marker"));
    }

    void readsEveryVersion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("state");
        // Days come out as 0 because the older formats carry none; startupPrunesOldTokens()
        // depends on that.
        const QStringList older{u"aa 1 2 0"_s, u"zz 3 4 0"_s, u"7 8 0 1 2 3"_s};
        QTest::newRow("version 2") << u"version2"_s
                                   << GoldenCase(topic, u"version2"_s).expected() << version2State;
        QTest::newRow("version 1 has no days")
                << u"version1"_s << GoldenCase(topic, u"version1"_s).input() << older;
        QTest::newRow("version 0 has no days")
                << u"version0"_s << GoldenCase(topic, u"version0"_s).input() << older;
    }

    void readsEveryVersion()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, state);
        // An empty array would turn the row into a test of an empty file, which is a different
        // case.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(writeConfigFile(u"Bayes"_s, bytes));
        QVERIFY(loadJunkData());
        QCOMPARE(stateOf(junkClassifier()), state);
        QVERIFY(!junkClassifier().isDirty());
        // Read whole: kept as the backup, and no crash file left.
        QCOMPARE(configFileBytes(u"Bayes.backup"_s), bytes);
        QCOMPARE(configFileBytes(u"Bayes"_s), bytes);
        QVERIFY(!QFile::exists(configFile(u"Bayes.crash"_s)));
        // Written back as version 2.
        junkClassifier().setDirty(true);
        QVERIFY(saveJunkData());
        // The length is given because the literal contains zero bytes; without it the array would
        // end at the first one.
        QCOMPARE(configFileBytes(u"Bayes"_s).left(4), QByteArray("\0\0\0\2", 4));
    }

    void damagedFileGivesWayToTheBackup_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QStringList>("withoutBackup"); // what the damaged file alone gives

        // The offsets below follow from the layout: the version takes bytes 0 to 3, the six
        // counters 4 to 27, the token count 28 to 31, and the first token's string length starts
        // at 32.
        const QByteArray good = GoldenCase(topic, u"version2"_s).expected();
        const QStringList nothing{u"0 0 0 0 0 0"_s};
        QTest::newRow("empty file") << QByteArray() << nothing;
        // 18 bytes are the version, three whole counters (4 + 3 * 4 = 16) and half of the fourth.
        // The whole ones are kept and the rest stay 0.
        QTest::newRow("ends inside the counters") << good.left(18)
                                                 << QStringList{u"10 20 3 0 0 0"_s};
        // Only the last record is cut, yet the expected state has no tokens at all: records read
        // before the damage are dropped too, while the counters stay.
        QTest::newRow("ends inside a record")
                << good.left(good.size() - 5) << QStringList{u"10 20 3 4 5 6"_s};
        // The file holds four records but announces five, so the reader runs out of bytes after
        // the last good one.
        QTest::newRow("token count larger than the records")
                << QByteArray(good).replace(28, 4, QByteArray("\0\0\0\5", 4))
                << QStringList{u"10 20 3 4 5 6"_s};
        // The length counts bytes of UTF-16 text, two for each character, so 3 can't be right;
        // "aa" has 4.
        QTest::newRow("odd string length")
                << QByteArray(good).replace(32, 4, QByteArray("\0\0\0\3", 4))
                << QStringList{u"10 20 3 4 5 6"_s};
        QTest::newRow("unknown version") << QByteArray(good).replace(0, 4, QByteArray("\0\0\0\3", 4))
                                         << nothing;
        // 0x7ffffffe is even and so passes as a UTF-16 length, but it is far beyond the end of the
        // file. The reader has to give up without trusting it for an allocation.
        QTest::newRow("huge string length")
                << QByteArray(good).replace(32, 4, QByteArray("\x7f\xff\xff\xfe", 4))
                << QStringList{u"10 20 3 4 5 6"_s};
    }

    void damagedFileGivesWayToTheBackup()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QStringList, withoutBackup);
        const QByteArray good = GoldenCase(topic, u"version2"_s).expected();

        QVERIFY(writeConfigFile(u"Bayes.backup"_s, good));
        QVERIFY(writeConfigFile(u"Bayes"_s, damaged));
        QVERIFY(loadJunkData());
        QCOMPARE(stateOf(junkClassifier()), version2State);
        QCOMPARE(configFileBytes(u"Bayes.backup"_s), good);
        QVERIFY(!QFile::exists(configFile(u"Bayes.crash"_s)));
        // The next save writes "Bayes" again from the backup's counts.
        QVERIFY(saveJunkData());
        QCOMPARE(configFileBytes(u"Bayes"_s), good);
        QCOMPARE(configFileBytes(u"Bayes.backup"_s), good);

        // Without a backup: the counters that could be read, no tokens, and
        // still no backup made of the damaged file.
        init();
        QVERIFY(writeConfigFile(u"Bayes"_s, damaged));
        QVERIFY(loadJunkData());
        QCOMPARE(stateOf(junkClassifier()), withoutBackup);
        QVERIFY(!QFile::exists(configFile(u"Bayes.backup"_s)));
        // The load leaves the damaged file as it was, and still reports success, so the program
        // can start with what could be read.
        QCOMPARE(configFileBytes(u"Bayes"_s), damaged);
        QVERIFY(m_boxes.texts().isEmpty());
    }

    void crashFileOfACutOffReadIsDropped()
    {
        const QByteArray good = GoldenCase(topic, u"version2"_s).expected();
        // A start stopped inside the read: "Bayes" is the crash file now.
        QVERIFY(writeConfigFile(u"Bayes.backup"_s, good));
        QVERIFY(writeConfigFile(u"Bayes.crash"_s, "whatever stopped the reader"));
        QVERIFY(loadJunkData());
        QCOMPARE(stateOf(junkClassifier()), version2State);
        QVERIFY(!QFile::exists(configFile(u"Bayes.crash"_s)));
        // No save has run in between: the load itself has put "Bayes" back from the backup.
        QCOMPARE(configFileBytes(u"Bayes"_s), good);
        QCOMPARE(configFileBytes(u"Bayes.backup"_s), good);
    }

    void ignoredHeadersAreReadWithoutBayes()
    {
        // A carriage return, an empty line and capitals in one file: the names must come out
        // trimmed and in lower case, with no empty entry. There is no "Bayes" here, and the load
        // still succeeds.
        QVERIFY(writeConfigFile(u"BayesIgnore"_s, "Received\r\n\nX-Spam-Status\n"));
        QVERIFY(loadJunkData());
        QCOMPARE(junkClassifier().ignoredHeaders(),
                 (QSet<QString>{u"received"_s, u"x-spam-status"_s}));
        Message message(QByteArray("Received: from relay.example by mx\n"
                                   "X-Spam-Status: No, score=-2\nSubject: lunch tomorrow\n\n"
                                   "See you there\n"));
        trainJunk(message, false);
        for (const auto &entry : junkClassifier().tokens()) {
            QVERIFY2(!entry.first.startsWith(u"received*"_s), qPrintable(entry.first));
            QVERIFY2(!entry.first.startsWith(u"x-spam-status*"_s), qPrintable(entry.first));
        }
        // Shows that training did happen; with no tokens learnt the loop above would pass without
        // checking a thing. Header words carry the header's name and a star in front, body words
        // stand alone.
        QVERIFY(junkClassifier().tokens().count(u"subject*lunch"_s));
        QVERIFY(junkClassifier().tokens().count(u"there"_s));
    }

    void failedSaveKeepsTheOldFile()
    {
        const QByteArray good = GoldenCase(topic, u"version2"_s).expected();
        QVERIFY(writeConfigFile(u"Bayes"_s, good));
        QVERIFY(loadJunkData());
        // Makes the loaded classifier dirty, without which the save would write nothing and could
        // not fail. It also raises the sixth counter from 6 to 7, which the last check looks for.
        junkClassifier().count(JunkClassifier::FoundByBasicTest);
        FailingFileOperations failing(FailingFileOperations::Rename, ENOSPC);
        failing.setPathFilter("Bayes");
        FileOperations::setCurrent(&failing);
        const bool saved = saveJunkData();
        // Must come before the checks: a failing QVERIFY returns from the function at once and
        // would leave the global pointer on the destroyed local object. That is why the result is
        // kept in a variable first.
        FileOperations::setCurrent(nullptr);
        QVERIFY(!saved);
        QCOMPARE(m_boxes.texts(), QStringList{u"Unable to write bayesian state data"_s});
        QCOMPARE(configFileBytes(u"Bayes"_s), good);
        QVERIFY(!QFile::exists(configFile(u"Bayes~"_s)));
        // Still dirty: the next periodic save writes it.
        QVERIFY(junkClassifier().isDirty());
        QVERIFY(saveJunkData());
        // The sixth counter starts at byte 24, after the version and five counters (4 + 5 * 4).
        QCOMPARE(configFileBytes(u"Bayes"_s).mid(24, 4), QByteArray("\0\0\0\7", 4));
    }

    void startupPrunesOldTokens()
    {
        // Version 1 tokens have day 0 and go first once the map is full.
        setConfigInt(Cfg::BayesMaxTokens, 2);
        QVERIFY(writeConfigFile(u"Bayes"_s, GoldenCase(topic, u"version1"_s).input()));
        QVERIFY(loadJunkData());
        // The file has two tokens and the limit is 2, so reaching the limit is enough to prune.
        // The message counts survive, and the classifier is dirty because it no longer matches the
        // file.
        QVERIFY(junkClassifier().tokens().empty());
        QVERIFY(junkClassifier().isDirty());
        QCOMPARE(junkClassifier().counter(JunkClassifier::GoodMessages), 7u);
    }

    void sendersAreSavedWithTheClassifier()
    {
        JunkAddress::create(u"ann@example.org"_s, false, true, false);
        QVERIFY(saveJunkData());
        QCOMPARE(configFileBytes(u"Senders"_s), QByteArray("ann@example.org\t0\t1\t0\nend\n"));
        // The classifier is clean, so "Bayes" isn't written, but the senders are: their saving
        // doesn't hang on the classifier's dirty flag.
        QVERIFY(!QFile::exists(configFile(u"Bayes"_s)));
        // Empties the list so that the approval below can only come from the file. The address is
        // asked for in capitals to show that case doesn't matter.
        clearJunkAddresses();
        QVERIFY(loadJunkData());
        QVERIFY(isApprovedSender(u"ANN@example.org"_s));
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestJunkDataFile)
#include "tst_JunkDataFile.moc"
