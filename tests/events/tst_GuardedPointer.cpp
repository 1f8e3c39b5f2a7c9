/*
 * Deletes a calendar record while a hook is listening and reads its handles from inside the hook
 * and again after the delete. Copies of a handle and handles made separately from the same pointer
 * must turn null together. The hooks and the calendar are shared state, so they are reset around
 * each test.
 */
#include "events/CalendarEntry.h"
#include "events/EventCategory.h"
#include "events/GuardedPointer.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Handles to calendar records read null once the record is destroyed, and
// already while its destruction tells the windows.
class TestGuardedPointer : public QObject
{
    Q_OBJECT
private slots:
    void init() { resetCalendar(); }
    void cleanup()
    {
        // The hooks refer to locals of the finished test, so they go before resetCalendar()
        // handles the records.
        setCalendarRefreshHooks({});
        setEventCategoryHooks({});
        resetCalendar();
    }

    void entryHandles()
    {
        auto *entry = new CalendarEntry(0, CalendarEntry::TaskFlag);
        GuardedPointer<CalendarEntry> first(entry);
        GuardedPointer<CalendarEntry> second = first;
        GuardedPointer<CalendarEntry> later(entry);
        QCOMPARE(first.get(), entry);
        QVERIFY(later.refersTo(entry));
        // A copy of the entry is another record with handles of its own.
        auto *copy = new CalendarEntry(*entry);
        GuardedPointer<CalendarEntry> copyHandle(copy);
        QCOMPARE(copyHandle.get(), copy);

        // Starting from true also makes the test fail if the hook never runs.
        bool seenDuringRefresh = true;
        setCalendarRefreshHooks({{}, [&] { seenDuringRefresh = bool(first); }});
        delete entry;
        QVERIFY(!seenDuringRefresh);
        QVERIFY(!first && !second && !later);
        QVERIFY(!later.refersTo(entry));
        QCOMPARE(copyHandle.get(), copy);
        QVERIFY(!GuardedPointer<CalendarEntry>());
    }

    void categoryHandles()
    {
        auto *category = new EventCategory(5, u"Sport"_s, QColor(0x336699));
        GuardedPointer<EventCategory> handle(category);
        bool seenWhenRemoved = true;
        // The hook ignores the pointer it is given; what counts is the handle.
        setEventCategoryHooks({{}, [&](EventCategory *) { seenWhenRemoved = bool(handle); }});
        delete category;
        QVERIFY(!seenWhenRemoved);
        QVERIFY(!handle);
    }
};

QUILLOMAR_TEST_MAIN(TestGuardedPointer)
#include "tst_GuardedPointer.moc"
