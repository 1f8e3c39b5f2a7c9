#include "events/CalendarStore.h"
#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "events/CalendarTime.h"
#include "events/EventCategory.h"
#include "app/TextUtils.h"
#include "store/Group.h"
#include "support/CalendarFixture.h"
#include "support/ConfigFiles.h"
#include "support/FailingFileOperations.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TimeZoneOverride.h"

#include <QTest>

#include <QScopeGuard>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folder the golden "Events" links to, under the id the file names.
Group *makeLinkedFolder(int id)
{
    return new Group(u"Linked"_s, Group::FolderType, id, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, nullptr,
                     0, QString(), QString(), QString(), QString(), QString(), 0, QString());
}

// Each entry as "id|start|end|subject", in list order.
QStringList entrySummary()
{
    QStringList rows;
    for (const CalendarEntry *e : calendarEntries()) {
        const auto wall = [](const QDateTime &t) {
            return t.isValid() ? t.toString(u"yyyyMMdd hhmm"_s) : u"-"_s;
        };
        rows.append(QString::number(e->id()) + u'|' + wall(e->start()) + u'|' + wall(e->end())
                    + u'|' + e->subject());
    }
    return rows;
}

// A complete "Events" of one entry.
QByteArray goodEvents()
{
    return "2\nevent 2\nstart 20240101 1000\nsubject good\nendevent\nend\n"_ba;
}

// The inode a path names, to tell a file kept from one made anew.
std::optional<ino_t> inodeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_ino;
}

// Each category as "id|label|#rrggbb".
QStringList categorySummary()
{
    QStringList rows;
    for (const EventCategory *c : eventCategoryList())
        rows.append(QString::number(c->id()) + u'|' + c->label() + u'|' + c->colour().name());
    return rows;
}


// Every field of each entry and what is worked out from them, one line an
// entry in list order, to tell entries loaded from ones built by hand.
QStringList entryDump()
{
    const auto wall = [](const QDateTime &t) {
        return t.isValid() ? QString::number(t.toMSecsSinceEpoch()) + u'/'
                        + QString::number(int(t.timeSpec()))
                           : u"-"_s;
    };
    const auto number = [](qint64 n) { return QString::number(n); };
    QStringList rows;
    for (const CalendarEntry *e : calendarEntries()) {
        const std::optional<QDate> last = e->lastOccurrenceDate();
        const QDate base = e->recurrenceBase();
        rows.append(QStringList{number(e->id()), number(e->flags()), number(e->completed()),
                                number(e->priority()), number(e->category()), wall(e->start()),
                                wall(e->end()), wall(e->alarm()), e->subject(), e->notes(),
                                e->location(), e->recurrence(), e->recurrenceDuration(),
                                e->reminder(), number(e->groupId()), number(e->articleNumber()),
                                number(e->hasMessageLink()), number(e->isRegistered()),
                                number(e->recurs()),
                                last ? last->toString(Qt::ISODate) : u"open"_s,
                                base.toString(Qt::ISODate), number(e->coveredSpan()),
                                number(e->occursOn(base.addDays(14))),
                                number(e->occurrenceCovering(base.addDays(40), nullptr))}
                            .join(u'|'));
    }
    return rows;
}

// The entries of the golden "Events", made one setter at a time.
void buildGoldenEntries(Group *folder)
{
    setLastEntryId(12);
    auto *first = new CalendarEntry(3, CalendarEntry::AllDayFlag);
    first->setCategory(2);
    first->setStart(wallAt("20240331 0230"));
    first->setEnd(wallAt("20240401 0000"));
    first->setAlarm(wallAt("20240330 0230"), QString());
    first->setSubject(u"Tab\there\nnewline\rCR back\\slash Z\u00fcrich"_s);
    first->setLocation(u"Room 1, Hall \u00df"_s);
    first->setRecurrence(u"W2D1010000"_s);
    first->setReminder(u"1 day"_s);
    first->setRecurrenceDuration(u"A10"_s);
    first->setNotes(u"line one\nline two\\n not a break"_s);
    first->setMessageLink(folder, -5);
    auto *task = new CalendarEntry(12, CalendarEntry::TaskFlag | CalendarEntry::NextOccurrenceFlag);
    task->setCompleted(50);
    task->setPriority(3);
    task->setStart(wallAt("20241027 0900"));
    task->setEnd(wallAt("20241103 0930"));
    task->setRecurrence(u"D1"_s);
    task->setReminder(u"15 minutes"_s);
    task->setRecurrenceDuration(u"B20250101"_s);
    auto *leap = new CalendarEntry(4, 0);
    leap->setCategory(4);
    leap->setStart(wallAt("20240229 2200"));
    leap->setEnd(wallAt("20240229 2200"));
    leap->setSubject(u"Leap"_s);
    leap->setRecurrence(u"O4/8/1"_s);
    leap->setRecurrenceDuration(u"N"_s);
}

// Five thousand entries with every field set on some of them: more
// different locations than the reader shares, texts ASCII or not, with
// escapes or not, rules that recur, never occur or end.
void buildManyEntries(Group *folder)
{
    const QStringList rules{u"D1"_s, u"W1D1000001"_s, u"M2"_s, u"O1/3/1"_s, u"D0"_s,
                            u"W1D0000000"_s};
    const QStringList durations{u"N"_s, u"A5"_s, u"B20300101"_s, u"A99999999999"_s};
    for (int i = 0; i < 5000; ++i) {
        auto *e = new CalendarEntry(0, quint32(i % 8));
        const QDateTime start = wallClock(QDate(1999, 12, 31).addDays(i * 3), QTime(i % 24, i % 60));
        e->setStart(start);
        e->setEnd(start.addSecs(i % 7 == 0 ? 0 : 60 * (i % 5000)));
        if (i % 4 == 0)
            e->setAlarm(start, u"1 day"_s);
        e->setSubject(i % 5 == 0 ? u"Z\u00fcrich \\ %1\tend"_s.arg(i) : u"Meeting %1"_s.arg(i));
        e->setLocation(i % 11 == 0 ? u"Hall\t\u00df %1"_s.arg(i) : u"Room %1"_s.arg(i));
        if (i % 7 == 0)
            e->setNotes(u"first\nsecond \u00e9 \U0001F600"_s);
        if (i % 3 == 0) {
            e->setRecurrence(rules.at(i % rules.size()));
            e->setRecurrenceDuration(durations.at(i % durations.size()));
        }
        if (i % 6 == 0)
            e->setReminder(u"%1 days"_s.arg(i % 3 + 1));
        e->setCompleted(i % 101);
        e->setPriority(i % 4);
        e->setCategory(i % 5);
        if (i % 9 == 0)
            e->setMessageLink(folder, i - 2000);
    }
}
} // namespace

// The three calendar files: their exact bytes, what damaged and odd files
// load as, when they are written, and saves that fail.
class TestCalendarFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startEmptyStore(); }

    void init() { resetCalendar(); }

    void cleanupTestCase() { resetCalendar(); }

    // Files written by hand from the layouts load and save back byte for
    // byte, in any time zone (the golden "Events" holds a time in the hour
    // the spring change skips in Berlin); a good read leaves a backup.
    void goldenFilesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York"})
            QTest::addRow("events %s", zone) << u"events"_s << u"Events"_s << QByteArray(zone);
        // Numbers at their limits, years of fewer than four digits and
        // around century leap rules, texts of one- to four-byte characters
        // with escapes around them.
        QTest::newRow("events at the limits")
                << u"events-extremes"_s << u"Events"_s << "Europe/Berlin"_ba;
        QTest::newRow("no events") << u"events-empty"_s << u"Events"_s << "UTC"_ba;
        QTest::newRow("categories") << u"categories"_s << u"EventCategories"_s << "UTC"_ba;
        QTest::newRow("locations") << u"locations"_s << u"EventLocations"_s << "UTC"_ba;
    }

    void goldenFilesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QByteArray, zone);
        TimeZoneOverride inZone(zone);
        const GoldenCase golden(u"events/data/files"_s, name);
        const QByteArray input = golden.input().isEmpty() ? golden.expected() : golden.input();
        QVERIFY(writeConfigFile(file, input));
        std::unique_ptr<Group> folder(makeLinkedFolder(77));
        MessageBoxRecorder boxes;
        QVERIFY(loadCalendar());
        QVERIFY(boxes.noneAsked());
        if (file != u"EventLocations")
            QCOMPARE(configFileBytes(file + u".backup"_s), input);
        setEntriesChanged(true);
        setCategoriesChanged(true);
        setLocationsChanged(true);
        QVERIFY(saveCalendar(false));
        QUILLOMAR_COMPARE_GOLDEN(golden, configFileBytes(file));
        QVERIFY(!entriesChanged() && !categoriesChanged() && !locationsChanged());
    }

    // The values of the golden files arrive in the right fields.
    void goldenFieldsReachTheRecords()
    {
        TimeZoneOverride inZone("Europe/Berlin");
        std::unique_ptr<Group> folder(makeLinkedFolder(77));
        QVERIFY(writeConfigFile(u"Events"_s,
                                GoldenCase(u"events/data/files"_s, u"events"_s).expected()));
        QVERIFY(writeConfigFile(u"EventCategories"_s,
                                GoldenCase(u"events/data/files"_s, u"categories"_s).input()));
        QVERIFY(loadCalendar());
        QCOMPARE(lastEntryId(), 12u);
        QCOMPARE(calendarEntries().size(), 3);
        const CalendarEntry *first = calendarEntries().at(0);
        QCOMPARE(first->subject(), u"Tab\there\nnewline\rCR back\\slash Zürich"_s);
        QCOMPARE(first->notes(), u"line one\nline two\\n not a break"_s);
        QCOMPARE(first->start().date(), QDate(2024, 3, 31));
        QCOMPARE(first->start().time(), QTime(2, 30)); // in the skipped hour, kept as typed
        QCOMPARE(first->alarm(), wallAt("20240330 0230"));
        QCOMPARE(first->category(), 2);
        QCOMPARE(first->group(), folder.get());
        QCOMPARE(first->articleNumber(), -5);
        QCOMPARE(first->recurrenceDuration(), u"A10"_s);
        const CalendarEntry *task = calendarEntries().at(1);
        QCOMPARE(task->id(), 12u);
        QVERIFY(task->isTask() && task->hasFlag(CalendarEntry::NextOccurrenceFlag));
        QCOMPARE(task->completed(), 50);
        QCOMPARE(task->priority(), 3);

        QCOMPARE(categorySummary(),
                 (QStringList{u"1|Birthday|#ffffff"_s, u"2|Personal|#000000"_s, u"3|Work|#ffffff"_s,
                              u"4|Meeting|#ffffff"_s, u"9|Red\there|#ff0000"_s}));
        QCOMPARE(categoryById(9)->colour().alpha(), 255);
        QCOMPARE(lastCategoryId(), 9u);
    }

    // A record becomes its entry in one step: what loading makes equals the
    // same entries made one setter at a time, and saves back to the bytes.
    void loadedEntriesEqualBuiltOnes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("golden file, every keyword") << u"golden"_s;
        QTest::newRow("5,000 entries, more locations than the reader shares") << u"many"_s;
    }

    void loadedEntriesEqualBuiltOnes()
    {
        QFETCH(QString, fixture);
        std::unique_ptr<Group> folder(makeLinkedFolder(77));
        QVERIFY(writeConfigFile(u"EventCategories"_s,
                                GoldenCase(u"events/data/files"_s, u"categories"_s).input()));
        QVERIFY(loadEventCategories(false));
        if (fixture == u"golden")
            buildGoldenEntries(folder.get());
        else
            buildManyEntries(folder.get());
        const QStringList built = entryDump();
        const quint32 builtLastId = lastEntryId();
        const QByteArray bytes = eventsFileText();
        if (fixture == u"golden")
            QCOMPARE(bytes, GoldenCase(u"events/data/files"_s, u"events"_s).expected());

        clearCalendarEntries();
        setLastEntryId(0);
        setEntriesChanged(false);
        QVERIFY(writeConfigFile(u"Events"_s, bytes));
        MessageBoxRecorder boxes;
        QVERIFY(loadEvents(false));
        QVERIFY(boxes.noneAsked());
        QCOMPARE(lastEntryId(), builtLastId);
        QVERIFY(entriesChanged());
        const QStringList loaded = entryDump();
        QCOMPARE(loaded.size(), built.size());
        for (qsizetype i = 0; i < built.size(); ++i)
            QCOMPARE(loaded.at(i), built.at(i));
        QCOMPARE(eventsFileText(), bytes);
    }

    void damagedEvents_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QByteArray>("backup"); // empty: there is none
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<quint32>("lastId");
        QTest::addColumn<bool>("damagedKept");

        const QByteArray backup = "3\nevent 2\nstart 20240101 1000\nsubject from backup\n"
                                  "endevent\nend\n"_ba;
        const QStringList fromBackup{u"2|20240101 1000|20240101 1000|from backup"_s};
        QTest::newRow("no end line, cut inside a record")
                << "5\nevent 1\nstart 20240102 1000\nsubject main\n"_ba << backup << fromBackup
                << 3u << true;
        QTest::newRow("last line endevent, with backup")
                << "5\nevent 1\nstart 20240102 1000\nsubject main\nendevent\n"_ba << backup
                << fromBackup << 3u << true;
        QTest::newRow("last line endevent, no backup")
                << "5\nevent 1\nstart 20240102 1000\nsubject main\nendevent\n"_ba << QByteArray()
                << QStringList{u"1|20240102 1000|20240102 1000|main"_s} << 5u << true;
        QTest::newRow("seven-digit date")
                << "1\nevent 1\nstart 2024031 0930\nsubject s\nendevent\nend\n"_ba << QByteArray()
                << QStringList{u"1|-|-|s"_s} << 1u << false;
        QTest::newRow("no event line takes the next id")
                << "7\nstart 20240301 0900\nsubject s\nendevent\nend\n"_ba << QByteArray()
                << QStringList{u"8|20240301 0900|20240301 0900|s"_s} << 8u << false;
        QTest::newRow("end before start")
                << "1\nevent 1\nstart 20240310 1000\nend 20240309 1100\nendevent\nend\n"_ba
                << QByteArray() << QStringList{u"1|20240310 1000|20240310 1000|"_s} << 1u << false;
        QTest::newRow("unknown keywords and wrong case")
                << "1\nevent 1\nstart 20240310 1000\ncolour red\nSubject caps\n subject blank\n"
                   "subject\nendevents\nendevent\nend\n"_ba
                << QByteArray() << QStringList{u"1|20240310 1000|20240310 1000|"_s} << 1u << false;
        QTest::newRow("impossible date")
                << "1\nevent 1\nstart 20240230 1000\nsubject s\nendevent\nend\n"_ba << QByteArray()
                << QStringList{u"1|-|-|s"_s} << 1u << false;
        QTest::newRow("CRLF line ends")
                << "2\r\nevent 2\r\nstart 20240310 1000\r\nsubject s\r\nendevent\r\nend\r\n"_ba
                << QByteArray() << QStringList{u"2|20240310 1000|20240310 1000|s"_s} << 2u << false;
        QTest::newRow("record open at end is dropped")
                << "4\nevent 1\nsubject gone\nend\n"_ba << QByteArray() << QStringList() << 4u
                << false;
        QTest::newRow("later line replaces earlier")
                << "1\nevent 1\nsubject a\nsubject b\nendevent\nend\n"_ba << QByteArray()
                << QStringList{u"1|-|-|b"_s} << 1u << false;
        QTest::newRow("id over 32 bits takes the next id; leading zeros and a tail read")
                << "5\nevent 4294967296\nsubject big\nendevent\nevent 0000000000007x\n"
                   "subject zeros\nendevent\nend\n"_ba
                << QByteArray() << QStringList{u"6|-|-|big"_s, u"7|-|-|zeros"_s} << 6u << false;
        QTest::newRow("date after extra blanks and words")
                << "1\nevent 1\nstart  on 20240310 1000 or 20240311 1100\nendevent\nend\n"_ba
                << QByteArray() << QStringList{u"1|20240310 1000|20240310 1000|"_s} << 1u
                << false;
        QTest::newRow("empty file") << QByteArray() << QByteArray() << QStringList() << 0u << true;
    }

    void damagedEvents()
    {
        QFETCH(QByteArray, events);
        QFETCH(QByteArray, backup);
        QFETCH(QStringList, entries);
        QFETCH(quint32, lastId);
        QFETCH(bool, damagedKept);
        QVERIFY(writeConfigFile(u"Events"_s, events));
        if (!backup.isEmpty())
            QVERIFY(writeConfigFile(u"Events.backup"_s, backup));
        MessageBoxRecorder boxes;
        QVERIFY(loadEvents(false));
        QCOMPARE(entrySummary(), entries);
        QCOMPARE(lastEntryId(), lastId);
        QCOMPARE(QFile::exists(configFile(u"Events.damaged"_s)), damagedKept);
        if (damagedKept) {
            // Told once, and the damaged bytes are kept for the user.
            QCOMPARE(boxes.requests().size(), 1);
            QVERIFY(boxes.texts().constFirst().contains(u"Events.damaged"_s));
            QCOMPARE(configFileBytes(u"Events.damaged"_s), events);
        } else {
            QVERIFY(boxes.noneAsked());
            QCOMPARE(configFileBytes(u"Events.backup"_s), events);
        }
    }

    void oddCategories_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("damagedKept");

        const QStringList defaults{u"1|Birthday|#ffffff"_s, u"2|Personal|#ffffff"_s,
                                   u"3|Work|#ffffff"_s, u"4|Meeting|#ffffff"_s};
        QTest::newRow("L without I is skipped")
                << "3\nLNo id\tC255\nend\n"_ba << QByteArray() << defaults << false;
        QTest::newRow("I5 alone: empty label, black")
                << "5\nI5\nend\n"_ba << QByteArray() << QStringList{u"5||#000000"_s} + defaults
                << false;
        QTest::newRow("unknown tags and empty parts")
                << "6\nI6\t\tX9\tLSix\t\tC16711680\nend\n"_ba << QByteArray()
                << QStringList{u"6|Six|#ff0000"_s} + defaults << false;
        QTest::newRow("CRLF line ends") << "2\r\nI2\tLHome\tC65280\r\nend\r\n"_ba << QByteArray()
                                        << QStringList{u"2|Home|#00ff00"_s, u"1|Birthday|#ffffff"_s,
                                                       u"3|Work|#ffffff"_s, u"4|Meeting|#ffffff"_s}
                                        << false;
        QTest::newRow("no end line, backup read")
                << "7\nI7\tLCut\n"_ba
                << "8\nI8\tLSaved\tC0\nend\n"_ba << QStringList{u"8|Saved|#000000"_s} + defaults
                << true;
    }

    void oddCategories()
    {
        QFETCH(QByteArray, categories);
        QFETCH(QByteArray, backup);
        QFETCH(QStringList, expected);
        QFETCH(bool, damagedKept);
        QVERIFY(writeConfigFile(u"EventCategories"_s, categories));
        if (!backup.isEmpty())
            QVERIFY(writeConfigFile(u"EventCategories.backup"_s, backup));
        MessageBoxRecorder boxes;
        QVERIFY(loadEventCategories(false));
        QStringList got = categorySummary();
        QCOMPARE(got, expected);
        QCOMPARE(QFile::exists(configFile(u"EventCategories.damaged"_s)), damagedKept);
        QCOMPARE(boxes.requests().size(), damagedKept ? 1 : 0);
        QVERIFY(!categoriesChanged());
    }

    // A new configuration directory: nothing to read, nothing to say.
    void noFilesAtAll()
    {
        MessageBoxRecorder boxes;
        QVERIFY(loadCalendar());
        QVERIFY(boxes.noneAsked());
        QVERIFY(calendarEntries().isEmpty());
        QVERIFY(recentLocations().isEmpty());
        QCOMPARE(categorySummary(),
                 (QStringList{u"1|Birthday|#ffffff"_s, u"2|Personal|#ffffff"_s, u"3|Work|#ffffff"_s,
                              u"4|Meeting|#ffffff"_s}));
        for (const QString &name : calendarFileNames())
            QVERIFY2(!QFile::exists(configFile(name)), qPrintable(name));
    }

    // A file is written when its list changed, once, and not again until
    // the next change.
    void savesOnlyWhatChanged()
    {
        QVERIFY(loadCalendar());
        QVERIFY(saveCalendar(false));
        QVERIFY(!QFile::exists(configFile(u"EventCategories"_s)));
        QVERIFY(!QFile::exists(configFile(u"Events"_s)));

        categoryById(3)->setLabel(u"Office"_s);
        QVERIFY(saveCalendar(false));
        QVERIFY(configFileBytes(u"EventCategories"_s).contains("LOffice"));
        QVERIFY(writeConfigFile(u"EventCategories"_s, "sentinel"));
        QVERIFY(saveCalendar(false));
        QCOMPARE(configFileBytes(u"EventCategories"_s), "sentinel"_ba);
        QVERIFY(!QFile::exists(configFile(u"Events"_s)));
        QVERIFY(!QFile::exists(configFile(u"EventLocations"_s)));
    }

    // The link names the folder by id: it is written while the folder
    // exists, dropped once it is gone, and read only for a folder there is.
    void messageLinkFollowsTheFolder()
    {
        Group *group = makeLinkedFolder(78);
        auto *entry = new CalendarEntry(0, 0);
        entry->setStart(wallAt("20240105 1200"));
        entry->setEnd(wallAt("20240105 1300"));
        entry->setMessageLink(group, 9);
        QVERIFY(saveEvents());
        QVERIFY(configFileBytes(u"Events"_s).contains("group 78\nartno 9\nendevent\n"));
        QVERIFY(loadEvents(false));
        QCOMPARE(calendarEntries().constFirst()->group(), group);
        QCOMPARE(calendarEntries().constFirst()->articleNumber(), 9);

        delete group;
        QVERIFY(!calendarEntries().constFirst()->hasMessageLink());
        QCOMPARE(calendarEntries().constFirst()->group(), nullptr);
        setEntriesChanged(true);
        QVERIFY(saveEvents());
        QVERIFY(!configFileBytes(u"Events"_s).contains("group "));
        QVERIFY(!configFileBytes(u"Events"_s).contains("artno "));

        // A folder made later under the same id does not pick up a link
        // read while none existed.
        QVERIFY(writeConfigFile(u"Events"_s, "1\nevent 1\ngroup 78\nartno 9\nendevent\nend\n"));
        QVERIFY(loadEvents(false));
        std::unique_ptr<Group> later(makeLinkedFolder(78));
        QCOMPARE(calendarEntries().constFirst()->group(), nullptr);
    }

    // A location with line breaks enters the list as one line, so the file
    // of one text a line gives it back whole.
    void locationLineBreaksBecomeBlanks()
    {
        addRecentLocation(u"Hall 2\r\nFloor 3\nRoom\r4"_s);
        QVERIFY(saveEventLocations());
        QCOMPARE(configFileBytes(u"EventLocations"_s), "Hall 2 Floor 3 Room 4"_ba);
        QVERIFY(loadEventLocations());
        QCOMPARE(recentLocations(), QStringList{u"Hall 2 Floor 3 Room 4"_s});
    }

    // Every text of an entry is written as the UTF-8 of its escaped form,
    // whatever UTF-16 it holds: the same bytes Qt's own encoder gives.
    void textsAreEscapedUtf8_data()
    {
        QTest::addColumn<QString>("text");
        const char16_t high = 0xd83d, low = 0xde00;
        QTest::newRow("ASCII with every escape") << u"a\\b\tc\nd\re\\"_s;
        QTest::newRow("two and three bytes") << u"\u00e9\u07ff\u0800\u20ac\uffff"_s;
        QTest::newRow("pair between escapes")
                << QString(u"\t"_s + QChar(high) + QChar(low) + u"\n"_s);
        QTest::newRow("unpaired high at the end") << QString(u"x"_s + QChar(high));
        QTest::newRow("unpaired high before an escape") << QString(QChar(high) + u"\\x"_s);
        QTest::newRow("unpaired low") << QString(u"x"_s + QChar(low) + u"y"_s);
        QTest::newRow("pair reversed") << QString(QString(QChar(low)) + QChar(high));
        QTest::newRow("long text") << QString(u"\u00fc\t"_s).repeated(5000);
    }

    void textsAreEscapedUtf8()
    {
        QFETCH(QString, text);
        auto *entry = new CalendarEntry(0, 0);
        entry->setSubject(text);
        entry->setLocation(text);
        entry->setNotes(text);
        const QByteArray bytes = escapeField(text).toUtf8();
        const QByteArray file = eventsFileText();
        for (const char *keyword : {"subject ", "location ", "text "}) {
            const QByteArray line = QByteArray("\n") + keyword + bytes + '\n';
            QVERIFY2(file.contains(line), keyword);
        }
    }

    // The backup left by a good read holds the bytes read, stays so when
    // the main file is saved over, and follows the next good read. It is
    // private even when the main file was not.
    void backupKeepsWhatWasRead()
    {
        const QByteArray first
                = "2\nevent 2\nstart 20240101 1000\nsubject first\nendevent\nend\n"_ba;
        QVERIFY(writeConfigFile(u"Events"_s, first));
        QVERIFY(QFile::setPermissions(configFile(u"Events"_s),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        MessageBoxRecorder boxes;
        QVERIFY(loadEvents(false));
        QCOMPARE(configFileBytes(u"Events.backup"_s), first);
        QVERIFY(!(QFile::permissions(configFile(u"Events.backup"_s))
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)));

        // Read again without a save between: still the same backup.
        QVERIFY(loadEvents(false));
        QCOMPARE(configFileBytes(u"Events.backup"_s), first);

        calendarEntries().constFirst()->setSubject(u"second"_s);
        QVERIFY(saveEvents());
        const QByteArray second = configFileBytes(u"Events"_s);
        QVERIFY(second.contains("subject second\n"));
        QCOMPARE(configFileBytes(u"Events.backup"_s), first);

        QVERIFY(loadEvents(false));
        QCOMPARE(configFileBytes(u"Events.backup"_s), second);
        QCOMPARE(configFileBytes(u"Events"_s), second);
        QVERIFY(boxes.noneAsked());
        QVERIFY(!QFile::exists(configFile(u"Events.backup~"_s)));
    }

    void wallDatesReadAndWritten_data()
    {
        QTest::addColumn<QByteArray>("date");
        for (const char *date : {"00010101 0000", "15821015 1200", "16000229 2359", "18991231 2359",
                                 "19691231 2359", "19700101 0000", "19700101 0001", "20000229 1230",
                                 "20240331 0230", "20241027 0230", "21000301 0000", "99991231 2359"})
            QTest::newRow(date) << QByteArray(date);
    }

    // Dates are read and written through their milliseconds, not QDateTime's
    // date and time: the same readings as wallClock builds from a date and a
    // time, before 1970 and in the gaps of daylight saving too, and written
    // back digit for digit.
    void wallDatesReadAndWritten()
    {
        QFETCH(QByteArray, date);
        const QDateTime plain = wallClock(QDate::fromString(QString::fromLatin1(date.left(8)),
                                                            u"yyyyMMdd"_s),
                                          QTime::fromString(QString::fromLatin1(date.right(4)),
                                                            u"hhmm"_s));
        QVERIFY(plain.isValid());
        const QByteArray events = "1\nevent 1\nflags 0\ncompleted 0\npriority 0\ncategory 0\n"
                                  "start " + date + "\nend " + date + "\nalarm " + date
                + "\nendevent\nend\n";
        QVERIFY(writeConfigFile(u"Events"_s, events));
        QVERIFY(loadEvents(false));
        QCOMPARE(calendarEntries().size(), 1);
        const CalendarEntry *entry = calendarEntries().constFirst();
        for (const QDateTime &read : {entry->start(), entry->end(), entry->alarm()}) {
            QCOMPARE(read, plain);
            QCOMPARE(read.timeSpec(), plain.timeSpec());
            QCOMPARE(read.date(), plain.date());
            QCOMPARE(read.time(), plain.time());
            QCOMPARE(read.toMSecsSinceEpoch(), plain.toMSecsSinceEpoch());
        }
        QCOMPARE(eventsFileText(), events);
        // The plain reading is written the same way as the one read.
        calendarEntries().constFirst()->setStart(plain);
        QCOMPARE(eventsFileText(), events);
    }

    void backupMadeOnlyWhenItDiffers_data()
    {
        QTest::addColumn<QByteArray>("oldBackup"); // null: there is none
        QTest::addColumn<bool>("readableByOthers");
        QTest::addColumn<bool>("secondName");
        QTest::addColumn<bool>("kept");
        const QByteArray good = goodEvents();
        QByteArray sameSize = good;
        sameSize.replace("good", "gone");
        QTest::newRow("no backup") << QByteArray() << false << false << false;
        QTest::newRow("same bytes, private, its own file") << good << false << false << true;
        QTest::newRow("same size, other bytes") << sameSize << false << false << false;
        QTest::newRow("shorter") << good.chopped(4) << false << false << false;
        QTest::newRow("longer") << good + "x\n" << false << false << false;
        QTest::newRow("same bytes, readable by others") << good << true << false << false;
        QTest::newRow("same bytes, a second name for them") << good << false << true << false;
    }

    // A good read leaves a backup holding the bytes read. One that holds
    // them already, private and under no other name, is left as it is (no
    // sync, link or rename on a start after an unchanged run); any other
    // is made anew. Either way a main file damaged afterwards is read from
    // that backup, the last good file.
    void backupMadeOnlyWhenItDiffers()
    {
        QFETCH(QByteArray, oldBackup);
        QFETCH(bool, readableByOthers);
        QFETCH(bool, secondName);
        QFETCH(bool, kept);
        const QByteArray good = goodEvents();
        const QString backupPath = configFile(u"Events.backup"_s);
        const QString otherName = configFile(u"Events.backup.other"_s);
        const auto removeOther = qScopeGuard([otherName] { QFile::remove(otherName); });
        QVERIFY(writeConfigFile(u"Events"_s, good));
        std::optional<ino_t> oldInode;
        if (!oldBackup.isNull()) {
            QVERIFY(writeConfigFile(u"Events.backup"_s, oldBackup));
            QVERIFY(QFile::setPermissions(backupPath,
                                          QFile::ReadOwner | QFile::WriteOwner
                                                  | (readableByOthers ? QFile::ReadOther
                                                                      : QFile::Permissions())));
            if (secondName)
                QVERIFY(::link(QFile::encodeName(backupPath).constData(),
                               QFile::encodeName(otherName).constData())
                        == 0);
            oldInode = inodeOf(backupPath);
        }
        MessageBoxRecorder boxes;
        QVERIFY(loadEvents(false));
        QCOMPARE(entrySummary(), QStringList{u"2|20240101 1000|20240101 1000|good"_s});
        QCOMPARE(configFileBytes(u"Events.backup"_s), good);
        QVERIFY(!(QFile::permissions(backupPath)
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)));
        QCOMPARE(oldInode.has_value() && inodeOf(backupPath) == oldInode, kept);
        if (secondName) // the other name was not changed with it
            QCOMPARE(configFileBytes(u"Events.backup.other"_s), oldBackup);
        QVERIFY(boxes.noneAsked());

        // Reading marked the entries changed: the save that follows at once
        // replaces the main file (a backup made by a link parts from it).
        QVERIFY(entriesChanged());
        QVERIFY(saveEvents());
        const QByteArray damaged = "3\nevent 3\nsubject half\nendevent\n"_ba;
        QVERIFY(writeConfigFile(u"Events"_s, damaged));
        QVERIFY(loadEvents(false));
        QCOMPARE(entrySummary(), QStringList{u"2|20240101 1000|20240101 1000|good"_s});
        QCOMPARE(configFileBytes(u"Events.damaged"_s), damaged);
        QCOMPARE(configFileBytes(u"Events.backup"_s), good);
    }

    void failedBackup_data()
    {
        QTest::addColumn<FailingFileOperations::Operation>("operation");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("backedUp");
        QTest::newRow("rename fails once") << FailingFileOperations::Rename << 1 << true;
        QTest::newRow("rename always fails") << FailingFileOperations::Rename << -1 << false;
    }

    // A backup that cannot be made in one way is made in the other, or
    // warned about; the events are read either way, and an old backup is
    // never left half replaced.
    void failedBackup()
    {
        QFETCH(FailingFileOperations::Operation, operation);
        QFETCH(int, failures);
        QFETCH(bool, backedUp);
        const QByteArray events = "1\nevent 1\nsubject kept\nendevent\nend\n"_ba;
        const QByteArray older = "1\nevent 1\nsubject older\nendevent\nend\n"_ba;
        QVERIFY(writeConfigFile(u"Events"_s, events));
        QVERIFY(writeConfigFile(u"Events.backup"_s, older));
        FailingFileOperations failing(operation, EIO);
        failing.setPathFilter("Events.backup");
        failing.setFailureLimit(failures);
        MessageBoxRecorder boxes;
        {
            FileOperations::setCurrent(&failing);
            const auto restore = qScopeGuard([] { FileOperations::setCurrent(nullptr); });
            QVERIFY(loadEvents(false));
        }
        QCOMPARE(entrySummary(), QStringList{u"1|-|-|kept"_s});
        QCOMPARE(configFileBytes(u"Events.backup"_s), backedUp ? events : older);
        QCOMPARE(boxes.texts(),
                 backedUp ? QStringList() : QStringList{u"Unable to backup events"_s});
        QVERIFY(!QFile::exists(configFile(u"Events.backup~"_s)));
        QCOMPARE(configFileBytes(u"Events"_s), events);
    }

    void injectedWriteFailure_data()
    {
        QTest::addColumn<FailingFileOperations::Operation>("operation");
        QTest::newRow("open") << FailingFileOperations::Open;
        QTest::newRow("write") << FailingFileOperations::Write;
        QTest::newRow("sync") << FailingFileOperations::Sync;
        QTest::newRow("rename") << FailingFileOperations::Rename;
    }

    // A save that fails leaves the old file, keeps the change to try
    // again, and says so once however often the timer retries; after a
    // good save a new failure is told again.
    void injectedWriteFailure()
    {
        QFETCH(FailingFileOperations::Operation, operation);
        auto *entry = new CalendarEntry(0, 0);
        entry->setSubject(u"old"_s);
        QVERIFY(saveEvents());
        const QByteArray old = configFileBytes(u"Events"_s);
        entry->setSubject(u"new"_s);

        FailingFileOperations failing(operation, ENOSPC);
        failing.setPathFilter("Events");
        MessageBoxRecorder boxes;
        {
            FileOperations::setCurrent(&failing);
            const auto restore = qScopeGuard([] { FileOperations::setCurrent(nullptr); });
            for (int tick = 0; tick < 3; ++tick)
                QVERIFY(!saveCalendar(false));
        }
        QVERIFY(failing.failures() >= 3);
        QCOMPARE(configFileBytes(u"Events"_s), old);
        QVERIFY(entriesChanged());
        QCOMPARE(boxes.texts(), QStringList{u"Unable to write events"_s});
        QVERIFY(!QFile::exists(configFile(u"Events~"_s)));

        QVERIFY(saveCalendar(false));
        QVERIFY(!entriesChanged());
        QVERIFY(configFileBytes(u"Events"_s).contains("subject new\n"));

        entry->setSubject(u"newer"_s);
        boxes.clear();
        {
            FileOperations::setCurrent(&failing);
            const auto restore = qScopeGuard([] { FileOperations::setCurrent(nullptr); });
            QVERIFY(!saveCalendar(false));
        }
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(saveCalendar(false));
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarFiles)
#include "tst_CalendarFiles.moc"
