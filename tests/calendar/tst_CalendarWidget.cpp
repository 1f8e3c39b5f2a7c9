/*
 * Checks the widget that sets a calendar grid beside a date picker and a task pad. The subject is
 * the traffic between these parts: a range reported by the grid goes out through the host and then
 * moves the picker, a clicked picker day moves the grid, and a selected task is announced by the
 * host. The list of open hosts and the common refresh are covered too. Each test starts with
 * default options, an empty calendar and the clock fixed at 17 March 2027, all set before a host
 * is built.
 */
#include "calendar/CalendarWindow.h"
#include "calendar/dialogs/TaskPad.h"
#include "calendar/views/CalendarGrid.h"
#include "calendar/views/DatePicker.h"
#include "calendar/views/DayCalendarWidget.h"
#include "calendar/views/MonthCalendarWidget.h"
#include "calendar/views/WeekCalendarWidget.h"

#include "app/Config.h"
#include "support/CalendarFixture.h"
#include "support/TestEnvironment.h"
#include "widgets/kQHBoxWidget.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Finds the cell by counting days from the first shown one, so 24 March 2027 in a table starting
// on 28 February is cell 24. The colour is what stands between the first two quotation marks of
// the cell's text. The day must lie within the shown table, or the index is out of range.
QString colourOf(const DatePicker *picker, const QDate &day)
{
    const QString text = picker->dayLabels().at(int(picker->firstShownDay().daysTo(day)))->text();
    const qsizetype start = text.indexOf(u'"') + 1;
    return text.mid(start, text.indexOf(u'"', start) - start);
}

} // namespace

class TestCalendarWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The weekday titles expected below are English, so the locale is fixed instead of taken
        // from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void init()
    {
        resetConfigDefaults();
        resetCalendar();
        setCalendarClock([] { return QDateTime(QDate(2027, 3, 17), QTime(12, 0)); });
    }

    void cleanup()
    {
        resetCalendar();
    }

    // The picker shows the middle of what the grid shows: the one day of a
    // day view, the Thursday of a week, the Sunday of a six-week month's
    // third row.
    void pickerFollowsTheMiddleOfTheRange_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("middle");
        // The middle is the first day plus half the distance to the last, rounded down. The
        // fortnight spans 13 days, giving 6 and so 21 March; the six weeks span 41, giving 20 and
        // so 14 March.
        QTest::newRow("day") << QDate(2027, 5, 3) << QDate(2027, 5, 3) << QDate(2027, 5, 3);
        QTest::newRow("week") << QDate(2027, 3, 15) << QDate(2027, 3, 21) << QDate(2027, 3, 18);
        QTest::newRow("fortnight") << QDate(2027, 3, 15) << QDate(2027, 3, 28)
                                   << QDate(2027, 3, 21);
        QTest::newRow("six weeks") << QDate(2027, 2, 22) << QDate(2027, 4, 4)
                                   << QDate(2027, 3, 14);
        QTest::newRow("across the year") << QDate(2027, 12, 27) << QDate(2028, 1, 2)
                                         << QDate(2027, 12, 30);
    }

    void pickerFollowsTheMiddleOfTheRange()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, middle);
        WeekCalendarWidget host;
        QSignalSpy passedOn(&host, &CalendarWidget::rangeChanged);
        // The signal is emitted by hand, so a week host can be given ranges that its own grid
        // would not show.
        emit host.grid()->rangeChanged(first, last);
        QCOMPARE(host.datePicker()->date(), middle);
        // Exactly one: moving the picker must not send the range out a second time.
        QCOMPARE(passedOn.size(), 1);
        QCOMPARE(passedOn.at(0).at(1).toDate(), last);
    }

    // The window's status line hears of a new range before the picker
    // moves, so both show the same weeks.
    void rangeReachesTheWindowBeforeThePicker()
    {
        WeekCalendarWidget host;
        QDate pickerSeen;
        connect(&host, &CalendarWidget::rangeChanged, this,
                [&] { pickerSeen = host.datePicker()->date(); });
        // While the signal runs the picker stands on the requested Wednesday; only afterwards does
        // it move to the Thursday in the middle of that week.
        host.goToDate(QDate(2027, 6, 9), false);
        QCOMPARE(pickerSeen, QDate(2027, 6, 9));
        QCOMPARE(host.datePicker()->date(), QDate(2027, 6, 10));
    }

    void clickedPickerDayMovesTheGrid()
    {
        DayCalendarWidget host;
        host.resize(700, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QDate target(2027, 4, 2);
        DatePicker *picker = host.datePicker();
        // The cell is looked up before the click, because the click turns the table to April. From
        // 28 February to 2 April is 33 days, so it is cell 33.
        QTest::mouseClick(picker->dayLabels().at(int(picker->firstShownDay().daysTo(target))),
                          Qt::LeftButton);
        QCOMPARE(host.grid()->currentDate(), target);
        QCOMPARE(picker->date(), target);
    }

    void taskSelectionIsPassedOn()
    {
        // Constructing the entry puts it into the calendar, with no separate call to add it. It
        // exists before the host, so the task pad lists it from the start.
        auto *task = new CalendarEntry(0, CalendarEntry::TaskFlag);
        task->setSubject(u"Water the plants"_s);
        task->setStart(wallAt("20270317 0900"));
        task->setEnd(wallAt("20270317 1000"));
        MonthCalendarWidget host(nullptr, 6, 6);
        QSignalSpy selection(&host, &CalendarWidget::selectionChanged);
        QCOMPARE(host.taskPad()->topLevelItemCount(), 1);
        host.taskPad()->topLevelItem(0)->setSelected(true);
        QVERIFY(selection.size() >= 1);
    }

    void hostsJoinAndLeaveTheOpenList()
    {
        QVERIFY(CalendarWidget::openCalendarWidgets().isEmpty());
        // The refresh has to cope with no open host at all, here and again after both have gone.
        refreshCalendarWidgets();
        {
            DayCalendarWidget day;
            MonthCalendarWidget month(nullptr, 2, 6);
            // The comparison includes the order, which is the order of creation.
            QCOMPARE(CalendarWidget::openCalendarWidgets(),
                     (QList<CalendarWidget *>{&day, &month}));
        }
        QVERIFY(CalendarWidget::openCalendarWidgets().isEmpty());
        refreshCalendarWidgets();
    }

    // An event added after the view was built turns its day blue once the
    // views are refreshed.
    void refreshRecoloursThePicker()
    {
        WeekCalendarWidget host;
        const QDate day(2027, 3, 24);
        // Black first, so that the blue further down can only come from the new entry. The day
        // differs from the clock's today, which has a colour of its own.
        QCOMPARE(colourOf(host.datePicker(), day), u"black"_s);
        auto *entry = new CalendarEntry(0, 0);
        entry->setStart(wallAt("20270324 1000"));
        entry->setEnd(wallAt("20270324 1100"));
        refreshCalendarWidgets();
        QCOMPARE(colourOf(host.datePicker(), day), u"blue"_s);
    }

    void monthHeaderStandsOverTheCells()
    {
        MonthCalendarWidget host(nullptr, 6, 6);
        QStringList titles;
        for (const QLabel *label : host.headerRow()->findChildren<QLabel *>())
            titles.append(label->text());
        QCOMPARE(titles, (QStringList{u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s, u"Thursday"_s,
                                      u"Friday"_s, u"Sat/Sun"_s}));
        host.resize(900, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Compared with the viewport, not the whole grid, because a scroll bar takes its width
        // from the cells. The layout may settle only in the event loop, hence the retry.
        QTRY_COMPARE(host.headerRow()->maximumWidth(), host.grid()->viewport()->width());
        QCOMPARE(host.focusProxy(), host.grid());
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarWidget)
#include "tst_CalendarWidget.moc"
