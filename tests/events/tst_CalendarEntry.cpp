#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "events/EventCategory.h"
#include "events/GuardedPointer.h"
#include "store/Group.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

CalendarEntry *eventAt(const char *start, const char *end, quint32 flags = 0,
                       const QString &subject = QString())
{
    auto *entry = new CalendarEntry(0, flags);
    entry->setStart(wallAt(start));
    entry->setEnd(wallAt(end));
    entry->setSubject(subject);
    return entry;
}

QStringList subjectsOf(const OccurrenceList &list)
{
    QStringList subjects;
    for (const auto &occurrence : list)
        subjects.append(occurrence->entry->subject() + u'@' + occurrence->date.toString(u"MMdd"_s));
    return subjects;
}

} // namespace

// The lists of entries, categories and locations: ids, copies, what
// leaving the list refreshes, and the queries the views make.
class TestCalendarEntry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startEmptyStore(); }

    void init() { resetCalendar(); }

    void cleanupTestCase() { resetCalendar(); }

    void entryIds()
    {
        setLastEntryId(41);
        auto *fresh = new CalendarEntry(0, 0);
        QCOMPARE(fresh->id(), 42u);
        QCOMPARE(lastEntryId(), 42u);
        auto *explicitId = new CalendarEntry(7, 0);
        QCOMPARE(explicitId->id(), 7u);
        QCOMPARE(lastEntryId(), 42u);
        QCOMPARE(calendarEntries(), (QList<CalendarEntry *>{fresh, explicitId}));
        QVERIFY(entriesChanged());

        auto draft = CalendarEntry::unregistered(CalendarEntry::TaskFlag);
        QVERIFY(!calendarEntries().contains(draft.get()));
        draft->addToCalendar();
        QCOMPARE(draft.release()->id(), 43u);
    }

    // A copy is a new entry with every field, the links included.
    void copyKeepsEverythingButTheId()
    {
        std::unique_ptr<Group> folder(new Group(u"Linked"_s, Group::FolderType, nullptr));
        auto *entry = eventAt("20240105 0900", "20240105 1000", CalendarEntry::TaskFlag, u"s"_s);
        entry->setNotes(u"n"_s);
        entry->setLocation(u"l"_s);
        entry->setMessageLink(folder.get(), 12);
        entry->setRecurrence(u"D2"_s);
        entry->setRecurrenceDuration(u"A3"_s);
        entry->setReminder(u"1 hour"_s);
        entry->setAlarm(entry->end(), entry->reminder());
        entry->setCompleted(40);
        entry->setCategory(3);
        entry->setPriority(2);
        const QByteArray before = eventsFileText();
        auto *copy = new CalendarEntry(*entry);
        QVERIFY(copy->id() != entry->id());
        QCOMPARE(calendarEntries().constLast(), copy);
        // The copy's record is the entry's but for the id line.
        const QByteArray after = eventsFileText();
        const QByteArray entryRecord = before.mid(before.indexOf("flags "));
        QVERIFY(after.endsWith(entryRecord));
        const QByteArray copyStart = "event " + QByteArray::number(copy->id()) + "\nflags ";
        QVERIFY(after.contains(copyStart));
        QCOMPARE(copy->group(), folder.get());
        QCOMPARE(copy->articleNumber(), 12);
        QCOMPARE(copy->alarm(), wallAt("20240105 0900"));
    }

    // Leaving the list refreshes the views, the task pads and the alarm;
    // a pseudo-entry that never joined refreshes nothing.
    void destroyingRefreshes()
    {
        CalendarRefreshCounter counter;
        delete eventAt("20240105 0900", "20240105 1000");
        QCOMPARE(counter.views, 1);
        QCOMPARE(counter.taskPads, 1);
        setEntriesChanged(false);
        auto pseudo = CalendarEntry::unregistered(CalendarEntry::AllDayFlag);
        pseudo->setStart(wallAt("20240105 0000"));
        pseudo.reset();
        QCOMPARE(counter.views, 1);
        QVERIFY(!entriesChanged());
    }

    // Ten thousand entries cleared, or replaced by loading, refresh once.
    void manyEntriesRefreshOnce()
    {
        for (int i = 0; i < 10000; ++i)
            eventAt("20240105 0900", "20240105 1000");
        QVERIFY(saveEvents());
        CalendarRefreshCounter counter;
        QVERIFY(loadEvents(false));
        QCOMPARE(calendarEntries().size(), 10000);
        QCOMPARE(counter.views, 1);
        QCOMPARE(counter.taskPads, 1);
        clearCalendarEntries();
        QCOMPARE(counter.views, 2);
        QVERIFY(calendarEntries().isEmpty());
    }

    // Clearing takes every entry out at once: handles to them read null,
    // the change is marked, the day questions find nothing, and entries
    // made afterwards register and are found as usual.
    void clearingDropsEveryEntry()
    {
        GuardedPointer<CalendarEntry> first(eventAt("20240105 0900", "20240105 1000"));
        GuardedPointer<CalendarEntry> last(eventAt("20240106 0900", "20240106 1000"));
        QVERIFY(hasEventsOn(QDate(2024, 1, 5)));
        setEntriesChanged(false);
        clearCalendarEntries();
        QVERIFY(!first && !last);
        QVERIFY(entriesChanged());
        QVERIFY(calendarEntries().isEmpty());
        QVERIFY(!hasEventsOn(QDate(2024, 1, 5)));
        CalendarEntry *next = eventAt("20240106 0800", "20240106 0830");
        QCOMPARE(next->id(), 3u);
        QCOMPARE(calendarEntries(), QList<CalendarEntry *>{next});
        QCOMPARE(entriesOnDate(QDate(2024, 1, 6)).size(), 1u);
        delete next;
        QVERIFY(calendarEntries().isEmpty());
    }

    void recentLocations_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("changed");
        QTest::newRow("listed again keeps the order")
                << QStringList{u"a"_s, u"b"_s, u"a"_s} << QStringList{u"b"_s, u"a"_s} << true;
        QTest::newRow("other letter case is another text")
                << QStringList{u"Hall"_s, u"hall"_s} << QStringList{u"hall"_s, u"Hall"_s} << true;
        QStringList eleven;
        for (int i = 1; i <= 11; ++i)
            eleven.append(QString::number(i));
        QStringList lastTen;
        for (int i = 11; i >= 2; --i)
            lastTen.append(QString::number(i));
        QTest::newRow("the eleventh drops the oldest") << eleven << lastTen << true;
        QTest::newRow("empty text is not kept") << QStringList{QString()} << QStringList() << false;
    }

    void recentLocations()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        QFETCH(bool, changed);
        for (const QString &text : added)
            addRecentLocation(text);
        QCOMPARE(::recentLocations(), expected);
        QCOMPARE(locationsChanged(), changed);
    }

    void categories()
    {
        for (quint32 id : {1u, 2u, 3u, 4u, 9u})
            new EventCategory(id, u"C"_s + QString::number(id), Qt::white);
        QVERIFY(!categoriesChanged());
        QCOMPARE(lastCategoryId(), 9u);
        int added = 0;
        setEventCategoryHooks({[&](EventCategory *) { ++added; }, {}});
        auto *fresh = new EventCategory(0, u"Fresh"_s, QColor(10, 20, 30, 40));
        setEventCategoryHooks({});
        QCOMPARE(fresh->id(), 10u);
        QCOMPARE(fresh->colour().alpha(), 255);
        QVERIFY(categoriesChanged());
        QCOMPARE(added, 1);
        QCOMPARE(categoryByLabel(u"Fresh"_s), fresh);
        QCOMPARE(categoryByLabel(u"fresh"_s), nullptr);
        setCategoriesChanged(false);
        delete categoryById(3);
        QVERIFY(categoriesChanged());
        QCOMPARE(categoryById(3), nullptr);
        QCOMPARE(eventCategoryList().size(), 5);
    }

    // Days list the events that cover them, all-day ones first, never a
    // task; the task list has every task once.
    void entriesOnADay()
    {
        eventAt("20240610 0800", "20240610 0900", 0, u"timed"_s);
        eventAt("20240610 1500", "20240610 1500", CalendarEntry::AllDayFlag, u"allday"_s);
        eventAt("20240610 0700", "20240610 0730", CalendarEntry::TaskFlag, u"task"_s);
        auto *done = eventAt("20240601 0700", "20240601 0730", CalendarEntry::TaskFlag, u"done"_s);
        done->setCompleted(100);
        auto *weekly = eventAt("20240520 1000", "20240520 1100", 0, u"weekly"_s);
        weekly->setRecurrence(u"W1D1000000"_s);
        eventAt("20240609 1000", "20240611 1000", 0, u"span"_s);

        QCOMPARE(
                subjectsOf(entriesOnDate(QDate(2024, 6, 10))),
                (QStringList{u"allday@0610"_s, u"weekly@0610"_s, u"span@0609"_s, u"timed@0610"_s}));
        QCOMPARE(subjectsOf(calendarTasks()), (QStringList{u"done@0601"_s, u"task@0610"_s}));
        QVERIFY(hasEventsOn(QDate(2024, 6, 11)));
        QVERIFY(!hasEventsOn(QDate(2024, 6, 12)));
        QVERIFY(hasEventsOn(QDate(2024, 6, 17)));
    }

    // Days are answered from an index of the entries that happen once; it
    // must follow every change that moves an entry between days. Each row
    // changes one entry after the first question and compares the answers
    // for a fortnight with those of testing every entry.
    void dayIndexFollowsChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("moved") << 0;
        QTest::newRow("lengthened") << 1;
        QTest::newRow("made recurring") << 2;
        QTest::newRow("made a task") << 3;
        QTest::newRow("task made an event") << 4;
        QTest::newRow("deleted") << 5;
        QTest::newRow("added") << 6;
        QTest::newRow("copied") << 7;
        QTest::newRow("made all day") << 8;
        QTest::newRow("spans a year") << 9;
    }

    void dayIndexFollowsChanges()
    {
        QFETCH(int, change);
        auto *first = eventAt("20240610 0800", "20240610 0900", 0, u"first"_s);
        auto *task = eventAt("20240611 0800", "20240611 0900", CalendarEntry::TaskFlag, u"task"_s);
        eventAt("20240612 2200", "20240613 0000", 0, u"late"_s);
        eventAt("20240610 0800", "20240610 0900", 0, u"twin"_s);
        const QDate from(2024, 6, 3);
        entriesOnDate(from); // builds the index before the change

        switch (change) {
        case 0: first->setStart(wallAt("20240614 0800")); first->setEnd(wallAt("20240614 0900")); break;
        case 1: first->setEnd(wallAt("20240613 0900")); break;
        case 2: first->setRecurrence(u"D2"_s); break;
        case 3: first->setFlag(CalendarEntry::TaskFlag, true); break;
        case 4: task->setFlag(CalendarEntry::TaskFlag, false); break;
        case 5: delete first; break;
        case 6: eventAt("20240609 1000", "20240611 1000", 0, u"added"_s); break;
        case 7: new CalendarEntry(*first); break;
        case 8: first->setEnd(wallAt("20240612 0000")); first->setFlag(CalendarEntry::AllDayFlag, true); break;
        case 9: first->setEnd(wallAt("20250612 0000")); break;
        }

        // The answer is the one testing every entry in list order gives,
        // order included: equal entries stay in the order they were made.
        for (QDate day = from; day < from.addDays(14); day = day.addDays(1)) {
            OccurrenceList scanned;
            for (CalendarEntry *entry : calendarEntries()) {
                QDate start;
                if (!entry->isTask() && entry->occurrenceCovering(day, &start))
                    scanned.push_back(std::make_unique<CalendarOccurrence>(entry, start, false));
            }
            std::stable_sort(scanned.begin(), scanned.end(), [](const auto &a, const auto &b) {
                return compareOccurrences(*a, *b);
            });
            QCOMPARE(subjectsOf(entriesOnDate(day)), subjectsOf(scanned));
            QCOMPARE(hasEventsOn(day), !scanned.empty());
        }
    }

    // An entry keeps the dates the day questions read (its first day, its
    // recurrence base, the days an occurrence covers) between changes. Each
    // row asks once, changes the entry, and compares the answers for four
    // weeks with those of an entry made with the changed fields.
    void answersFollowChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("start moved a day later") << 0;
        QTest::newRow("start moved a day earlier") << 1;
        QTest::newRow("end moved two days on") << 2;
        QTest::newRow("end moved back to midnight") << 3;
        QTest::newRow("ending at midnight made all day") << 4;
        QTest::newRow("made a task: counts from its due date") << 5;
        QTest::newRow("task made an event") << 6;
        QTest::newRow("end cleared") << 7;
        QTest::newRow("recurring start moved") << 8;
    }

    void answersFollowChanges()
    {
        QFETCH(int, change);
        auto *entry = eventAt("20240610 0800", "20240611 0900", 0, u"entry"_s);
        if (change == 6 || change == 8) {
            entry->setRecurrence(u"W1D1010100"_s);
            entry->setRecurrenceDuration(u"A6"_s);
        }
        if (change == 6)
            entry->setFlag(CalendarEntry::TaskFlag, true);
        // A timed entry ending at midnight stops the day before; an all-day
        // one covers that day too.
        if (change == 4)
            entry->setEnd(wallAt("20240612 0000"));
        const QDate from(2024, 6, 3);
        const auto answers = [&from](const CalendarEntry &asked) {
            QStringList lines{QString::number(asked.coveredSpan()),
                              asked.recurrenceBase().toString(u"MMdd"_s)};
            for (QDate day = from; day < from.addDays(28); day = day.addDays(1)) {
                QDate start;
                if (asked.occurrenceCovering(day, &start))
                    lines.append(day.toString(u"MMdd"_s) + u'<' + start.toString(u"MMdd"_s));
            }
            return lines;
        };
        answers(*entry); // the entry finds its dates before the change

        switch (change) {
        case 0: entry->setStart(wallAt("20240611 0800")); break;
        case 1: entry->setStart(wallAt("20240609 0800")); break;
        case 2: entry->setEnd(wallAt("20240613 0900")); break;
        case 3: entry->setEnd(wallAt("20240611 0000")); break;
        case 4: entry->setFlag(CalendarEntry::AllDayFlag, true); break;
        case 5: entry->setEnd(wallAt("20240614 0900")); entry->setFlag(CalendarEntry::TaskFlag, true); break;
        case 6: entry->setFlag(CalendarEntry::TaskFlag, false); break;
        case 7: entry->setEnd(QDateTime()); break;
        case 8: entry->setStart(wallAt("20240612 0800")); break;
        }

        auto *fresh = new CalendarEntry(0, entry->flags());
        fresh->setStart(entry->start());
        fresh->setEnd(entry->end());
        fresh->setRecurrence(entry->recurrence());
        fresh->setRecurrenceDuration(entry->recurrenceDuration());
        QCOMPARE(answers(*entry), answers(*fresh));
    }

    // Occurrences of one entry go by date; an occurrence that owns its
    // entry deletes it.
    void occurrenceOrderAndOwnership()
    {
        auto *entry = eventAt("20240610 0800", "20240610 0900");
        const CalendarOccurrence early(entry, QDate(2024, 6, 10), false);
        const CalendarOccurrence late(entry, QDate(2024, 6, 17), false);
        QVERIFY(compareOccurrences(early, late));
        QVERIFY(!compareOccurrences(late, early));

        CalendarRefreshCounter counter;
        {
            auto pseudo = CalendarEntry::unregistered(CalendarEntry::AllDayFlag);
            const CalendarOccurrence owning(pseudo.release(), QDate(2024, 6, 10), true);
        }
        QCOMPARE(calendarEntries().size(), 1);
        QCOMPARE(counter.views, 0);
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarEntry)
#include "tst_CalendarEntry.moc"
