/*
 * Opens entry editors on new and existing events and tasks, works their widgets, presses OK or
 * Cancel, and checks what reached the entry and the calendar's global lists. Widgets are changed
 * first and nothing is expected in the entry until OK. OK may destroy the editor, so tests hold it
 * in a QPointer and poll for its end. The calendar, the categories, the recent locations and the
 * clock are global: init resets the calendar and fixes the clock, and cleanup closes the editors
 * before it resets again.
 */
#include "calendar/dialogs/EventCategoryManager.h"
#include "calendar/dialogs/EventEditor.h"
#include "events/CalendarEntry.h"
#include "events/EventCategory.h"
#include "support/CalendarFixture.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"
#include "widgets/DateEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Finds a button by its full text, shortcut ampersand included, so "Cate&gories..." has to be
// written that way. The search also goes into child windows and gives null when nothing matches.
QPushButton *buttonNamed(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Presses OK as a user would, through the button. A missing button fails the test but returns only
// from this helper. The editor may be gone soon after the click, so callers must not rely on a
// plain pointer to it.
void pressOk(EventEditor *editor)
{
    QPushButton *ok = buttonNamed(editor, u"OK"_s);
    QVERIFY(ok);
    ok->click();
}

// Joins the date part and the time part of a field into one wall-clock time, to be compared with
// wallAt().
QDateTime fieldWall(const DateTimeEdit *field)
{
    return wallClock(field->datePart()->date(), field->timePart()->editor->time());
}

// Sets both parts from code. Since no field is left, start and end do not pull each other along;
// startAndEndFollowEachOther relies on that to set up a wrong order first.
void setField(DateTimeEdit *field, const char *wall)
{
    const QDateTime value = wallAt(wall);
    field->datePart()->setDate(value.date());
    field->timePart()->editor->setTime(value.time());
}

// Makes a timed event without further details. Constructing it also enters it in
// calendarEntries(), so tests that count entries have to include it.
CalendarEntry *eventAt(const char *start, const char *end)
{
    auto *entry = new CalendarEntry(0, 0);
    entry->setStart(wallAt(start));
    entry->setEnd(wallAt(end));
    return entry;
}

// A task due on 10 March at 17:00 that recurs every day.
CalendarEntry *dailyTask()
{
    auto *task = new CalendarEntry(0, CalendarEntry::TaskFlag);
    task->setSubject(u"Water the plants"_s);
    task->setStart(wallAt("20240301 0900"));
    // For a task the end is the due moment. The next occurrence is counted from it, so the copy
    // made later is due on 11 March at 17:00.
    task->setEnd(wallAt("20240310 1700"));
    task->setRecurrence(u"D1"_s);
    task->setRecurrenceDuration(u"N"_s);
    return task;
}

// Counts tasks alone by adding isTask() as 0 or 1. Starting from one task, whatever exceeds 1 is
// the number of next occurrences made.
int taskCount()
{
    int count = 0;
    for (const CalendarEntry *entry : calendarEntries())
        count += entry->isTask();
    return count;
}

// The list's entries in order, the empty first one included where the list has it.
QStringList listItems(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

void closeAllEditors()
{
    // Works on a copy because the global list changes as editors are destroyed. Guarded pointers
    // turn null if deleting one editor takes another along, and deleting null does nothing.
    const QList<QPointer<EventEditor>> editors(openEventEditors().cbegin(),
                                               openEventEditors().cend());
    for (const QPointer<EventEditor> &editor : editors)
        delete editor.data();
}

} // namespace

// The entry editor: what a new entry gets, what OK writes back and what it
// leaves alone, and editors whose entry changes or goes while they are open.
class TestEventEditor : public QObject
{
    Q_OBJECT
private slots:
    // The fixed clock carries 25 seconds, which lets newEventDefaults see that a new entry starts
    // at 14:37 and not at 14:37:25.
    void init()
    {
        resetCalendar();
        // 10 March 2024, 14:37:25 local time.
        setCalendarClock([] { return QDateTime(QDate(2024, 3, 10), QTime(14, 37, 25)); });
    }

    // Editors go first, so that none is still open on an entry while the calendar is reset.
    void cleanup()
    {
        closeAllEditors();
        resetCalendar();
    }

    // A new entry comes into being on OK, not when the editor opens. Cancel therefore leaves no
    // entry, no used id and no changed flag.
    void cancellingANewEntryCreatesNothing()
    {
        // A known value for the id counter: had opening the editor drawn an id, the counter would
        // read 8 afterwards.
        setLastEntryId(7);
        QPointer<EventEditor> editor = new EventEditor(nullptr);
        editor->show();
        editor->titleField()->setText(u"Not wanted"_s);
        buttonNamed(editor, u"Cancel"_s)->click();
        QTRY_VERIFY(!editor);
        QVERIFY(calendarEntries().isEmpty());
        QCOMPARE(lastEntryId(), 7u);
        QVERIFY(!entriesChanged());
    }

    // A new event accepted as it opened: the moment the editor was built,
    // to the minute, lasting an hour, and nothing else; OK writes it to
    // the events file at once.
    void newEventDefaults()
    {
        addRecentLocation(u"Office"_s);
        // Cleared after the list was prepared, so that the check after OK sees only what the
        // editor did to the locations.
        setLocationsChanged(false);
        QPointer<EventEditor> editor = new EventEditor(nullptr);
        editor->show();
        QCOMPARE(editor->windowTitle(), u"Event Properties"_s);
        QVERIFY(!editor->isTask());
        // An event's editor does not build the widgets that belong to tasks; their accessors
        // return null, which other tests use to tell the two kinds apart.
        QVERIFY(!editor->priorityList());
        QVERIFY(!editor->completedBox());
        QCOMPARE(listItems(editor->locationList()), (QStringList{QString(), u"Office"_s}));
        QVERIFY(editor->locationList()->currentText().isEmpty());
        QVERIFY(!editor->allDayBox()->isChecked());
        QVERIFY(editor->startField()->timePart()->isEnabled());
        QVERIFY(!editor->reminderBox()->isChecked());
        QCOMPARE(fieldWall(editor->startField()), wallAt("20240310 1437"));
        // An event opened without a moment lasts an hour: 14:37 becomes 15:37. One opened at a
        // given moment ends where it starts, as newEntryAtAMoment shows.
        QCOMPARE(fieldWall(editor->endField()), wallAt("20240310 1537"));
        QCOMPARE(editor->focusWidget(), editor->titleField());
        // Checked before OK, so that finding the file afterwards proves that OK wrote it.
        QVERIFY(!QFile::exists(configFile(u"Events"_s)));
        pressOk(editor);
        QTRY_VERIFY(!editor);

        QCOMPARE(calendarEntries().size(), 1);
        const CalendarEntry *entry = calendarEntries().constFirst();
        QCOMPARE(entry->id(), 1u);
        QCOMPARE(entry->flags(), 0u);
        QCOMPARE(entry->start(), wallAt("20240310 1437"));
        QCOMPARE(entry->end(), wallAt("20240310 1537"));
        QVERIFY(entry->subject().isEmpty());
        QVERIFY(entry->reminder().isEmpty());
        QVERIFY(entry->alarm().isNull());
        QVERIFY(entry->recurrence().isEmpty());
        QCOMPARE(entry->recurrenceDuration(), u"N"_s);
        QCOMPARE(entry->completed(), 0);
        QCOMPARE(entry->category(), 0);
        QCOMPARE(entry->priority(), 0);
        QVERIFY(entry->location().isEmpty());
        // The location was left empty, and an empty text does not join the recent ones, so Office
        // still stands alone and the list is not marked as changed.
        QCOMPARE(recentLocations(), QStringList{u"Office"_s});
        QVERIFY(!locationsChanged());
        // On the disk already, not at the next periodic save.
        QVERIFY(!entriesChanged());
        QVERIFY(QFile::exists(configFile(u"Events"_s)));
    }

    // A grid's day or the task pad's new task: all day, at the moment
    // given, the time parts off until the box is unticked.
    void newEntryAtAMoment_data()
    {
        QTest::addColumn<bool>("isTask");
        QTest::addColumn<QString>("title");
        QTest::newRow("event from a day") << false << u"Event Properties"_s;
        QTest::newRow("task") << true << u"Task Properties"_s;
    }

    void newEntryAtAMoment()
    {
        QFETCH(bool, isTask);
        QFETCH(QString, title);

        QPointer<EventEditor> editor = new EventEditor(isTask, wallAt("20240415 0000"));
        editor->show();
        QCOMPARE(editor->windowTitle(), title);
        QCOMPARE(editor->isTask(), isTask);
        QCOMPARE(editor->allDayBox()->text(), isTask ? u"&All day task"_s : u"&All day event"_s);
        // The pointer is null exactly when the editor is for a task: location and category belong
        // to events, the percentage to tasks.
        QCOMPARE(!editor->locationList(), isTask);
        QCOMPARE(!editor->categoryList(), isTask);
        QCOMPARE(!editor->completedBox(), !isTask);
        QVERIFY(editor->allDayBox()->isChecked());
        QCOMPARE(fieldWall(editor->startField()), wallAt("20240415 0000"));
        QCOMPARE(fieldWall(editor->endField()), wallAt("20240415 0000"));
        // While the all-day box is ticked, only the time parts are off; the date can still be
        // changed.
        QVERIFY(!editor->startField()->timePart()->isEnabled());
        QVERIFY(!editor->endField()->timePart()->isEnabled());
        QVERIFY(editor->startField()->datePart()->isEnabled());
        editor->allDayBox()->setChecked(false);
        QVERIFY(editor->startField()->timePart()->isEnabled());
        QVERIFY(editor->endField()->timePart()->isEnabled());
        // Ticked again before OK, because the entry is expected to be stored as an all-day one.
        editor->allDayBox()->setChecked(true);

        editor->titleField()->setText(u"Holiday"_s);
        pressOk(editor);
        QCOMPARE(calendarEntries().size(), 1);
        const CalendarEntry *entry = calendarEntries().constFirst();
        QCOMPARE(entry->isTask(), isTask);
        QVERIFY(entry->isAllDay());
        QCOMPARE(entry->subject(), u"Holiday"_s);
        QCOMPARE(entry->start(), wallAt("20240415 0000"));
    }

    // OK without a change changes nothing the user can see, whatever the
    // texts hold; a task's location and category and an event's
    // percentage and priority are never touched.
    void okWithoutChangesKeepsTheEntry_data()
    {
        QTest::addColumn<bool>("isTask");
        QTest::newRow("event") << false;
        QTest::newRow("task") << true;
    }

    void okWithoutChangesKeepsTheEntry()
    {
        QFETCH(bool, isTask);

        new EventCategory(3, u"Work"_s, Qt::blue);
        // The cast gives both branches of the choice the same type, the quint32 that the
        // constructor takes for its flags.
        auto *entry = new CalendarEntry(0, isTask ? quint32(CalendarEntry::TaskFlag) : 0u);
        entry->setStart(wallAt("20240312 0930"));
        entry->setEnd(wallAt("20240312 1045"));
        entry->setSubject(u"<b>Review</b> & plan"_s);
        entry->setNotes(u"<i>first</i>\nsecond line &amp; more"_s);
        entry->setLocation(u"<u>Room</u> 4"_s);
        // Both kinds get a category, a percentage and a priority, including those their editor has
        // no widget for. OK must leave such values as they are and not write a default over them.
        entry->setCategory(3);
        entry->setCompleted(35);
        entry->setPriority(2);
        entry->setRecurrence(u"W1D1000100"_s);
        entry->setRecurrenceDuration(u"A6"_s);
        // This lead would put the event's alarm at 09:00, from its start at 09:30, and the task's
        // at 10:15, from its due moment at 10:45. The 09:25 set below matches neither, so a
        // needless recalculation would show.
        entry->setReminder(u"30 minutes"_s);
        // Put off from the due-events dialog: not what the lead gives.
        entry->setAlarm(wallAt("20240312 0925"), QString());

        QPointer<EventEditor> editor = showEventEditor(entry);
        QCOMPARE(editor->titleField()->text(), u"<b>Review</b> & plan"_s);
        QCOMPARE(editor->notesField()->toPlainText(), u"<i>first</i>\nsecond line &amp; more"_s);
        QVERIFY(editor->reminderBox()->isChecked());
        QCOMPARE(editor->reminderList()->currentText(), u"30 minutes"_s);
        QVERIFY(editor->repeatBox()->isChecked());
        // Only the widgets that this kind of editor has may be touched here; the accessors of the
        // others give null.
        if (!isTask) {
            QCOMPARE(editor->locationList()->currentText(), u"<u>Room</u> 4"_s);
            QCOMPARE(editor->categoryList()->currentText(), u"Work"_s);
        } else {
            QCOMPARE(editor->completedBox()->value(), 35);
            QCOMPARE(editor->priorityList()->currentText(), u"Medium"_s);
        }
        pressOk(editor);
        QTRY_VERIFY(!editor);

        QCOMPARE(calendarEntries().size(), 1);
        QCOMPARE(entry->flags(), isTask ? quint32(CalendarEntry::TaskFlag) : 0u);
        QCOMPARE(entry->start(), wallAt("20240312 0930"));
        QCOMPARE(entry->end(), wallAt("20240312 1045"));
        QCOMPARE(entry->subject(), u"<b>Review</b> & plan"_s);
        QCOMPARE(entry->notes(), u"<i>first</i>\nsecond line &amp; more"_s);
        QCOMPARE(entry->location(), u"<u>Room</u> 4"_s);
        QCOMPARE(entry->category(), 3);
        QCOMPARE(entry->completed(), 35);
        QCOMPARE(entry->priority(), 2);
        QCOMPARE(entry->recurrence(), u"W1D1000100"_s);
        QCOMPARE(entry->recurrenceDuration(), u"A6"_s);
        QCOMPARE(entry->reminder(), u"30 minutes"_s);
        QCOMPARE(entry->alarm(), wallAt("20240312 0925"));
        // OK puts an event's location into the recent list even when it was not edited. The task's
        // location is not shown, so it does not get there.
        QCOMPARE(recentLocations(),
                 isTask ? QStringList() : QStringList{u"<u>Room</u> 4"_s});
    }

    // The times stay as typed across the spring change of the clocks, in
    // the hour it skips too.
    void timesKeptInASkippedHour()
    {
        // In this zone the clocks go from 02:00 straight to 03:00 on 31 March 2024, so 02:30 does
        // not exist as local time. The override lasts as long as this object.
        TimeZoneOverride zone("Europe/Berlin");
        CalendarEntry *entry = eventAt("20240331 0230", "20240331 0245");
        entry->setReminder(u"10 minutes"_s);
        // With a lead as second argument, the alarm is counted back from the first. Elsewhere an
        // empty lead sets the given moment itself.
        entry->setAlarm(entry->start(), entry->reminder());
        const QDateTime alarm = entry->alarm();
        QPointer<EventEditor> editor = showEventEditor(entry);
        QCOMPARE(fieldWall(editor->startField()), wallAt("20240331 0230"));
        pressOk(editor);
        QCOMPARE(entry->start(), wallAt("20240331 0230"));
        QCOMPARE(entry->end(), wallAt("20240331 0245"));
        // Compared with the value read before the editor opened: the times did not change, so OK
        // had no cause to set the alarm anew.
        QCOMPARE(entry->alarm(), alarm);
    }

    void categoryKeptAndCleared_data()
    {
        // The category id in the entry before the editor opens. "written" is the id expected after
        // OK, with 0 for none.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("chooseNone");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("written");
        QTest::newRow("kept") << 3 << false << u"Work"_s << 3;
        QTest::newRow("cleared") << 3 << true << u"Work"_s << 0;
        QTest::newRow("none stays none") << 0 << false << QString() << 0;
        // A removed category's id names none: shown and written as none.
        QTest::newRow("removed category") << 9 << false << QString() << 0;
    }

    void categoryKeptAndCleared()
    {
        QFETCH(int, stored);
        QFETCH(bool, chooseNone);
        QFETCH(QString, shown);
        QFETCH(int, written);

        new EventCategory(2, u"Personal"_s, Qt::white);
        new EventCategory(3, u"Work"_s, Qt::white);
        // Differs only in case: another category.
        new EventCategory(5, u"work"_s, Qt::white);
        CalendarEntry *entry = eventAt("20240312 0930", "20240312 1045");
        entry->setCategory(stored);
        QPointer<EventEditor> editor = showEventEditor(entry);
        // The list begins with an empty item that stands for no category. "Work" and "work" both
        // appear, since labels that differ in case are different categories.
        QCOMPARE(listItems(editor->categoryList()),
                 (QStringList{QString(), u"Personal"_s, u"Work"_s, u"work"_s}));
        QVERIFY(!editor->categoryList()->isEditable());
        QCOMPARE(editor->categoryList()->currentText(), shown);
        // Index 0 is the empty item, so OK writes category 0.
        if (chooseNone)
            editor->categoryList()->setCurrentIndex(0);
        pressOk(editor);
        QCOMPARE(entry->category(), written);
    }

    void locationIntoTheRecentList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("recent");
        QTest::newRow("new text goes first")
                << u"Room 4"_s << QStringList{u"Room 4"_s, u"Office"_s, u"Canteen"_s};
        QTest::newRow("listed text keeps its place")
                << u"Canteen"_s << QStringList{u"Office"_s, u"Canteen"_s};
        QTest::newRow("other case is another text")
                << u"office"_s << QStringList{u"office"_s, u"Office"_s, u"Canteen"_s};
        QTest::newRow("empty text is not listed")
                << QString() << QStringList{u"Office"_s, u"Canteen"_s};
    }

    void locationIntoTheRecentList()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, recent);

        // Office stands first and Canteen second. A new text is seen to go ahead of both, while
        // choosing Canteen must not move it up.
        setRecentLocations({u"Office"_s, u"Canteen"_s});
        CalendarEntry *entry = eventAt("20240312 0930", "20240312 1045");
        QPointer<EventEditor> editor = showEventEditor(entry);
        // Typed as free text, not picked from the list, so even a listed location has to be
        // recognised by its text.
        editor->locationList()->setEditText(typed);
        pressOk(editor);
        QCOMPARE(entry->location(), typed);
        QCOMPARE(recentLocations(), recent);
        // The list typed into keeps its items.
        QPointer<EventEditor> next = showEventEditor(entry);
        QCOMPARE(listItems(next->locationList()), QStringList{QString()} + recent);
    }

    // The alarm follows the start (an event's) or the due moment (a
    // task's) and the lead, and only when one of those changed: an alarm
    // put off from the due-events dialog survives an edit of the title.
    void alarmRecomputedOnlyWhenItsPartsChange_data()
    {
        QTest::addColumn<bool>("isTask");
        // Picks the edit that the test makes before OK; see the switch there.
        QTest::addColumn<int>("change");
        QTest::addColumn<QDateTime>("alarm");

        // Matches neither computed alarm: the 15-minute lead gives 09:15 for the event, from
        // 09:30, and 10:15 for the task, from 10:30. If this value survives, nothing was
        // recalculated.
        const QDateTime postponed = wallAt("20240312 0935");
        QTest::newRow("event, title only") << false << 0 << postponed;
        // Neither notes nor the all-day box take part in the calculation, so the postponed alarm
        // stays.
        QTest::newRow("event, notes and all day") << false << 1 << postponed;
        // The new start of 10:00 less 15 minutes.
        QTest::newRow("event, start") << false << 2 << wallAt("20240312 0945");
        // An event's alarm counts from its start, yet a changed end also sets it anew: 09:30 less
        // 15 minutes is 09:15, and the postponed 09:35 is lost.
        QTest::newRow("event, end") << false << 3 << wallAt("20240312 0915");
        QTest::newRow("event, reminder") << false << 4 << wallAt("20240312 0830");
        QTest::newRow("event, reminder off") << false << 5 << QDateTime();
        QTest::newRow("task, title only") << true << 0 << postponed;
        // The same holds for a task whose start changes: the alarm is set anew from the unchanged
        // due moment, 10:30 less 15 minutes.
        QTest::newRow("task, start") << true << 2 << wallAt("20240312 1015");
        // The due moment moved to 11:00, less 15 minutes.
        QTest::newRow("task, due") << true << 3 << wallAt("20240312 1045");
        QTest::newRow("task, reminder") << true << 4 << wallAt("20240312 0930");
        // A lead that cannot be read counts as zero, so the alarm falls on the start itself.
        QTest::newRow("unknown unit falls on the base")
                << false << 6 << wallAt("20240312 0930");
    }

    void alarmRecomputedOnlyWhenItsPartsChange()
    {
        QFETCH(bool, isTask);
        QFETCH(int, change);
        QFETCH(QDateTime, alarm);

        auto *entry = new CalendarEntry(0, isTask ? quint32(CalendarEntry::TaskFlag) : 0u);
        entry->setStart(wallAt("20240312 0930"));
        entry->setEnd(wallAt("20240312 1030"));
        entry->setReminder(u"15 minutes"_s);
        // The empty lead stores 09:35 as it is, the way an alarm looks after it was put off.
        entry->setAlarm(wallAt("20240312 0935"), QString());
        QPointer<EventEditor> editor = showEventEditor(entry);
        switch (change) {
        case 0: editor->titleField()->setText(u"Renamed"_s); break;
        case 1:
            editor->notesField()->setPlainText(u"More"_s);
            editor->allDayBox()->setChecked(true);
            break;
        // 10:00 is still before the end at 10:30, so the order of the two fields plays no part in
        // this case.
        case 2: setField(editor->startField(), "20240312 1000"); break;
        case 3: setField(editor->endField(), "20240312 1100"); break;
        case 4: editor->reminderList()->setEditText(u"1 hour"_s); break;
        case 5: editor->reminderBox()->setChecked(false); break;
        case 6: editor->reminderList()->setEditText(u"3 fortnights"_s); break;
        }
        pressOk(editor);
        QCOMPARE(entry->alarm(), alarm);
        // The text is kept as typed, although it could not be turned into a time span.
        if (change == 6)
            QCOMPARE(entry->reminder(), u"3 fortnights"_s);
    }

    // A recurring event that began before now reminds of its next
    // occurrence, not at once of one gone by; a rule with none left sets
    // no alarm.
    void recurringEventRemindsOfWhatComes_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QDateTime>("alarm");
        // The clock stands at 10 March 2024, 14:37.
        QTest::newRow("daily, no end") << u"N"_s << wallAt("20240311 0845");
        // Ten daily occurrences from 1 March at 09:00 end with the one on 10 March at 09:00. The
        // clock stands at 14:37 that day, so none is left and the alarm stays invalid.
        QTest::newRow("daily, ten times from 1 March") << u"A10"_s << QDateTime();
    }

    // The event began nine days before the fixed clock. Counting from its first start would give
    // an alarm long past; without an end to the rule, the next start is 11 March at 09:00, and 15
    // minutes before that is 08:45.
    void recurringEventRemindsOfWhatComes()
    {
        QFETCH(QString, duration);
        QFETCH(QDateTime, alarm);
        CalendarEntry *entry = eventAt("20240301 0900", "20240301 1000");
        entry->setRecurrence(u"D1"_s);
        entry->setRecurrenceDuration(duration);
        QPointer<EventEditor> editor = showEventEditor(entry);
        // Typing a lead also ticks the reminder box, so it needs no tick of its own for OK to
        // store the reminder.
        editor->reminderList()->setEditText(u"15 minutes"_s);
        pressOk(editor);
        QCOMPARE(entry->reminder(), u"15 minutes"_s);
        QCOMPARE(entry->alarm(), alarm);
    }

    // Choosing or typing a lead switches the reminder on.
    void choosingALeadTicksTheBox()
    {
        CalendarEntry *entry = eventAt("20240312 0930", "20240312 1045");
        QPointer<EventEditor> editor = showEventEditor(entry);
        QVERIFY(!editor->reminderBox()->isChecked());
        QCOMPARE(editor->reminderList()->count(), 17);
        QCOMPARE(editor->reminderList()->itemText(16), u"1 month"_s);
        // Emitted by hand because Qt sends this signal when the user picks an item, not when code
        // changes the list.
        emit editor->reminderList()->textActivated(u"1 day"_s);
        QVERIFY(editor->reminderBox()->isChecked());
        // Unticked again, so that the second way of switching the reminder on, by typing, is seen
        // by itself.
        editor->reminderBox()->setChecked(false);
        editor->reminderList()->setEditText(u"2 hours"_s);
        QVERIFY(editor->reminderBox()->isChecked());
        pressOk(editor);
        QCOMPARE(entry->reminder(), u"2 hours"_s);
        // Two hours before the start at 09:30.
        QCOMPARE(entry->alarm(), wallAt("20240312 0730"));
    }

    // A recurring task gets its next occurrence once: when its completion
    // reaches 100 and it has none yet. Each step is a new editor on the
    // first task, as the user would open it again.
    void completionMakesOneNextOccurrence_data()
    {
        // The percentages given one after another, with OK pressed after each of them.
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("recurring");
        // Sets NextOccurrenceFlag beforehand, as if the next occurrence had already been made.
        QTest::addColumn<bool>("hadNext");
        QTest::addColumn<int>("copies");
        QTest::newRow("0 to 50") << QList<int>{50} << true << false << 0;
        QTest::newRow("0 to 100") << QList<int>{100} << true << false << 1;
        QTest::newRow("0 to 50 to 100") << QList<int>{50, 100} << true << false << 1;
        // The first 100 makes the copy and sets the flag. Going back to 0 does not clear it, so
        // the second 100 makes no further copy.
        QTest::newRow("to 100 again after unticking")
                << QList<int>{100, 0, 100} << true << false << 1;
        QTest::newRow("100 to 50 to 100") << QList<int>{100, 50, 100} << true << false << 1;
        QTest::newRow("ticked on a task pad before") << QList<int>{100} << true << true << 0;
        // Without a recurrence rule there is no next occurrence to make, whatever the percentage.
        QTest::newRow("once only") << QList<int>{100} << false << false << 0;
    }

    // Counts tasks instead of entries made in one step, so a copy that came too early, or a second
    // one, would show in the total at the end.
    void completionMakesOneNextOccurrence()
    {
        QFETCH(QList<int>, steps);
        QFETCH(bool, recurring);
        QFETCH(bool, hadNext);
        QFETCH(int, copies);

        CalendarEntry *task = dailyTask();
        if (!recurring)
            task->setRecurrence(QString());
        task->setFlag(CalendarEntry::NextOccurrenceFlag, hadNext);
        for (int completed : steps) {
            // Each step reads the task anew, so the editor starts from the percentage and the flag
            // that the step before left behind.
            QPointer<EventEditor> editor = showEventEditor(task);
            editor->completedBox()->setValue(completed);
            pressOk(editor);
            QCOMPARE(task->completed(), completed);
        }
        QCOMPARE(taskCount(), 1 + copies);
        if (copies) {
            // The copy was made after the original and therefore stands last in the list.
            const CalendarEntry *copy = calendarEntries().constLast();
            QCOMPARE(copy->subject(), task->subject());
            QCOMPARE(copy->completed(), 0);
            // The task was due on 10 March at 17:00 and its rule repeats daily, so the copy is due
            // a day later at the same time.
            QCOMPARE(copy->end(), wallAt("20240311 1700"));
            // The flag on the finished task is what keeps a later 100 from making another copy.
            QVERIFY(task->hasFlag(CalendarEntry::NextOccurrenceFlag));
        }
    }

    // Two editors on one entry: the last accepted wins field by field, and
    // both ticking the task done still make one next occurrence.
    void twoEditorsOnOneEntry()
    {
        // Both editors are opened and changed before either is accepted, so the second still shows
        // the task as it was before the first OK.
        CalendarEntry *task = dailyTask();
        QPointer<EventEditor> first = showEventEditor(task);
        // Asking for an editor on an entry that already has one opens another; it does not bring
        // back the first.
        QPointer<EventEditor> second = showEventEditor(task);
        QCOMPARE(openEventEditors().size(), 2);
        first->titleField()->setText(u"First"_s);
        first->completedBox()->setValue(100);
        second->titleField()->setText(u"Second"_s);
        second->completedBox()->setValue(100);
        second->priorityList()->setCurrentIndex(3);
        pressOk(first);
        QCOMPARE(task->subject(), u"First"_s);
        // The original and its next occurrence.
        QCOMPARE(taskCount(), 2);
        pressOk(second);
        QCOMPARE(task->subject(), u"Second"_s);
        QCOMPARE(task->priority(), 3);
        // The second editor also holds 100 and was opened before the copy existed. Whether a copy
        // is due has to be judged from the task as it is at OK, or there would be three tasks.
        QCOMPARE(taskCount(), 2);
        QTRY_VERIFY(openEventEditors().isEmpty());
    }

    // An entry deleted while its editor is open is never reached again:
    // OK closes the editor and writes nothing, not even into a newer entry
    // that took the freed place.
    void entryDeletedUnderItsEditor_data()
    {
        QTest::addColumn<bool>("newEntryAfter");
        QTest::newRow("deleted") << false;
        QTest::newRow("deleted, another entry made") << true;
    }

    void entryDeletedUnderItsEditor()
    {
        QFETCH(bool, newEntryAfter);

        new EventCategory(3, u"Work"_s, Qt::white);
        CalendarEntry *entry = eventAt("20240312 0930", "20240312 1045");
        entry->setCategory(3);
        QPointer<EventEditor> editor = showEventEditor(entry);
        QCOMPARE(editor->entry(), entry);
        delete entry;
        // The editor's reference to its entry turns null when the entry is destroyed; everything
        // it does later has to allow for that.
        QVERIFY(!editor->entry());
        // The new entry may be placed at the very address that was freed. An editor that kept a
        // plain pointer would then write into it unnoticed.
        CalendarEntry *newer = newEntryAfter ? eventAt("20240313 0800", "20240313 0900") : nullptr;
        // Cleared after the deletion and the new entry, so that a set flag at the end could come
        // only from the editor.
        setEntriesChanged(false);

        // These steps work the title, the location, the recurrence and the category list, which an
        // editor normally ties to its entry, while there is no entry any more.
        editor->titleField()->setText(u"Changed"_s);
        editor->locationList()->setEditText(u"Hall"_s);
        editor->repeatBox()->setChecked(true);
        refreshEventEditorCategories();
        pressOk(editor);
        QTRY_VERIFY(!editor);
        QCOMPARE(calendarEntries().size(), newEntryAfter ? 1 : 0);
        QVERIFY(!entriesChanged());
        // "Hall" was typed as the location, but without an entry to receive it OK does not
        // remember it as a recent one either.
        QVERIFY(recentLocations().isEmpty());
        if (newer) {
            QVERIFY(newer->subject().isEmpty());
            QVERIFY(newer->recurrence().isEmpty());
        }
    }

    // The end never stays before the start: whichever field was left last
    // pulls the other along.
    void startAndEndFollowEachOther_data()
    {
        // Says which field is left last; that field wins, and the other is set to its value when
        // the order is wrong.
        QTest::addColumn<bool>("leaveStart");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QByteArray>("startAfter");
        QTest::addColumn<QByteArray>("endAfter");
        // The start at 12:00 lies after the end at 10:45, so the end is pulled to 12:00 and the
        // event has no length.
        QTest::newRow("start moved past the end")
                << true << "20240312 1200"_ba << "20240312 1045"_ba << "20240312 1200"_ba
                << "20240312 1200"_ba;
        // The end was moved to the day before, so the start follows in date as well as in time.
        QTest::newRow("end moved before the start")
                << false << "20240312 0930"_ba << "20240311 0800"_ba << "20240311 0800"_ba
                << "20240311 0800"_ba;
        // Equal times count as in order; only an end before the start is corrected.
        QTest::newRow("in order stays") << true << "20240312 0930"_ba << "20240312 0930"_ba
                                        << "20240312 0930"_ba << "20240312 0930"_ba;
    }

    void startAndEndFollowEachOther()
    {
        QFETCH(bool, leaveStart);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, end);
        QFETCH(QByteArray, startAfter);
        QFETCH(QByteArray, endAfter);

        QPointer<EventEditor> editor = showEventEditor(eventAt("20240312 0930", "20240312 1045"));
        // Both fields are set from code, so an end before the start can stand for the moment.
        setField(editor->startField(), start.constData());
        setField(editor->endField(), end.constData());
        // Only leaving a field compares them.
        QCOMPARE(fieldWall(editor->startField()), wallAt(start.constData()));
        QCOMPARE(fieldWall(editor->endField()), wallAt(end.constData()));
        DateTimeEdit *left = leaveStart ? editor->startField() : editor->endField();
        // Leaving the field is played by sending the signal directly, which needs no active window
        // and no real change of focus.
        emit left->timePart()->editor->lostFocus();
        QCOMPARE(fieldWall(editor->startField()), wallAt(startAfter.constData()));
        QCOMPARE(fieldWall(editor->endField()), wallAt(endAfter.constData()));
    }

    // Digits typed where a click left the cursor, or over the whole text,
    // replace the section they start in: Qt's own editor refuses a digit
    // in a full section that is not selected, so only the arrow keys used
    // to change these fields.
    void digitsTypedAfterAClick_data()
    {
        QTest::addColumn<bool>("task");
        QTest::addColumn<bool>("end");
        QTest::addColumn<bool>("wholeText");
        // Where the text cursor stands in a text such as "09:30": 0 is before the hours, 1 between
        // their two digits and 4 between the digits of the minutes.
        QTest::addColumn<int>("position");
        QTest::addColumn<QTime>("expected");
        // The typed 08 fills the hours, and the 15 goes on into the minutes.
        QTest::newRow("event start, cursor in the hours") << false << false << false << 1 << QTime(8, 15);
        QTest::newRow("event start, cursor before the hours") << false << false << false << 0 << QTime(8, 15);
        QTest::newRow("event start, whole text selected") << false << false << true << 1 << QTime(8, 15);
        QTest::newRow("event end, cursor in the hours") << false << true << false << 1 << QTime(8, 15);
        QTest::newRow("event end, whole text selected") << false << true << true << 1 << QTime(8, 15);
        // Typing starts in the minutes here, so the hours stay at 09 and the 15 typed last is what
        // the minutes end up with.
        QTest::newRow("event end, cursor in the minutes") << false << true << false << 4 << QTime(9, 15);
        QTest::newRow("task start, cursor in the hours") << true << false << false << 1 << QTime(8, 15);
        QTest::newRow("task due, whole text selected") << true << true << true << 1 << QTime(8, 15);
    }
    // Sends a real click and real key presses, because the behaviour depends on where the click
    // leaves the cursor and on what is selected at that moment.
    void digitsTypedAfterAClick()
    {
        QFETCH(bool, task);
        QFETCH(bool, end);
        QFETCH(bool, wholeText);
        QFETCH(int, position);
        QFETCH(QTime, expected);
        CalendarEntry *entry = task ? dailyTask() : eventAt("20240312 0930", "20240312 1045");
        QPointer<EventEditor> editor = showEventEditor(entry);
        // Without an active window the field would not get the keyboard focus that the checks
        // below wait for.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        DateTimeEdit *field = end ? editor->endField() : editor->startField();
        // Sets the same starting time in every case. The daily task's own times are 09:00 and
        // 17:00, which would give the row for the minutes another result.
        field->timePart()->editor->setTime(QTime(9, 30));
        QTimeEdit *time = field->timePart()->editor;
        auto *line = time->findChild<QLineEdit *>();
        QVERIFY(line);
        // Where the text cursor stands at that position, in the line's place.
        line->setCursorPosition(position);
        // Aims at the place where the cursor was drawn for that position, one pixel to the right
        // of its middle and at half the height of the line.
        const QPoint at(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() + 1,
                        line->height() / 2);
        // Moves the cursor away again, so that for positions other than 0 it is the click that
        // brings it there.
        line->setCursorPosition(0);
        QTest::mouseClick(line, Qt::LeftButton, {}, at);
        QTRY_VERIFY(time->hasFocus());
        // Makes sure the click landed where the row says; otherwise the typed digits would test
        // another section.
        QCOMPARE(line->cursorPosition(), position);
        if (wholeText)
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        // Sent to the widget that has the focus, as a real keyboard would do, and not to a widget
        // chosen by the test.
        QTest::keyClicks(QApplication::focusWidget(), u"0815"_s);
        QCOMPARE(time->time(), expected);
        // Closed without OK, since this test looks at the field and not at the entry.
        editor->close();
    }

    // Digits typed into the time fields are the times the entry gets, as
    // the arrow keys' steps are.
    void typedTimesAreTaken_data()
    {
        QTest::addColumn<QString>("startTyped");
        QTest::addColumn<QString>("endTyped");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("both typed") << u"0815"_s << u"1740"_s << "20240312 0815"_ba
                                    << "20240312 1740"_ba;
        // The start left at 14:30 pulled the end along to 14:30 first.
        QTest::newRow("an hour alone") << u"14"_s << u"16"_s << "20240312 1430"_ba
                                       << "20240312 1630"_ba;
    }
    // Types through the keyboard and moves the focus from field to field. In the row "an hour
    // alone", 14 replaces the 09 of 09:30 and gives 14:30; leaving the start pulls the end from
    // 10:45 to 14:30, and 16 then makes it 16:30.
    void typedTimesAreTaken()
    {
        QFETCH(QString, startTyped);
        QFETCH(QString, endTyped);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, end);
        CalendarEntry *entry = eventAt("20240312 0930", "20240312 1045");
        QPointer<EventEditor> editor = showEventEditor(entry);
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // The start has to come first, because leaving it may move the end before the end is
        // typed.
        for (const auto &[field, typed] :
             {std::pair{editor->startField(), startTyped}, std::pair{editor->endField(), endTyped}}) {
            QTimeEdit *time = field->timePart()->editor;
            // Taking the focus here also makes the field before it lose it, which is what sets off
            // the comparison of start and end.
            time->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(time->hasFocus());
            // Puts the digits into the hours, whatever section the focus change selected.
            time->setSelectedSection(QDateTimeEdit::HourSection);
            QTest::keyClicks(time, typed);
        }
        // Leaves the end field too, so that its typed value is settled and compared with the start
        // before OK is pressed.
        editor->titleField()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->titleField()->hasFocus());
        pressOk(editor);
        QTRY_VERIFY(!editor);
        QCOMPARE(entry->start(), wallAt(start.constData()));
        QCOMPARE(entry->end(), wallAt(end.constData()));
    }

    // Categories added, renamed or removed reach every open event editor;
    // the choice made in an editor stays while its category exists.
    void categoryListsFollowTheCategories()
    {
        auto *work = new EventCategory(3, u"Work"_s, Qt::white);
        CalendarEntry *entry = eventAt("20240312 0930", "20240312 1045");
        QPointer<EventEditor> chosen = showEventEditor(entry);
        QPointer<EventEditor> untouched = showEventEditor(entry);
        // A task's editor has no category list, so the refreshes below must also get past an open
        // editor that lacks one.
        QPointer<EventEditor> task = showEventEditor(dailyTask());
        // Index 0 is the empty item, so index 1 is Work. The choice is made in the editor and not
        // yet in the entry.
        chosen->categoryList()->setCurrentIndex(1);

        new EventCategory(7, u"Gym"_s, Qt::white);
        // Renamed after it was chosen in one editor, so the refresh cannot find the choice again
        // by its old label.
        work->setLabel(u"Job"_s);
        refreshEventEditorCategories();
        for (EventEditor *editor : {chosen.data(), untouched.data()})
            QCOMPARE(listItems(editor->categoryList()),
                     (QStringList{QString(), u"Job"_s, u"Gym"_s}));
        // The choice belongs to the category and not to its label, so it now reads "Job".
        QCOMPARE(chosen->categoryList()->currentText(), u"Job"_s);
        QCOMPARE(untouched->categoryList()->currentText(), QString());

        delete work;
        refreshEventEditorCategories();
        QCOMPARE(listItems(chosen->categoryList()), (QStringList{QString(), u"Gym"_s}));
        // The chosen category is gone, so the choice falls back to the empty item; it does not
        // slip to Gym, which now stands at index 1.
        QCOMPARE(chosen->categoryList()->currentText(), QString());
        pressOk(chosen);
        QCOMPARE(entry->category(), 0);
    }

    // "Cate&gories..." opens the one category manager, a child of the
    // editor that asked first, which goes with that editor.
    void categoriesButtonShowsOneManager()
    {
        QPointer<EventEditor> first = showEventEditor(eventAt("20240312 0930", "20240312 1045"));
        QPointer<EventEditor> second = new EventEditor(false, wallAt("20240313 0000"));
        second->show();
        buttonNamed(first, u"Cate&gories..."_s)->click();
        // Finding the manager among the first editor's children shows which editor owns it.
        QPointer<EventCategoryManager> manager = first->findChild<EventCategoryManager *>();
        QVERIFY(manager);
        QVERIFY(manager->isVisible());
        buttonNamed(second, u"Cate&gories..."_s)->click();
        // The second request uses the manager that is already open, so the second editor gets none
        // of its own.
        QVERIFY(!second->findChild<EventCategoryManager *>());
        // Hidden but still alive, the manager has to be shown again by the second button, not
        // built anew.
        manager->hide();
        buttonNamed(second, u"Cate&gories..."_s)->click();
        QVERIFY(manager->isVisible());
        // Deleting a widget destroys its children at once, so the next check does not have to wait
        // for the event loop.
        delete first.data();
        QVERIFY(!manager);
    }

    // Pictures for a person to look at (QUILLOMAR_SCREENSHOTS).
    void pictures()
    {
        new EventCategory(3, u"Work"_s, Qt::white);
        setRecentLocations({u"Meeting room 2"_s});
        CalendarEntry *meeting = eventAt("20240312 0930", "20240312 1045");
        meeting->setSubject(u"Planning <b>meeting</b>"_s);
        meeting->setLocation(u"Meeting room 2"_s);
        meeting->setCategory(3);
        meeting->setNotes(u"Bring the figures of the first quarter.\nAsk about the budget."_s);
        meeting->setRecurrence(u"W1D0100000"_s);
        meeting->setRecurrenceDuration(u"A10"_s);
        meeting->setReminder(u"15 minutes"_s);
        CalendarEntry *task = dailyTask();
        task->setCompleted(40);
        task->setPriority(3);
        task->setRecurrence(u"O4/7/1"_s);
        task->setRecurrenceDuration(u"B20241231"_s);
        for (CalendarEntry *entry : {meeting, task}) {
            const QString name = entry->isTask() ? u"editor-task"_s : u"editor-event"_s;
            EventEditor *editor = showEventEditor(entry);
            QVERIFY(keepPicture(editor, name + u"-details"_s));
            // Pressed after the first picture and before the second, since the second is to show
            // the recurrence settings.
            editor->recurrenceButton()->click();
            QVERIFY(keepPicture(editor, name + u"-recurrence"_s));
        }
    }
};

QUILLOMAR_TEST_MAIN(TestEventEditor)
#include "tst_EventEditor.moc"
