/*
 * Tests the storage of filters at the level of bytes: a test writes a Filters file by hand or lets
 * a constructed filter be saved, loads it, and compares the filter list with what was put in. The
 * state in play is the program-wide filter list, the highest id, the dirty flag and two files in
 * the configuration directory. All of it outlives a single test, so clearAll() resets it before
 * each one. Tests that save and load again must empty the list in between, or they would be
 * looking at the filters still in memory.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

// The "Filters" file: what a save writes, what a load reads back, the
// backup a good load leaves and a damaged file falls back to, the escaping
// of text taken from messages, and expiry.

namespace {

QString configPath(const QString &name)
{
    return configDirectory() + QLatin1Char('/') + name;
}

// The bytes go out unchanged because the file is not opened in text mode, and they are on disk on
// return because the QFile closes as it goes out of scope. A failed open marks the test as failed
// but returns only from this helper.
void writeRaw(const QString &name, const QByteArray &bytes)
{
    QFile file(configPath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that is missing or can't be opened reads as empty here, so this can't tell a missing file
// from an empty one.
QByteArray readRaw(const QString &name)
{
    QFile file(configPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the filter's own block. Each caller puts the first line with the highest id in front and
// the closing "end" line behind it. The blanks after "schedule" and "opengroups" belong to the
// format and are written even when there is no value.
const QByteArray exampleBlock = "filter 7\nname Lists\nexpiry Never\ninterval Days\nage 0\n"
                                "ordering 3\nflags 4\nschedule \nopengroups \n"
                                "criteria And List-ID >< example\naction MoveTo 12\nendfilter\n";

} // namespace

class tst_FiltersFile : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;

    // The dirty flag is cleared after the deletion, since removing filters can set it. The files
    // go last, so nothing the calls above may have written stays behind. A backup left by another
    // test would be picked up by the tests with damaged or missing files and change their result.
    void clearAll()
    {
        deleteAllFilters();
        setHighestFilterId(0);
        setFiltersDirty(false);
        QFile::remove(configPath(QStringLiteral("Filters")));
        QFile::remove(configPath(QStringLiteral("Filters.backup")));
    }

private slots:
    // One store serves the whole class, as these tests deal with filters and not with messages.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        setFilterServices(FilterServices());
    }

    void init()
    {
        clearAll();
        m_boxes.clear();
    }

    void readsTheDocumentedBlockAndWritesItBack()
    {
        writeRaw(QStringLiteral("Filters"), "7\n" + exampleBlock + "end\n");
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().size(), 1);
        const Filter *f = filterList().at(0);
        QCOMPARE(f->id(), 7);
        QCOMPARE(f->name(), QStringLiteral("Lists"));
        // Keywords become numbers on loading: Never is kind 1, Days is unit 1, And is conjunction
        // 1, >< is operator 1 and MoveTo is action 4.
        QCOMPARE(f->settings().expiryKind(), 1);
        QCOMPARE(f->settings().intervalUnit(), 1);
        QCOMPARE(f->ordering(), 3);
        QCOMPARE(f->flags(), 4u);
        QCOMPARE(f->criteria(), (QList<FilterClause>{FilterClause{
                                        1, QStringLiteral("List-ID"), 1, QStringLiteral("example")}}));
        QCOMPARE(f->actions(), (QList<FilterAction>{FilterAction{4, {QStringLiteral("12")}}}));
        // A good load leaves its backup.
        QCOMPARE(readRaw(QStringLiteral("Filters.backup")), "7\n" + exampleBlock + "end\n");

        // Without the flag saveFilters() would leave the file as it is, and the check below would
        // read the hand-written bytes.
        setFiltersDirty(true);
        QVERIFY(saveFilters());
        const QByteArray written = readRaw(QStringLiteral("Filters"));
        QVERIFY(written.startsWith("7 escaped\nfilter 7\nname Lists\n"));
        QVERIFY(written.contains("\nschedule \nopengroups \ncriteria And List-ID >< example\n"
                                 "action MoveTo 12\nendfilter\nend\n"));
        deleteAllFilters();
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().at(0)->criteria().at(0).value, QStringLiteral("example"));
    }

    void saveAndLoadRoundTrip()
    {
        // After the name come expiry kind, unit and age, then the time of last use, the time of
        // creation and the ordering. The values include backslashes and a tab, characters the
        // escaping must bring back unchanged.
        new Filter(0, QStringLiteral("Round trip"), 1, 2, 3, 1700000000, 1690000000, 4,
                   {FilterClause{1, QStringLiteral("Subject"), 9, QStringLiteral("\\d+ [a-z]")},
                    FilterClause{2, QStringLiteral("From"), 1, QStringLiteral("ann")}},
                   {FilterAction{16, {QStringLiteral("16711680")}},
                    FilterAction{18, {QStringLiteral("X-Tag: one\ttwo")}}},
                   {3, 4}, 0x105, QStringLiteral("T>0800T<1700"));
        // Nothing here calls saveFilters(): constructing the filter has to write the file by
        // itself and leave nothing unsaved.
        QVERIFY(!filtersDirty());
        const QByteArray saved = readRaw(QStringLiteral("Filters"));
        deleteAllFilters();
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().size(), 1);
        const Filter *f = filterList().at(0);
        QCOMPARE(f->name(), QStringLiteral("Round trip"));
        QCOMPARE(f->criteria().at(0).value, QStringLiteral("\\d+ [a-z]"));
        QCOMPARE(f->criteria().at(1).conjunction, 2);
        QCOMPARE(f->actions().at(1).arguments, QStringList{QStringLiteral("X-Tag: one\ttwo")});
        QCOMPARE(f->openGroupIds(), (QList<int>{3, 4}));
        QCOMPARE(f->flags(), 0x105u);
        QCOMPARE(f->schedule(), QStringLiteral("T>0800T<1700"));
        QCOMPARE(f->lastUsed(), 1700000000);
        QCOMPARE(f->created(), 1690000000);
        QVERIFY(!saved.isEmpty());
    }

    void textFromMessagesCannotForgeLines()
    {
        // A list address or name taken from a header with a line break in
        // it must not start a line of its own in the file.
        new Filter(0, QStringLiteral("Evil\nendfilter\nfilter 99"), 0, 0, 0, 0, 0, 0,
                   {FilterClause{1, QStringLiteral("Mailing-List"), 1,
                                 QStringLiteral("list@example.org\naction Delete x")}},
                   {FilterAction{4, {QStringLiteral("1")}}}, {}, 0x4, QString());
        // The raw bytes are checked first and the loaded values after. Simply dropping the line
        // breaks would pass the two checks on the bytes but fail the comparison of name and
        // clause.
        const QByteArray saved = readRaw(QStringLiteral("Filters"));
        QVERIFY(!saved.contains("\nfilter 99"));
        QVERIFY(!saved.contains("\naction Delete"));
        deleteAllFilters();
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().size(), 1);
        QCOMPARE(filterList().at(0)->name(), QStringLiteral("Evil\nendfilter\nfilter 99"));
        QCOMPARE(filterList().at(0)->criteria().at(0).value,
                 QStringLiteral("list@example.org\naction Delete x"));
        // Still just the MoveTo: the text after the line break in the clause did not turn into a
        // second action.
        QCOMPARE(filterList().at(0)->actions().size(), 1);
    }

    void oldFilesWithBackslashesStillRead()
    {
        // Written before the escaping: no mark on line 1, values raw.
        writeRaw(QStringLiteral("Filters"),
                 "3\nfilter 3\nname a\\b\ncriteria And Subject ~= \\d+\\s\nendfilter\nend\n");
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().at(0)->name(), QStringLiteral("a\\b"));
        QCOMPARE(filterList().at(0)->criteria().at(0).value, QStringLiteral("\\d+\\s"));
    }

    void damagedFileFallsBackToBackup()
    {
        writeRaw(QStringLiteral("Filters.backup"), "7\n" + exampleBlock + "end\n");
        // The block itself is complete; what makes the file count as damaged is the absent "end"
        // line. The name "Damaged" must then not show up, because the backup replaces the contents
        // and is not merged with them.
        writeRaw(QStringLiteral("Filters"), "9\nfilter 9\nname Damaged\nendfilter\n");
        QVERIFY(loadFilters(false));
        QCOMPARE(filterNames(), QStringList{QStringLiteral("Lists")});
    }

    void damagedFileWithoutBackupKeepsWhatItHolds()
    {
        // With no backup to turn to, the load keeps all it could read, even the last filter, which
        // has neither an "endfilter" nor a final newline.
        writeRaw(QStringLiteral("Filters"), "9\nfilter 9\nname Damaged\nendfilter\nfilter 10\nname Open");
        QVERIFY(loadFilters(false));
        QCOMPARE(filterNames(), (QStringList{QStringLiteral("Damaged"), QStringLiteral("Open")}));
    }

    void emptyFileReadsBackup()
    {
        writeRaw(QStringLiteral("Filters.backup"), "7\n" + exampleBlock + "end\n");
        // An empty file has no "end" line either and is treated like a damaged one, not as an
        // empty list of filters.
        writeRaw(QStringLiteral("Filters"), "");
        QVERIFY(loadFilters(false));
        QCOMPARE(filterNames(), QStringList{QStringLiteral("Lists")});
    }

    void bothMissingStartsEmpty()
    {
        QVERIFY(loadFilters(false));
        QVERIFY(filterList().isEmpty());
    }

    // Each row is placed inside one filter block, and only the number of clauses and actions that
    // survive is compared.
    void lineRules_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("clauses");
        QTest::addColumn<int>("actions");
        QTest::newRow("empty clause value dropped")
                << QByteArray("criteria And Subject >< \n") << 0 << 0;
        // Keywords are matched with their case. An unknown one does not cost the clause, which is
        // kept with conjunction 0.
        QTest::newRow("lower-case conjunction reads as 0")
                << QByteArray("criteria and Subject >< x\n") << 1 << 0;
        QTest::newRow("unknown action keyword kept as 0")
                << QByteArray("action Frobnicate a\n") << 0 << 1;
        // The keyword must be followed by a blank. "MarkRead" directly before the newline is
        // dropped, while "MarkRead " in the next test gives an action.
        QTest::newRow("action without blank ignored") << QByteArray("action MarkRead\n") << 0 << 0;
    }

    void lineRules()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, clauses);
        QFETCH(int, actions);
        writeRaw(QStringLiteral("Filters"), "1\nfilter 1\nname x\n" + block + "endfilter\nend\n");
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().at(0)->criteria().size(), clauses);
        QCOMPARE(filterList().at(0)->actions().size(), actions);
    }

    void actionWithoutArgumentsReadsOneEmpty()
    {
        writeRaw(QStringLiteral("Filters"),
                 "1\nfilter 1\nname x\naction MarkRead \naction Colour 16711680\nendfilter\nend\n");
        QVERIFY(loadFilters(false));
        // The nothing after the blank counts as one empty argument, so the list has one entry and
        // is not empty.
        QCOMPARE(filterList().at(0)->actions().at(0).arguments, QStringList{QString()});
        QCOMPARE(filterList().at(0)->actions().at(1).kind, 16);
    }

    void clashingOrderingsAndMissingIds()
    {
        writeRaw(QStringLiteral("Filters"),
                 "5\nfilter 1\nordering 3\nendfilter\nfilter 2\nordering 3\nendfilter\n"
                 "name no id\nendfilter\nend\n");
        const QByteArray before = readRaw(QStringLiteral("Filters"));
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().size(), 3);
        QCOMPARE(filterList().at(0)->ordering(), 3);
        // The second filter also asks for ordering 3, which is taken, and moves on to 4. The first
        // one keeps its place.
        QCOMPARE(filterList().at(1)->ordering(), 4);
        QCOMPARE(findFilter(QStringLiteral("no id"))->id(), 6);
        // Nothing was written back during the load.
        QCOMPARE(readRaw(QStringLiteral("Filters")), before);
    }

    // clearAll() has removed the file, so its absence afterwards shows that a save with nothing
    // changed does not even create one.
    void saveWithoutChangeLeavesFileAlone()
    {
        setFiltersDirty(false);
        QVERIFY(saveFilters());
        QVERIFY(!QFile::exists(configPath(QStringLiteral("Filters"))));
    }

    void expiry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("age");
        QTest::addColumn<QDateTime>("base");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("expired");
        const QDateTime june(QDate(2024, 6, 20), QTime(12, 0));
        // Kind 2 with unit 2 and age 2 means two weeks without use, so the limit is 14 days: 15
        // days back is past it and 13 is not.
        QTest::newRow("unused two weeks, 15 days back")
                << 2 << 2 << 2 << june.addDays(-15) << june << true;
        QTest::newRow("unused two weeks, 13 days back")
                << 2 << 2 << 2 << june.addDays(-13) << june << false;
        // A month after 31 January has no matching day, so the limit falls on the last day of
        // February at the same time of day. The two rows lie one minute on either side of 10:30;
        // in the leap year 2024 that day is the 29th.
        const QDateTime jan31(QDate(2023, 1, 31), QTime(10, 30));
        QTest::newRow("month from 31 January, just before 28 February 10:30")
                << 3 << 3 << 1 << jan31 << QDateTime(QDate(2023, 2, 28), QTime(10, 29)) << false;
        QTest::newRow("month from 31 January, after 28 February 10:30")
                << 3 << 3 << 1 << jan31 << QDateTime(QDate(2023, 2, 28), QTime(10, 31)) << true;
        QTest::newRow("leap year: 29 February")
                << 3 << 3 << 1 << QDateTime(QDate(2024, 1, 31), QTime(10, 30))
                << QDateTime(QDate(2024, 2, 29), QTime(10, 29)) << false;
        // Three days from 30 December 09:00 end on 2 January 09:00, one minute before the time
        // tested.
        QTest::newRow("days across the year end")
                << 3 << 1 << 3 << QDateTime(QDate(2023, 12, 30), QTime(9, 0))
                << QDateTime(QDate(2024, 1, 2), QTime(9, 1)) << true;
        QTest::newRow("never") << 1 << 1 << 1 << june.addYears(-5) << june << false;
        // Kind 0 is what an unknown expiry keyword turns into. Such a filter stays even when its
        // age of one day is long past.
        QTest::newRow("lower-case keyword is kind 0") << 0 << 1 << 1 << june.addYears(-5) << june
                                                      << false;
    }

    void expiry()
    {
        QFETCH(int, kind);
        QFETCH(int, unit);
        QFETCH(int, age);
        QFETCH(QDateTime, base);
        QFETCH(QDateTime, now);
        QFETCH(bool, expired);
        const qint64 seconds = base.toSecsSinceEpoch();
        // The same time is passed as last use and as creation, so a row need not care which of the
        // two its kind counts from.
        new Filter(1, QStringLiteral("x"), kind, unit, age, seconds, seconds, 0, {}, {}, {}, 0,
                   QString());
        // Cleared after the construction, so that the flag read at the end reports only what
        // expireFiltersAt() did.
        setFiltersDirty(false);
        QVERIFY(expireFiltersAt(now));
        // There is just one filter, so an empty list means it expired. The flag must follow suit:
        // a run that removes nothing must not ask for a save.
        QCOMPARE(filterList().isEmpty(), expired);
        QCOMPARE(filtersDirty(), expired);
    }
};

QUILLOMAR_TEST_MAIN(tst_FiltersFile)
#include "tst_FiltersFile.moc"
