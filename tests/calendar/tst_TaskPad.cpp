/*
 * Fills the calendar with a few tasks, puts task pads over them and checks rows, order, ticking,
 * deletion, menus and refreshes. The clock stands still, and tasks are due a number of seconds
 * from it. A pad reads the calendar when it is constructed; later changes reach it through the
 * calendar's refresh hook, which is empty unless a test installs a PadRefreshCounter, and the
 * rebuild then waits for the event loop. Answers to menus and message boxes are queued before the
 * call that opens them, because that call returns only after the answer.
 */
#include "app/Config.h"
#include "calendar/dialogs/EventEditor.h"
#include "calendar/dialogs/TaskPad.h"
#include "calendar/dialogs/TaskPadItem.h"
#include "events/CalendarEntry.h"
#include "support/CalendarFixture.h"
#include "support/MessageBoxRecorder.h"
#include "support/OpenEventEditors.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written to Cfg::DisabledConfirmations by contextMenuActsOnItsRow(), where "&Delete" has to
// remove a task without a question. cleanup() sets the option back to 0.
constexpr int NoDeleteEntryQuestion = 0x80000;

// The clock stands at noon on a Monday.
const QDateTime Now = wallAt("20270315 1200");

// A task due offset seconds from now (an all-day one on that day).
CalendarEntry *task(const QString &subject, qint64 offset, int completed = 0,
                    bool allDay = false)
{
    // The new entry is part of the calendar at once: the tests add it nowhere and still find it in
    // calendarEntries().
    auto *entry = new CalendarEntry(0, CalendarEntry::TaskFlag
                                               | (allDay ? quint32(CalendarEntry::AllDayFlag) : 0u));
    entry->setSubject(subject);
    entry->setStart(Now.addDays(-1));
    // The offset is added to the moment, not to the wall clock, so the task is due exactly that
    // many seconds away even if local time were to shift in between. With 3600 it is due at 13:00.
    const QDateTime due = wallOfMoment(momentOfWall(Now).addSecs(offset));
    // An all-day task keeps the date alone. With offset 0 its end is 00:00 today, twelve hours
    // before the fixed clock, and it must still not count as overdue.
    entry->setEnd(allDay ? wallClock(due.date(), QTime(0, 0)) : due);
    entry->setCompleted(completed);
    return entry;
}

// The titles from top to bottom, so comparing them checks the order as well as the content.
QStringList titles(const TaskPad *pad)
{
    QStringList texts;
    for (int i = 0; i < pad->topLevelItemCount(); ++i)
        texts << pad->topLevelItem(i)->text(0);
    return texts;
}

// The first row with this title, or null. Callers use the result unchecked, so the title must be
// on the pad at that moment; the row of a deleted task has an empty text and is not found by its
// old title.
TaskPadItem *rowTitled(const TaskPad *pad, const QString &title)
{
    for (int i = 0; i < pad->topLevelItemCount(); ++i) {
        if (pad->topLevelItem(i)->text(0) == title)
            return static_cast<TaskPadItem *>(pad->topLevelItem(i));
    }
    return nullptr;
}

// Searches the calendar and not the pad, so it sees a new or deleted task before any pad has been
// refreshed.
QList<CalendarEntry *> tasksTitled(const QString &title)
{
    QList<CalendarEntry *> found;
    for (CalendarEntry *entry : calendarEntries()) {
        if (entry->subject() == title)
            found.append(entry);
    }
    return found;
}

// Lists the enabled entries of the next pop-up menu and closes it.
void whenPopupListEnabled(QStringList *enabled)
{
    // To be called before the menu opens: the opening call blocks in the menu's own event loop,
    // and the timer fires inside that loop. The list passed in must live until then.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, enabled] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // No menu yet, or one not shown yet: the next tick looks again.
        if (!menu || !menu->isVisible())
            return;
        // Stopped first, so no further tick handles the same menu. Deletion is deferred because
        // this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                enabled->append(action->text());
        }
        // Closes the menu with no entry chosen, which lets the blocked call return.
        menu->close();
    });
    poll->start(5);
}

// Counts the pads' refreshes while it lives, and lets them happen.
class PadRefreshCounter
{
public:
    PadRefreshCounter()
    {
        // The first hook stays empty. The second counts and then passes the refresh on; without
        // that call the pads would keep their old rows, and the tests that wait for new ones would
        // time out.
        setCalendarRefreshHooks({{}, [this] {
                                     ++count;
                                     refreshTaskPads();
                                 }});
    }
    // The hook holds a pointer to this object, so it must not outlive it.
    ~PadRefreshCounter() { setCalendarRefreshHooks({}); }
    // The installed hook belongs to one object. A copy would count nothing, and its destructor
    // would take the hook away from the first.
    PadRefreshCounter(const PadRefreshCounter &) = delete;
    PadRefreshCounter &operator=(const PadRefreshCounter &) = delete;

    int count = 0;
};

} // namespace

// The task pad: what its rows show, their order, ticking tasks off,
// deleting and opening them, and tasks deleted under their rows.
class TestTaskPad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startEmptyStore(); }

    void init()
    {
        resetCalendar();
        setCalendarRefreshHooks({});
        // The clock has to give a moment, so the wall time is converted once and captured by
        // value.
        const QDateTime now = momentOfWall(Now);
        setCalendarClock([now] { return now; });
    }

    void cleanup()
    {
        dropPendingModalActions();
        qDeleteAll(openEventEditorWindows());
        // Undone here and not in the test that sets it, because a failed comparison leaves a test
        // early.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        setCalendarRefreshHooks({});
        resetCalendar();
    }

    // A row's box, font, colour and due text, read from its task.
    void rowLooks_data()
    {
        QTest::addColumn<QString>("subject");
        // Seconds from the fixed clock, negative for the past.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("completed");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("red");
        // Anything below 100 is still open, so the box stays empty at 99. An hour ahead is given
        // in minutes, while the two hours further down are given in hours.
        QTest::newRow("open at 99") << u"Draft"_s << qint64(3600) << 99 << false << u"Draft"_s
                                    << u"60 mins"_s << false << false;
        // A done task is ticked and struck out, and being past its due time no longer turns it
        // red.
        QTest::newRow("done, due yesterday") << u"Sent"_s << qint64(-86400) << 100 << false
                                             << u"Sent"_s << u"24 hours ago"_s << true << false;
        QTest::newRow("all-day due today") << u"Plan"_s << qint64(0) << 0 << true << u"Plan"_s
                                           << u"Today"_s << false << false;
        // The same offset as the timed task above, but an all-day task counts in days: "1 day
        // ago", not "24 hours ago".
        QTest::newRow("all-day due yesterday") << u"Call"_s << qint64(-86400) << 0 << true
                                               << u"Call"_s << u"1 day ago"_s << false << true;
        // A timed task is overdue as soon as its moment has passed; one minute is enough for red.
        QTest::newRow("timed, a minute ago") << u"Pay"_s << qint64(-60) << 0 << false << u"Pay"_s
                                             << u"1 min ago"_s << false << true;
        QTest::newRow("timed, in a minute") << u"Go"_s << qint64(60) << 0 << false << u"Go"_s
                                            << u"1 min"_s << false << false;
        QTest::newRow("no title") << QString() << qint64(7200) << 0 << false << u"[no title]"_s
                                  << u"2 hours"_s << false << false;
        // The subject must come out character for character and not be rendered as rich text.
        QTest::newRow("markup as typed") << u"<i>Fix</i> & <b>ship</b>"_s << qint64(600) << 0
                                         << false << u"<i>Fix</i> & <b>ship</b>"_s
                                         << u"10 mins"_s << false << false;
    }

    void rowLooks()
    {
        QFETCH(QString, subject);
        QFETCH(qint64, offset);
        QFETCH(int, completed);
        QFETCH(bool, allDay);
        QFETCH(bool, ticked);
        QFETCH(bool, red);
        task(subject, offset, completed, allDay);
        TaskPad pad;
        QCOMPARE(pad.topLevelItemCount(), 1);
        auto *row = static_cast<TaskPadItem *>(pad.topLevelItem(0));
        // QTEST fetches the expected value by its column name, which is why "title" and "due" are
        // not fetched above.
        QTEST(row->text(0), "title");
        QTEST(row->text(1), "due");
        QCOMPARE(row->isChecked(), ticked);
        QCOMPARE(row->data(0, Qt::FontRole).value<QFont>().strikeOut(), ticked);
        // The colour sits on the due column. A row without a colour of its own gives a default
        // brush, whose style is not solid, so the style is tested along with the colour.
        const QBrush brush = row->data(1, Qt::ForegroundRole).value<QBrush>();
        QCOMPARE(brush.style() == Qt::SolidPattern && brush.color() == QColor(Qt::red), red);
        // Filling the pad set the box and changed no task.
        QCOMPARE(calendarEntries().first()->completed(), completed);
    }

    // By due moment: an all-day task at the end of its day, done tasks
    // last. A header click sorts by that column, done tasks still last;
    // a refresh sorts ascending again.
    void order()
    {
        // Twenty hours after noon is 08:00 the next day. The tasks are created out of order, so
        // the order of creation cannot pass for the sorted one.
        task(u"Tomorrow 08:00"_s, 20 * 3600);
        task(u"Done"_s, -86400, 100);
        task(u"Today all day"_s, 0, 0, true);
        task(u"Today 18:00"_s, 6 * 3600);
        task(u"Today 09:00"_s, -3 * 3600);
        TaskPad pad;
        QCOMPARE(titles(&pad), (QStringList{u"Today 09:00"_s, u"Today 18:00"_s,
                                            u"Today all day"_s, u"Tomorrow 08:00"_s, u"Done"_s}));
        QVERIFY(pad.header()->isSectionHidden(TaskPadItem::DueKey));

        // Moving the sort indicator makes the header emit the same signal as a click on it.
        pad.header()->setSortIndicator(0, Qt::DescendingOrder);
        QCOMPARE(titles(&pad), (QStringList{u"Tomorrow 08:00"_s, u"Today all day"_s,
                                            u"Today 18:00"_s, u"Today 09:00"_s, u"Done"_s}));
        pad.refresh();
        QCOMPARE(titles(&pad), (QStringList{u"Today 09:00"_s, u"Today 18:00"_s,
                                            u"Today all day"_s, u"Tomorrow 08:00"_s, u"Done"_s}));
        // The refresh has also put the chosen column back to 0, so the earlier click does not come
        // back later.
        QCOMPARE(pad.sortKey(), 0);
    }

    // Ticking a recurring task creates its next occurrence once: unticking
    // sets 0 and keeps the copy, ticking again makes none. The pad is
    // rebuilt after the row's own signal, never inside it.
    void tickingARecurringTask()
    {
        CalendarEntry *daily = task(u"Water plants"_s, 3600);
        // Every day, without end, so there is always a next occurrence to create.
        daily->setRecurrence(u"D1"_s);
        daily->setRecurrenceDuration(u"N"_s);
        PadRefreshCounter refreshes;
        TaskPad pad;
        QPointer<TaskPad> padGuard(&pad);

        // Setting the check state emits the pad's itemChanged signal at once, so the task and its
        // copy can be checked on the next lines without waiting.
        rowTitled(&pad, u"Water plants"_s)->setCheckState(0, Qt::Checked);
        QCOMPARE(daily->completed(), 100);
        QVERIFY(daily->hasFlag(CalendarEntry::NextOccurrenceFlag));
        QCOMPARE(tasksTitled(u"Water plants"_s).size(), 2);
        // Pending, not done: a rebuild deletes the rows, and the signal of one of them is still
        // being handled here. The wait on the next line lets the event loop run it.
        QVERIFY(pad.isRefreshPending());
        QTRY_COMPARE(pad.topLevelItemCount(), 2);
        QCOMPARE(refreshes.count, 1);

        // The done one is last; the copy is open and due tomorrow.
        auto *doneRow = static_cast<TaskPadItem *>(pad.topLevelItem(1));
        // The rebuild has replaced the rows, so this one is fetched anew and identified by its
        // task.
        QCOMPARE(doneRow->task(), daily);
        QVERIFY(doneRow->isChecked());
        doneRow->setCheckState(0, Qt::Unchecked);
        QCOMPARE(daily->completed(), 0);
        // The flag outlives the unticking. It records that the copy exists, and so the second tick
        // adds no third task.
        QVERIFY(daily->hasFlag(CalendarEntry::NextOccurrenceFlag));
        doneRow->setCheckState(0, Qt::Checked);
        QCOMPARE(daily->completed(), 100);
        QCOMPARE(tasksTitled(u"Water plants"_s).size(), 2);
        // Neither of the last two changes added a task, so no further refresh was asked for.
        QCOMPARE(refreshes.count, 1);
        QVERIFY(!pad.isRefreshPending());
    }

    // A one-time task ticked off repaints its row and refreshes nothing.
    void tickingAOneTimeTask()
    {
        CalendarEntry *once = task(u"Once"_s, 3600);
        PadRefreshCounter refreshes;
        TaskPad pad;
        // Creating the task may have set the mark as well; clearing it here makes the check below
        // speak for the tick alone.
        setEntriesChanged(false);
        pad.topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(once->completed(), 100);
        QVERIFY(entriesChanged());
        QCOMPARE(calendarEntries().size(), 1);
        QCOMPARE(refreshes.count, 0);
        QVERIFY(!pad.isRefreshPending());
        // Other columns change no task.
        emit pad.itemChanged(pad.topLevelItem(0), 1);
        QCOMPARE(once->completed(), 100);
    }

    // The deletion walk: its question, and one refresh after it however
    // many tasks went.
    void deleteSelected_data()
    {
        // Answers by button position: 1 deletes, 2 deletes all that are selected, 3 keeps, and 0
        // is a box closed without a choice.
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("questions");
        const QString askA = u"Please confirm that you wish to delete the task 'A'."_s;
        // The question quotes the subject itself, so an untitled task is asked about as '' and not
        // as "[no title]".
        const QString askEmpty = u"Please confirm that you wish to delete the task ''."_s;
        QTest::newRow("delete, keep, delete")
                << QList<int>{1, 3, 1} << QStringList{u"B"_s, u"D"_s}
                << QStringList{askA, u"Please confirm that you wish to delete the task 'B'."_s,
                               askEmpty};
        // The second button covers the current task and those after it: A, B and the untitled one
        // go after a single question.
        QTest::newRow("all selected at once") << QList<int>{2} << QStringList{u"D"_s}
                                              << QStringList{askA};
        // Closing the box keeps that task but does not end the walk; the other two are still asked
        // about.
        QTest::newRow("closed without an answer")
                << QList<int>{0, 0, 0} << QStringList{u"A"_s, u"B"_s, u"[no title]"_s, u"D"_s}
                << QStringList{askA, u"Please confirm that you wish to delete the task 'B'."_s,
                               askEmpty};
    }

    void deleteSelected()
    {
        QFETCH(QList<int>, buttons);
        QFETCH(QStringList, questions);
        task(u"A"_s, 3600);
        task(u"B"_s, 7200);
        task(QString(), 3 * 3600);
        task(u"D"_s, 4 * 3600);
        PadRefreshCounter refreshes;
        TaskPad pad;
        // Rows stand by due time, so the first three are A, B and the untitled task. D is not
        // selected and has to survive every row of the table.
        for (int i = 0; i < 3; ++i)
            pad.topLevelItem(i)->setSelected(true);
        MessageBoxRecorder boxes;
        for (int button : buttons)
            boxes.queueAnswer(button);
        pad.deleteSelected();
        QCOMPARE(boxes.texts(), questions);
        if (!boxes.requests().isEmpty()) {
            QCOMPARE(boxes.requests().first().buttons,
                     (QStringList{u"&Delete"_s, u"&All Selected"_s, u"Do&n't Delete"_s}));
            // Button 3, "Do&n't Delete", so confirming the box without a look deletes nothing.
            QCOMPARE(boxes.requests().first().defaultButton, 3);
        }
        // One refresh if at least one of the four tasks went, and none if all were kept.
        const int expectedRefreshes = calendarEntries().size() < 4 ? 1 : 0;
        QCOMPARE(refreshes.count, expectedRefreshes);
        // The rows are rebuilt later from the event loop; the titles mean something only after
        // that.
        QTRY_VERIFY(!pad.isRefreshPending());
        QTEST(titles(&pad), "left");
    }

    // A right-click selects its row first: "&Delete" takes the task under
    // the pointer, not the rows selected before.
    void contextMenuActsOnItsRow()
    {
        setConfigInt(Cfg::DisabledConfirmations, NoDeleteEntryQuestion);
        task(u"A"_s, 3600);
        task(u"B"_s, 7200);
        task(u"C"_s, 3 * 3600);
        TaskPad pad;
        // A and B are selected beforehand to show that they are not what "&Delete" takes.
        rowTitled(&pad, u"A"_s)->setSelected(true);
        rowTitled(&pad, u"B"_s)->setSelected(true);
        QStringList seen;
        whenPopup(u"&Delete"_s, &seen);
        pad.slotContextMenuRequested(rowTitled(&pad, u"C"_s));
        QCOMPARE(seen, (QStringList{u"&New Task..."_s, u"&Delete"_s, u"&Properties..."_s}));
        // C went and the other two stayed, so the right-click replaced the selection.
        QCOMPARE(tasksTitled(u"C"_s).size(), 0);
        QCOMPARE(calendarEntries().size(), 2);

        whenPopup(u"&Properties..."_s);
        pad.slotContextMenuRequested(rowTitled(&pad, u"A"_s));
        QCOMPARE(openEventEditorWindows().size(), 1);
        // Beside the rows only a new task can be made.
        QStringList enabled;
        whenPopupListEnabled(&enabled);
        // A null item stands for a click on the empty part of the pad.
        pad.slotContextMenuRequested(nullptr);
        QCOMPARE(enabled, QStringList{u"&New Task..."_s});
        whenPopup(u"&New Task..."_s);
        pad.slotContextMenuRequested(nullptr);
        // The editor for the new task is open, but no task has been added yet; the calendar still
        // holds two.
        QCOMPARE(openEventEditorWindows().size(), 2);
        QCOMPARE(calendarEntries().size(), 2);
    }

    // Opening tasks: a double-click, and one editor per selected row.
    void openingTasks()
    {
        task(u"A"_s, 3600);
        task(u"B"_s, 7200);
        TaskPad pad;
        emit pad.itemDoubleClicked(rowTitled(&pad, u"B"_s), 0);
        QCOMPARE(openEventEditorWindows().size(), 1);
        pad.selectAll(true);
        pad.editSelected();
        // One from the double-click and one for each selected row. B thus gets a second editor
        // instead of having its open one reused.
        QCOMPARE(openEventEditorWindows().size(), 3);
    }

    // A task deleted elsewhere: its row shows and does nothing until the
    // pad drops it.
    void taskDeletedUnderItsRow()
    {
        CalendarEntry *gone = task(u"Gone"_s, 3600);
        task(u"Kept"_s, 7200);
        PadRefreshCounter refreshes;
        TaskPad pad;
        // The row is looked up while its title can still be read.
        QTreeWidgetItem *row = rowTitled(&pad, u"Gone"_s);
        row->setSelected(true);
        // Takes the entry out of the calendar and asks for a refresh. The rebuild waits for the
        // event loop, so the row pointer stays valid through the calls up to the QTRY below.
        delete gone;
        QCOMPARE(row->text(0), QString());
        row->setCheckState(0, Qt::Checked);
        emit pad.itemDoubleClicked(row, 0);
        // No answer is queued for a message box, so the walk has to pass over this row without
        // asking.
        pad.deleteSelected();
        QVERIFY(openEventEditorWindows().isEmpty());
        QCOMPARE(calendarEntries().size(), 1);
        QTRY_COMPARE(titles(&pad), QStringList{u"Kept"_s});
        QCOMPARE(refreshes.count, 1);
    }

    // Every pad follows the calendar; a deleted pad leaves the list.
    void everyPadRefreshes()
    {
        PadRefreshCounter refreshes;
        // Held by pointer, so it can be destroyed while the second pad lives on.
        auto first = std::make_unique<TaskPad>();
        TaskPad second;
        QCOMPARE(openTaskPads(), (QList<TaskPad *>{first.get(), &second}));
        task(u"New"_s, 3600);
        calendarChanged();
        QTRY_COMPARE(titles(first.get()), QStringList{u"New"_s});
        // Checked without another wait: the refresh that reached the first pad has to serve both.
        QCOMPARE(titles(&second), QStringList{u"New"_s});
        first.reset();
        QCOMPARE(openTaskPads(), QList<TaskPad *>{&second});
    }

    void screenshot()
    {
        // One task each of the kinds that look different: open, all-day, overdue and done.
        task(u"Book train tickets"_s, 2 * 3600);
        task(u"Quarterly report"_s, 3 * 86400, 0, true);
        task(u"Renew passport"_s, -2 * 86400);
        task(u"Send invoice"_s, -86400, 100);
        TaskPad pad;
        pad.resize(260, 160);
        pad.show();
        QVERIFY(keepPicture(&pad, u"task-pad"_s));
    }
};

// The test class is defined in this source file, so its moc output is included below it.
QUILLOMAR_TEST_MAIN(TestTaskPad)
#include "tst_TaskPad.moc"
