/*
 * Drives the calendar window through its named actions, the command that shows it and a close,
 * then checks the view, the status line and what is left in the options, the shortcut file and the
 * calendar. The window is a single instance, but its options, its static key table and its file
 * outlive it. init() therefore resets these before each test, and cleanup() deletes the windows
 * before it empties the calendar. Tests put options, entries and shortcut files in place first and
 * create the window afterwards, so that it starts from them.
 */
#include "calendar/CalendarWindow.h"
#include "calendar/dialogs/EventEditor.h"
#include "calendar/dialogs/TaskPad.h"
#include "calendar/views/CalendarGrid.h"
#include "calendar/views/DayCalendarWidget.h"
#include "calendar/views/MonthCalendarWidget.h"
#include "calendar/views/WeekCalendarWidget.h"

#include "contacts/Contact.h"
#include "app/Config.h"
#include "calendar/views/DatePicker.h"
#include "support/CalendarFixture.h"
#include "support/GoldenFile.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "widgets/IconRegistry.h"
#include "widgets/ShortcutFile.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name must be that of an existing action, as the result is used without a check.
QKeySequence keyOf(const CalendarWindow *window, const char *name)
{
    return window->action(QLatin1String(name))->shortcut();
}

// Hidden editors are left out: a closed one may still be among the top-level widgets, yet no
// longer counts as open.
QList<EventEditor *> openEditors()
{
    QList<EventEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<EventEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// The task becomes part of the calendar by being constructed. It lies on 18 March, the day after
// the fixed clock's today, so it is not overdue unless a test moves it.
CalendarEntry *addTask(const QString &subject)
{
    auto *task = new CalendarEntry(0, CalendarEntry::TaskFlag);
    task->setSubject(subject);
    task->setStart(wallAt("20270318 0900"));
    task->setEnd(wallAt("20270318 1000"));
    return task;
}

// Counts in the calendar itself rather than in the task pad, so a row that merely vanished from
// the pad would not pass for a deleted task.
int taskCount()
{
    int count = 0;
    for (const CalendarEntry *entry : calendarEntries())
        count += entry->isTask() ? 1 : 0;
    return count;
}

} // namespace

class TestCalendarWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The status texts are compared word for word, so the month names must not depend on the
        // machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // The program's start-up loads its icon names; the window shows
        // the buttons as it would there.
        QVERIFY(loadIcons());
    }

    void init()
    {
        resetConfigDefaults();
        resetCalendar();
        setCalendarClock([] { return QDateTime(QDate(2027, 3, 17), QTime(12, 0)); });
        // The file and the static key table both survive a window. Without clearing them, the keys
        // of one test would reach the window of the next and hide those of the scheme.
        QFile::remove(CalendarWindow::shortcutFilePath());
        CalendarWindow::calendarShortcuts().clear();
    }

    void cleanup()
    {
        // Deleting one window may take others with it. The guarded pointers then turn null, and
        // deleting null does nothing, so no window is deleted twice.
        QList<QPointer<QWidget>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // Widgets with a parent are skipped, since they are deleted along with it.
            if (!widget->parentWidget())
                windows.append(widget);
        }
        for (const QPointer<QWidget> &window : std::as_const(windows))
            delete window.data();
        // The windows go first, so no view is left showing entries when the calendar is emptied
        // below. The instance pointer has to be null again, or the next test would meet an old
        // window.
        QVERIFY(!CalendarWindow::instance());
        dropPendingModalActions();
        resetCalendar();
    }

    // The command always brings the one window back on today, whatever day
    // the user left it on and even when it was minimised.
    void showingReturnsToToday()
    {
        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->view()->grid()->currentDate(), QDate(2027, 3, 17));

        // Moves both things the command has to undo, the date and the window state, before it is
        // called again.
        window->view()->goToDate(QDate(2026, 10, 2), true);
        window->showMinimized();
        showCalendarWindow();
        QCOMPARE(CalendarWindow::instance(), window);
        QVERIFY(!window->isMinimized());
        QCOMPARE(window->view()->grid()->currentDate(), QDate(2027, 3, 17));
        QCOMPARE(window->statusLabel()->text(), u"17 March 2027"_s);
    }

    // "&Close" only hides: the same window comes back with its view. A close
    // by the title bar ends it and remembers where it stood.
    void closeHidesAndTheTitleBarEnds()
    {
        // Not the default view, so the check after reopening can tell a kept view from a newly
        // made default one.
        setConfigString(Cfg::CalendarView, u"W"_s);
        showCalendarWindow();
        // A guarded pointer, because the second half of the test waits for the window to be
        // deleted.
        QPointer<CalendarWindow> window = CalendarWindow::instance();
        window->action(u"CloseWindow"_s)->trigger();
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        showCalendarWindow();
        QCOMPARE(CalendarWindow::instance(), window.data());
        QVERIFY(qobject_cast<WeekCalendarWidget *>(window->view()));

        // close() sends the same close event as the title bar, whereas the action above only hides
        // the window.
        window->close();
        // The deletion may wait for the event loop, so the check is retried instead of made once.
        QTRY_VERIFY(!window);
        QVERIFY(!CalendarWindow::instance());
        QVERIFY(!configString(Cfg::WindowSizeCalendar).isEmpty());
        QVERIFY(!configString(Cfg::WindowGeometryCalendar).isEmpty());
        // With the old window gone, the command has to build a new one.
        showCalendarWindow();
        QVERIFY(CalendarWindow::instance());
    }

    // The remembered view, an unknown code giving the day view; each shows
    // its range on the status line.
    void viewFromTheOption_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("status");
        // The two-week and the month view share a class, so only the status text tells them apart.
        // The month covers 42 days from the last Monday before the first of the month; as 1 March
        // 2027 is itself a Monday, it starts a full week earlier, on 22 February.
        QTest::newRow("day") << u"D"_s << u"DayCalendarWidget"_s << u"17 March 2027"_s;
        QTest::newRow("week") << u"W"_s << u"WeekCalendarWidget"_s
                              << u"15 March 2027 - 21 March 2027"_s;
        QTest::newRow("two weeks") << u"F"_s << u"MonthCalendarWidget"_s
                                   << u"15 March 2027 - 28 March 2027"_s;
        QTest::newRow("month") << u"M"_s << u"MonthCalendarWidget"_s
                               << u"22 February 2027 - 4 April 2027"_s;
        QTest::newRow("unknown code") << u"X"_s << u"DayCalendarWidget"_s << u"17 March 2027"_s;
        QTest::newRow("lower case") << u"m"_s << u"DayCalendarWidget"_s << u"17 March 2027"_s;
    }

    void viewFromTheOption()
    {
        QFETCH(QString, code);
        QFETCH(QString, host);
        QFETCH(QString, status);
        setConfigString(Cfg::CalendarView, code);
        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        // The class name from the meta object lets a single comparison serve each row, without a
        // cast for each type.
        QCOMPARE(QString::fromLatin1(window->view()->metaObject()->className()), host);
        QCOMPARE(window->statusLabel()->text(), status);
        QCOMPARE(window->centralWidget(), window->view());
    }

    // Every switch keeps the grid's date and remembers the view.
    void switchingViewsKeepsTheDate()
    {
        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        // A Wednesday inside August, far from the clock's today, so a view that fell back to today
        // would show another range in each step.
        const QDate date(2027, 8, 11);
        window->view()->goToDate(date, true);
        // The month comes first and again last, so the date has to survive both the narrowing down
        // to one day and the widening after it. August 2027 begins on a Sunday, which puts the
        // start of its six weeks on Monday 26 July.
        const struct
        {
            const char *action;
            const char *code;
            const char *status;
        } steps[] = {
                {"ViewMonth", "M", "26 July 2027 - 5 September 2027"},
                {"ViewWeek", "W", "9 August 2027 - 15 August 2027"},
                {"ViewFortnight", "F", "9 August 2027 - 22 August 2027"},
                {"ViewDay", "D", "11 August 2027"},
                {"ViewMonth", "M", "26 July 2027 - 5 September 2027"},
        };
        for (const auto &step : steps) {
            QPointer<CalendarWidget> before = window->view();
            window->action(QLatin1String(step.action))->trigger();
            // Checked at once, without a retry: the old view has to be gone by the time the action
            // returns.
            QVERIFY2(!before, step.action);
            QCOMPARE(window->view()->grid()->currentDate(), date);
            QCOMPARE(configString(Cfg::CalendarView), QString::fromLatin1(step.code));
            QCOMPARE(window->statusLabel()->text(), QString::fromLatin1(step.status));
            // One open host means the replaced view has also left the list.
            QCOMPARE(CalendarWidget::openCalendarWidgets().size(), 1);
        }
        window->action(u"GoToday"_s)->trigger();
        QCOMPARE(window->view()->grid()->currentDate(), QDate(2027, 3, 17));
    }

    // The scheme is found whatever the case of the option; an unknown one
    // sets no key at all.
    void keymapSchemes_data()
    {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<QStringList>("keys"); // NewEvent, NewTask, Properties, Delete
        // An empty text means that the scheme gives the action no key.
        QTest::newRow("Classic") << u"Classic"_s
                                 << QStringList{u"Ctrl+N"_s, u"Ctrl+K"_s, u"Alt+Enter"_s,
                                                u"Ctrl+D"_s};
        QTest::newRow("linux") << u"linux"_s
                               << QStringList{u"Ctrl+N"_s, u"Ctrl+Shift+N"_s, QString(),
                                              u"Del"_s};
        // The empty name leaves the option untouched, so this row describes what the default
        // options give.
        QTest::newRow("default") << QString()
                                 << QStringList{u"Ctrl+N"_s, u"Ctrl+Shift+N"_s, u"Alt+Enter"_s,
                                                u"Ctrl+D"_s};
        QTest::newRow("MACOSX") << u"MACOSX"_s
                                << QStringList{u"Ctrl+N"_s, u"Ctrl+Shift+N"_s, QString(),
                                               u"Ctrl+Backspace"_s};
        QTest::newRow("emacs") << u"emacs"_s
                               << QStringList{QString(), QString(), QString(), QString()};
    }

    void keymapSchemes()
    {
        QFETCH(QString, keymap);
        QFETCH(QStringList, keys);
        if (!keymap.isEmpty())
            setConfigString(Cfg::DefaultKeymap, keymap);
        // init() removed the shortcut file, so the keys can only come from the scheme.
        CalendarWindow window;
        const char *names[] = {"NewEvent", "NewTask", "Properties", "Delete"};
        for (int i = 0; i < 4; ++i) {
            // Portable text is parsed the same way on each platform and in each language.
            QCOMPARE(keyOf(&window, names[i]),
                     QKeySequence(keys.at(i), QKeySequence::PortableText));
            // The static table has to agree with the actions, since it is what remains once the
            // window is gone.
            QCOMPARE(CalendarWindow::calendarShortcuts().value(QLatin1String(names[i])),
                     keyOf(&window, names[i]));
        }
        // Qt keeps the Enter of the keypad apart from Return on the main block. The comparison
        // above parses both sides from the same word, so this line pins down which key is meant.
        if (keys.at(2) == u"Alt+Enter"_s)
            QCOMPARE(keyOf(&window, "Properties")[0].key(), Qt::Key_Enter);
    }

    // A file written by hand in the shortcut file's layout: its keys are
    // the window's, an action it does not name has none, and a close by the
    // title bar writes it back sorted by name.
    void shortcutFileRoundTrips()
    {
        const GoldenCase golden(u"calendar/data/shortcuts-calendar"_s, u"hand-written"_s);
        QFile file(CalendarWindow::shortcutFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(golden.input());
        file.close();

        // The classic scheme gives NewTask the key Ctrl+K. That NewTask has none below shows that
        // the file replaces the scheme and is not merged into it.
        setConfigString(Cfg::DefaultKeymap, u"classic"_s);
        showCalendarWindow();
        QPointer<CalendarWindow> window = CalendarWindow::instance();
        QCOMPARE(keyOf(window, "GoToday"), QKeySequence(Qt::Key_F8));
        QCOMPARE(keyOf(window, "Delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QCOMPARE(keyOf(window, "ViewMonth"), QKeySequence(Qt::ALT | Qt::Key_4));
        QVERIFY(keyOf(window, "CloseWindow").isEmpty());
        QVERIFY(keyOf(window, "NewTask").isEmpty());

        window->close();
        // The file is read only after the window is gone, so its closing work is done by then.
        QTRY_VERIFY(!window);
        QUILLOMAR_COMPARE_GOLDEN(golden, readFileBytes(CalendarWindow::shortcutFilePath()));
    }

    // The editor's OK writes the file at once; hiding the window by
    // "&Close" neither loses nor rewrites it.
    void editedKeysAreWrittenOnOk()
    {
        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        window->action(u"KeyboardShortcuts"_s)->trigger();
        QVERIFY(window->shortcutDialog());
        // One key is changed and one taken away; an empty sequence stands for no key.
        const ShortcutList edits{{u"GoToday"_s, QKeySequence(u"Alt+Shift+T"_s)},
                                 {u"NewEvent"_s, QKeySequence()}};
        // Emitting the dialog's signal takes the place of pressing OK. The list is a local object
        // passed by address, so it must live until the emission returns.
        emit window->shortcutDialog()->shortcutsChanged(&edits);
        QCOMPARE(keyOf(window, "GoToday"), QKeySequence(u"Alt+Shift+T"_s));

        QMap<QString, QKeySequence> written;
        QVERIFY(readShortcutFile(CalendarWindow::shortcutFilePath(), written));
        QCOMPARE(written.value(u"GoToday"_s), QKeySequence(u"Alt+Shift+T"_s));
        // value() also gives an empty sequence for a missing name. Asking contains() first proves
        // that the removed key is written as an empty entry and not left out.
        QVERIFY(written.contains(u"NewEvent"_s));
        QVERIFY(written.value(u"NewEvent"_s).isEmpty());
        // An action outside the edits is in the file as well: the whole table is written, not just
        // the changes.
        QCOMPARE(written.value(u"CloseWindow"_s), QKeySequence(u"Ctrl+W"_s));

        window->action(u"CloseWindow"_s)->trigger();
        QCOMPARE(CalendarWindow::instance(), window);
        // Emptied so that the last comparison can rest only on the second reading.
        written.clear();
        QVERIFY(readShortcutFile(CalendarWindow::shortcutFilePath(), written));
        QCOMPARE(written.value(u"GoToday"_s), QKeySequence(u"Alt+Shift+T"_s));
    }

    // With the task pad focused the two actions act on its selected rows;
    // with the grid focused on the grid's selection, of which there is none.
    void taskPadFocusDecidesTheTarget()
    {
        setConfigInt(Cfg::DisabledConfirmations, 0x80000);
        addTask(u"Buy stamps"_s);
        addTask(u"Post the parcel"_s);
        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        // Focus takes effect only in the active window, and the checks below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QAction *properties = window->action(u"Properties"_s);
        QAction *remove = window->action(u"Delete"_s);
        TaskPad *pad = window->view()->taskPad();
        QCOMPARE(pad->topLevelItemCount(), 2);

        pad->setFocus();
        // Focus alone is not enough: with no row selected there is nothing to act on.
        QVERIFY(!properties->isEnabled());
        pad->selectAll();
        QVERIFY(properties->isEnabled());
        QVERIFY(remove->isEnabled());

        // The two rows of the pad stay selected. If focus were ignored, the actions would remain
        // enabled and still reach the tasks.
        window->view()->grid()->setFocus();
        QTRY_VERIFY(!properties->isEnabled());
        QVERIFY(!remove->isEnabled());
        // A disabled action does not trigger, so the slots are called directly. They must do
        // nothing by themselves when the grid has no selection.
        window->slotDelete();
        window->slotProperties();
        QCOMPARE(taskCount(), 2);
        QVERIFY(openEditors().isEmpty());

        pad->setFocus();
        QTRY_VERIFY(properties->isEnabled());
        properties->trigger();
        // One editor opens for each selected task. They are closed before the deletion, which then
        // acts on the same two rows.
        QCOMPARE(openEditors().size(), 2);
        for (EventEditor *editor : openEditors())
            editor->close();
        remove->trigger();
        QCOMPARE(taskCount(), 0);
    }

    // Pictures of the four views over a small calendar, for a person to look
    // at (QUILLOMAR_SCREENSHOTS); the side column shows the whole picker and
    // every task in each.
    void viewsOverAFixtureCalendar()
    {
        auto *conference = new CalendarEntry(0, CalendarEntry::AllDayFlag);
        conference->setSubject(u"Conference in Lisbon"_s);
        conference->setStart(wallAt("20270319 0000"));
        conference->setEnd(wallAt("20270322 0000"));
        const struct
        {
            const char *subject;
            const char *location;
            const char *start;
            const char *end;
        } meetings[] = {
                {"Budget review", "", "20270317 0900", "20270317 1000"},
                {"Design meeting", "Room 4", "20270317 0930", "20270317 1100"},
                {"Quarterly planning with the regional sales managers and the finance team",
                 "Main hall", "20270318 1000", "20270318 1200"},
        };
        for (const auto &meeting : meetings) {
            auto *entry = new CalendarEntry(0, 0);
            entry->setSubject(QString::fromUtf8(meeting.subject));
            entry->setLocation(QString::fromUtf8(meeting.location));
            entry->setStart(wallAt(meeting.start));
            entry->setEnd(wallAt(meeting.end));
        }
        // Moved to 10 March, a week before the clock's today, to have one task in the past beside
        // a completed one and an open one.
        CalendarEntry *overdue = addTask(u"Renew the passport"_s);
        overdue->setStart(wallAt("20270310 1100"));
        overdue->setEnd(wallAt("20270310 1200"));
        addTask(u"Send the minutes"_s)->setCompleted(100);
        // The tags belong to the title, so the picture reveals whether the pad draws them as they
        // stand or takes them for formatting.
        addTask(u"<b>Plain text</b> & a long title that has to be cut somewhere"_s);
        // Born on 18 March, so the anniversary falls on the day after today, inside the week,
        // fortnight and month ranges.
        new Contact(0, QString(), u"Ada"_s, u"Lovelace"_s, u"ada@example.org"_s, QString(),
                    QString(), 0, QString(), ContactDetails(), ContactDetails(), QString(),
                    QString(), QString(), 0, QDate(1980, 3, 18), QString());

        showCalendarWindow();
        CalendarWindow *window = CalendarWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A toolbar button without its picture shows its text instead.
        const auto *toolBar = window->findChild<QToolBar *>();
        QVERIFY(toolBar);
        for (const QAction *action : toolBar->actions()) {
            // Separators and embedded widgets have no icon of their own and would fail the check
            // for no reason.
            if (!action->isSeparator() && !qobject_cast<const QWidgetAction *>(action))
                QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
        }
        for (const char *view : {"ViewDay", "ViewWeek", "ViewFortnight", "ViewMonth"}) {
            window->action(QLatin1String(view))->trigger();
            QVERIFY(keepPicture(window, u"calendar-"_s + QLatin1String(view)));
            DatePicker *picker = window->view()->datePicker();
            // At least the size hint in both directions, so no week or column of the picker is cut
            // off. The grid must still be wider than the picker.
            QVERIFY2(picker->height() >= picker->sizeHint().height(), view);
            QVERIFY2(picker->width() >= picker->sizeHint().width(), view);
            // The completed task counts too; finishing a task does not take it off the pad.
            QCOMPARE(window->view()->taskPad()->topLevelItemCount(), 3);
            QVERIFY2(window->view()->grid()->width() > picker->width(), view);
        }
        // cleanup() has no call for contacts, so the one made here is removed by the test itself.
        Contact::clearAll();
    }

    void titleAndMenus()
    {
        // Built directly and never shown, so title, menus and status line must be complete after
        // construction. It is destroyed on return, before cleanup() checks that no instance is
        // left.
        CalendarWindow window;
        QVERIFY(window.windowTitle().startsWith(u"Calendar - "_s));
        QStringList menus;
        // The texts keep the ampersands that mark the access keys, so a changed key letter fails
        // here as well.
        for (QAction *entry : window.menuBar()->actions()) {
            if (!entry->isSeparator())
                menus.append(entry->text());
        }
        QCOMPARE(menus, (QStringList{u"&File"_s, u"&Edit"_s, u"&View"_s, u"&Tools"_s,
                                     u"&Window"_s, u"&Help"_s}));
        QCOMPARE(window.statusLabel()->text(), u"17 March 2027"_s);
        QCOMPARE(window.toolBar()->objectName(), u"Calendar Toolbar"_s);
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarWindow)
#include "tst_CalendarWindow.moc"
