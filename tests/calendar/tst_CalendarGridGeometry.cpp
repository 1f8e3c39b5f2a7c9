/*
 * Checks how the calendar grids map points to dates and back, and how the shown range moves on
 * keys, wheel notches, scroll bar steps and jumps to a date. A position is held in two parts: an
 * origin Monday (or, in the day grid, the day itself) and a scroll bar value that counts weeks
 * from it. Tests drive a grid through goToDate, input events or the bar, then compare origin,
 * value, visible range and emitted signals. Expected dates are literals worked out for a today of
 * Wednesday 12 March 2008, so the clock must be pinned before a grid is built.
 */
#include "CalendarGridFixture.h"
#include "calendar/views/DayCalendarGrid.h"
#include "calendar/views/MonthCalendarGrid.h"
#include "calendar/views/WeekCalendarGrid.h"
#include "support/TestEnvironment.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace gridfixture;

namespace {

// Sends one wheel event to the middle of the viewport. The pixel delta is left null, so the
// vertical angle alone carries the movement: 120 is one notch, a negative angle rolls toward the
// user and moves to later dates.
void roll(CalendarGrid *grid, int angle)
{
    const QPointF centre(grid->viewport()->width() / 2.0, grid->viewport()->height() / 2.0);
    QWheelEvent event(centre, grid->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so a caller can compare the grid's state on
    // the next line without running the event loop.
    QApplication::sendEvent(grid->viewport(), &event);
}

} // namespace

// Each test builds its own grid, so no scroll position or current date passes from one to the
// next. Qt Test runs a slot named with the suffix _data first, then calls its partner once per
// row; names and types given to addColumn have to match those in QFETCH. A failing QCOMPARE or
// QVERIFY returns from the slot at once, which matters wherever something must be restored
// afterwards.
class TestCalendarGridGeometry : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once, ahead of the other slots. Without it, today() and the literals
    // compared with it would no longer agree.
    void initTestCase()
    {
        fixClock();
        useFixedFont();
    }

    // A new grid stands on today, with its origin on the Monday on or before
    // the first of this month a year back.
    void constructionStartsOnToday()
    {
        MonthCalendarGrid grid(nullptr, 6, 6);
        QCOMPARE(grid.currentDate(), today());
        // Today's month began on 1 March 2008; a year back is Thursday 1 March 2007, and the
        // Monday on or before that is 26 February.
        QCOMPARE(grid.firstDate(), QDate(2007, 2, 26));
        // The value is the week in the top row, so the highest value plus the six visible rows
        // gives a window of 106 + 6 = 112 weeks.
        QCOMPARE(grid.verticalScrollBar()->maximum(), 106);
        QCOMPARE(grid.verticalScrollBar()->pageStep(), 6);
    }

    // Month grid: 600 x 360, so a cell is 100 x 60 and the Saturday half
    // 30 high. The halves of the weekend cell give Saturday above and Sunday
    // below, at every scroll value.
    void monthDateAtAndCellRect_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("dayOffset"); // from the first shown Monday
        QTest::addColumn<QRect>("cell");

        // The two ends of the bar and a value between them. At 52 the top row starts 364 days
        // after the origin, on 25 February 2008.
        for (int scroll : {0, 52, 106}) {
            const QByteArray at = " at " + QByteArray::number(scroll);
            // The scroll value is added to keep the row names distinct. The temporary byte array
            // lives to the end of the statement, long enough for newRow to copy the name.
            QTest::newRow(QByteArray("Monday top-left" + at).constData()) << scroll << QPoint(0, 0) << 0 << QRect(0, 0, 100, 60);
            // Column 250 / 100 = 2 and row 90 / 60 = 1 give offset 7 * 1 + 2 = 9.
            QTest::newRow(QByteArray("Wednesday second row" + at).constData())
                    << scroll << QPoint(250, 90) << 9 << QRect(200, 60, 100, 60);
            QTest::newRow(QByteArray("Saturday upper half" + at).constData())
                    << scroll << QPoint(550, 10) << 5 << QRect(500, 0, 100, 30);
            QTest::newRow(QByteArray("Saturday half's last line" + at).constData())
                    << scroll << QPoint(520, 29) << 5 << QRect(500, 0, 100, 30);
            QTest::newRow(QByteArray("Sunday lower half" + at).constData())
                    << scroll << QPoint(550, 45) << 6 << QRect(500, 30, 100, 60);
            // The last pixel of the viewport: row 359 / 60 = 5, lower half, so the offset is 5 * 7
            // + 6 = 41.
            QTest::newRow(QByteArray("Sunday of the last row" + at).constData())
                    << scroll << QPoint(599, 359) << 41 << QRect(500, 330, 100, 60);
        }
    }
    void monthDateAtAndCellRect()
    {
        QFETCH(int, scroll);
        QFETCH(QPoint, point);
        QFETCH(int, dayOffset);
        QFETCH(QRect, cell);

        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.verticalScrollBar()->setValue(scroll);
        // firstDate() is the origin and stays put while the bar scrolls inside its range; the
        // Monday on top has to be derived by adding seven days per step.
        const QDate shownMonday = grid.firstDate().addDays(7 * scroll);
        const QDate expected = shownMonday.addDays(dayOffset);
        QCOMPARE(grid.dateAt(point), expected);
        QCOMPARE(grid.cellRect(expected), cell);
        QVERIFY(grid.cellRect(expected).contains(point));
    }

    // Week grid: 400 x 300, so a cell is 200 x 100; rows Monday-Tuesday,
    // Wednesday-Thursday, Friday and Saturday over Sunday.
    void weekDateAtAndCellRect_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<QRect>("cell");

        QTest::newRow("Monday") << QPoint(10, 10) << 0 << QRect(0, 0, 200, 100);
        QTest::newRow("Tuesday") << QPoint(390, 50) << 1 << QRect(200, 0, 200, 100);
        // Days run across and then down in two columns: column 1 and row 1 give offset 2 * 1 + 1 =
        // 3.
        QTest::newRow("Thursday") << QPoint(250, 150) << 3 << QRect(200, 100, 200, 100);
        QTest::newRow("Friday") << QPoint(100, 250) << 4 << QRect(0, 200, 200, 100);
        // The bottom right cell spans y 200 to 299 and is split at 250, so 220 falls on Saturday
        // and 280 in the next row on Sunday.
        QTest::newRow("Saturday half") << QPoint(300, 220) << 5 << QRect(200, 200, 200, 50);
        QTest::newRow("Sunday half") << QPoint(300, 280) << 6 << QRect(200, 250, 200, 50);
    }
    void weekDateAtAndCellRect()
    {
        QFETCH(QPoint, point);
        QFETCH(int, dayOffset);
        QFETCH(QRect, cell);

        WeekCalendarGrid grid(nullptr);
        QVERIFY(showWithViewport(&grid, QSize(400, 300)));
        // The week grid starts on the Monday of the week that holds the date: Wednesday 12 March
        // leads to the 10th.
        grid.goToDate(today(), true);
        QCOMPARE(grid.firstDate(), QDate(2008, 3, 10));
        const QDate expected = grid.firstDate().addDays(dayOffset);
        QCOMPARE(grid.dateAt(point), expected);
        QCOMPARE(grid.cellRect(expected), cell);
    }

    // The day grid is one cell: every point is the day shown, and no other
    // date has a cell.
    void dayGridIsOneCell()
    {
        DayCalendarGrid grid(nullptr);
        QVERIFY(showWithViewport(&grid, QSize(300, 500)));
        // The day grid has no week to align to, so the origin becomes the requested Saturday
        // itself.
        grid.goToDate(QDate(2008, 3, 15), false);
        QCOMPARE(grid.firstDate(), QDate(2008, 3, 15));
        QCOMPARE(grid.dateAt(QPoint(290, 490)), QDate(2008, 3, 15));
        QCOMPARE(grid.cellRect(QDate(2008, 3, 15)), QRect(0, 0, 300, 500));
        // A date that is not shown yields an empty rectangle, which callers can test for.
        QVERIFY(grid.cellRect(QDate(2008, 3, 16)).isEmpty());
    }

    void keys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("to");

        const QDate wednesday(2008, 3, 12);
        const QDate saturday(2008, 3, 15);
        const QDate sunday(2008, 3, 16);
        const QDate monday(2008, 3, 10);
        const QDate friday(2008, 3, 14);

        // A month back from 31 March has no 31st to land on, so the date is cut to the last day of
        // February, the 29th in leap year 2008.
        QTest::newRow("day Home: a month back") << u"day"_s << QDate(2008, 3, 31) << int(Qt::Key_Home) << QDate(2008, 2, 29);
        QTest::newRow("day End: a month on") << u"day"_s << wednesday << int(Qt::Key_End) << QDate(2008, 4, 12);
        QTest::newRow("day Up") << u"day"_s << wednesday << int(Qt::Key_Up) << QDate(2008, 3, 11);
        QTest::newRow("day Right") << u"day"_s << wednesday << int(Qt::Key_Right) << QDate(2008, 3, 13);
        QTest::newRow("day PageDown") << u"day"_s << wednesday << int(Qt::Key_PageDown) << QDate(2008, 3, 19);

        // Monday, Wednesday and Friday form the left column of the week grid. Going up from its
        // top wraps to the bottom of the same column a week earlier, so the 10th goes to Friday
        // the 7th, three days back.
        QTest::newRow("week Up from Monday: Friday before") << u"week"_s << monday << int(Qt::Key_Up) << QDate(2008, 3, 7);
        QTest::newRow("week Up from Wednesday") << u"week"_s << wednesday << int(Qt::Key_Up) << monday;
        QTest::newRow("week Up from Sunday: its Saturday") << u"week"_s << sunday << int(Qt::Key_Up) << saturday;
        QTest::newRow("week Down from Friday: next Monday") << u"week"_s << friday << int(Qt::Key_Down) << QDate(2008, 3, 17);
        QTest::newRow("week Down from Saturday: its Sunday") << u"week"_s << saturday << int(Qt::Key_Down) << sunday;
        // Saturday and Sunday share one cell, so a sideways move skips the other half: from Sunday
        // it is two days back to Friday, from Saturday two days on to Monday.
        QTest::newRow("week Left from Sunday: Friday") << u"week"_s << sunday << int(Qt::Key_Left) << friday;
        QTest::newRow("week Right from Saturday: Monday") << u"week"_s << saturday << int(Qt::Key_Right) << QDate(2008, 3, 17);
        QTest::newRow("week PageUp") << u"week"_s << wednesday << int(Qt::Key_PageUp) << QDate(2008, 3, 5);

        // In the month grid Home and End step by a year, while PageUp and PageDown step by a
        // month. 2007 has no 29 February, so the result is the 28th.
        QTest::newRow("month Home from 29 February") << u"month"_s << QDate(2008, 2, 29) << int(Qt::Key_Home) << QDate(2007, 2, 28);
        QTest::newRow("month End") << u"month"_s << wednesday << int(Qt::Key_End) << QDate(2009, 3, 12);
        // Vertical moves treat the weekend halves as separate stops. Up from Saturday the 15th
        // meets the lower half of the cell above, Sunday the 9th, six days back; down from Sunday
        // the 16th gives Saturday the 22nd, six days on.
        QTest::newRow("month Up from Saturday: Sunday above") << u"month"_s << saturday << int(Qt::Key_Up) << QDate(2008, 3, 9);
        QTest::newRow("month Up from Sunday: its Saturday") << u"month"_s << sunday << int(Qt::Key_Up) << saturday;
        QTest::newRow("month Up from Wednesday") << u"month"_s << wednesday << int(Qt::Key_Up) << QDate(2008, 3, 5);
        QTest::newRow("month Down from Saturday: its Sunday") << u"month"_s << saturday << int(Qt::Key_Down) << sunday;
        QTest::newRow("month Down from Sunday: Saturday below") << u"month"_s << sunday << int(Qt::Key_Down) << QDate(2008, 3, 22);
        QTest::newRow("month Left from Sunday: Friday") << u"month"_s << sunday << int(Qt::Key_Left) << friday;
        QTest::newRow("month Right from Saturday: Monday") << u"month"_s << saturday << int(Qt::Key_Right) << QDate(2008, 3, 17);
        QTest::newRow("month PageUp from 31 March") << u"month"_s << QDate(2008, 3, 31) << int(Qt::Key_PageUp) << QDate(2008, 2, 29);
        QTest::newRow("month PageDown") << u"month"_s << wednesday << int(Qt::Key_PageDown) << QDate(2008, 4, 12);
        // The word Shift in this name is what makes keys() hold the modifier down. The expected
        // date is the same as for a plain Right: one day on.
        QTest::newRow("month with Shift held") << u"month"_s << wednesday << int(Qt::Key_Right) << QDate(2008, 3, 13);
    }
    void keys()
    {
        QFETCH(QString, kind);
        QFETCH(QDate, from);
        QFETCH(int, key);
        QFETCH(QDate, to);

        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        QVERIFY(showWithViewport(grid.get(), QSize(600, 360)));
        grid->goToDate(from, true);
        // The spy is created after goToDate, so it counts the change made by the key alone and not
        // the jump to the starting date.
        QSignalSpy current(grid.get(), &CalendarGrid::currentChanged);
        // The modifier is read from the row's name, and the match is case-sensitive; renaming that
        // row would silently test an unmodified key.
        const Qt::KeyboardModifiers modifiers =
                QByteArray(QTest::currentDataTag()).contains("Shift") ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::keyClick(grid.get(), Qt::Key(key), modifiers);
        QCOMPARE(grid->currentDate(), to);
        QCOMPARE(current.size(), 1);
        // Both ends of the range are inclusive. A key that leaves the visible dates must also
        // scroll or move the origin until the new date is in view.
        const auto [first, last] = grid->visibleRange();
        QVERIFY2(first <= to && to <= last, "the new current date is shown");
    }

    // Where the month view starts: a week of the month before always
    // stands first, the whole week when the month begins on a Monday; a
    // date beyond the bar's window moves the origin near its end, one
    // before the origin makes the top week the new origin.
    void showDateReorigins_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("firstShown");
        QTest::addColumn<QDate>("origin");
        QTest::addColumn<int>("scroll");

        const QDate origin(2007, 2, 26);
        // 1 September 2008 is a Monday, yet the view starts a week earlier, on 25 August. That is
        // 546 days after the origin, hence 546 / 7 = 78.
        QTest::newRow("month beginning on a Monday")
                << 6 << QDate(2008, 9, 15) << QDate(2008, 8, 25) << origin << 78;
        QTest::newRow("month beginning on a Sunday")
                << 6 << QDate(2008, 6, 10) << QDate(2008, 5, 26) << origin << 65;
        QTest::newRow("a few months ahead")
                << 6 << QDate(2008, 7, 4) << QDate(2008, 6, 30) << origin << 70;
        // 2009-03-30 + 36 days lies more than 742 days after the origin.
        QTest::newRow("beyond the window")
                << 6 << QDate(2009, 4, 2) << QDate(2009, 3, 30) << QDate(2007, 4, 30) << 100;
        // 1 December 2006 is a Friday, so its row begins on 27 November. A bar value cannot be
        // negative, so that Monday becomes the origin and the value drops to 0.
        QTest::newRow("before the origin")
                << 6 << QDate(2006, 12, 20) << QDate(2006, 11, 27) << QDate(2006, 11, 27) << 0;
        QTest::newRow("fortnight: the week of the date")
                << 2 << QDate(2008, 3, 1) << QDate(2008, 2, 25) << origin << 52;
    }
    void showDateReorigins()
    {
        QFETCH(int, rows);
        QFETCH(QDate, date);
        QFETCH(QDate, firstShown);
        QFETCH(QDate, origin);
        QFETCH(int, scroll);

        MonthCalendarGrid grid(nullptr, rows, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        QSignalSpy range(&grid, &CalendarGrid::rangeChanged);
        grid.goToDate(date, false);
        QCOMPARE(grid.firstDate(), origin);
        QCOMPARE(grid.firstDate().dayOfWeek(), 1);
        QCOMPARE(grid.verticalScrollBar()->value(), scroll);
        QCOMPARE(grid.visibleRange().first, firstShown);
        // Both ends count, so six rows end 6 * 7 - 1 = 41 days after the first day and two rows
        // end 13 days after it.
        QCOMPARE(grid.visibleRange().second, firstShown.addDays(7 * rows - 1));
        // Checked first because last() on an empty spy is invalid; the failing macro leaves the
        // slot before it is reached.
        QVERIFY(!range.isEmpty());
        QCOMPARE(range.last().at(0).toDate(), firstShown);
        QCOMPARE(grid.dateAt(QPoint(0, 0)), firstShown);
    }

    // Recentring puts the origin a year before the date's month, so about
    // a year can be scrolled either way.
    void recentringMovesTheOrigin()
    {
        MonthCalendarGrid grid(nullptr, 6, 6);
        grid.goToDate(QDate(2012, 5, 20), true);
        // 1 May 2011 is a Sunday, so the Monday on or before it is 25 April. The top row, 30 April
        // 2012, is then 371 days or 53 weeks on, near the middle of the bar.
        QCOMPARE(grid.firstDate(), QDate(2011, 4, 25));
        QCOMPARE(grid.visibleRange().first, QDate(2012, 4, 30));
        QCOMPARE(grid.currentDate(), QDate(2012, 5, 20));
    }

    void visibleRanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");

        QTest::newRow("day") << u"day"_s << QDate(2008, 3, 12) << QDate(2008, 3, 12);
        QTest::newRow("week") << u"week"_s << QDate(2008, 3, 10) << QDate(2008, 3, 16);
        // Two rows start with the week of the date itself, the 10th, whereas six rows start with
        // the row that leads into the month, 25 February.
        QTest::newRow("fortnight") << u"fortnight"_s << QDate(2008, 3, 10) << QDate(2008, 3, 23);
        QTest::newRow("month") << u"month"_s << QDate(2008, 2, 25) << QDate(2008, 4, 6);
    }
    void visibleRanges()
    {
        QFETCH(QString, kind);
        QFETCH(QDate, first);
        QFETCH(QDate, last);

        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        QSignalSpy range(grid.get(), &CalendarGrid::rangeChanged);
        QSignalSpy current(grid.get(), &CalendarGrid::currentChanged);
        grid->goToDate(today(), true);
        QCOMPARE(grid->visibleRange(), std::make_pair(first, last));
        // A new grid already stands on today, so this also requires goToDate to announce the
        // current date once even when it does not differ from the old one.
        QCOMPARE(current.size(), 1);
        QCOMPARE(current.first().at(0).toDate(), today());
        QCOMPARE(range.last().at(0).toDate(), first);
        QCOMPARE(range.last().at(1).toDate(), last);
    }

    // Past either end of the bar the origin moves by one row, however
    // many notches; within it the value follows the notches.
    void wheel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("startValue");
        QTest::addColumn<QList<int>>("angles");
        QTest::addColumn<int>("originDays"); // how far the origin moved
        QTest::addColumn<int>("endValue");

        // One step reaches 106 and the rest of the roll runs past the end. It adds a single row to
        // the origin, seven days, not one row for each surplus notch.
        QTest::newRow("three notches toward the user at 105")
                << u"month"_s << 105 << QList<int>{-360} << 7 << 106;
        QTest::newRow("three notches away at 0") << u"month"_s << 0 << QList<int>{360} << -7 << 0;
        QTest::newRow("two notches inside the range") << u"month"_s << 50 << QList<int>{-240} << 0 << 52;
        // Parentheses matter here: they build eight entries of -15, 120 in total, while braces
        // would make a list holding the two numbers 8 and -15.
        QTest::newRow("eight touchpad events of 15 make one notch")
                << u"month"_s << 50 << QList<int>(8, -15) << 0 << 51;
        // Seven times 15 is 105, short of 120. The remainder is kept without moving the bar.
        QTest::newRow("seven touchpad events move nothing")
                << u"month"_s << 50 << QList<int>(7, -15) << 0 << 50;
        // The first two events add up to -120 and move one step. The other two leave a sum of 30
        // and then -60, too little for a second step.
        QTest::newRow("high-resolution wheel, back and forth")
                << u"month"_s << 50 << QList<int>{-60, -60, 30, -90} << 0 << 51;
        // The bar stays at 0 in the week and day grids, so a notch shows up purely as a shift of
        // the origin: seven days or one.
        QTest::newRow("week grid: a week a notch") << u"week"_s << 0 << QList<int>{-120} << 7 << 0;
        QTest::newRow("week grid: one week for three notches") << u"week"_s << 0 << QList<int>{360} << -7 << 0;
        QTest::newRow("day grid: a day a notch") << u"day"_s << 0 << QList<int>{-120} << 1 << 0;
        QTest::newRow("day grid: touchpad") << u"day"_s << 0 << QList<int>(8, 15) << -1 << 0;
    }
    void wheel()
    {
        QFETCH(QString, kind);
        QFETCH(int, startValue);
        QFETCH(QList<int>, angles);
        QFETCH(int, originDays);
        QFETCH(int, endValue);

        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        QVERIFY(showWithViewport(grid.get(), QSize(600, 360)));
        grid->goToDate(today(), true);
        grid->verticalScrollBar()->setValue(startValue);
        // setValue clamps to the bar's range without complaint, so this confirms that the row
        // really starts where it says.
        QCOMPARE(grid->verticalScrollBar()->value(), startValue);
        const QDate origin = grid->firstDate();
        const QDate current = grid->currentDate();
        for (int angle : angles)
            roll(grid.get(), angle);
        QCOMPARE(origin.daysTo(grid->firstDate()), originDays);
        QCOMPARE(grid->verticalScrollBar()->value(), endValue);
        // Rolling the wheel changes what is shown but leaves the current date alone, even if it
        // scrolls out of view.
        QCOMPARE(grid->currentDate(), current);
    }

    // The bar's arrows past either end move the window of weeks, and the
    // range shown follows.
    void scrollArrowsAtTheEnds()
    {
        MonthCalendarGrid grid(nullptr, 6, 6);
        const QDate origin = grid.firstDate();
        QSignalSpy range(&grid, &CalendarGrid::rangeChanged);
        grid.verticalScrollBar()->setValue(106);
        // The bar is already at its maximum and its value cannot rise, so the step has to appear
        // as an origin one week later. The top week is then 7 + 7 * 106 = 7 * 107 days after the
        // old origin.
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(grid.firstDate(), origin.addDays(7));
        QCOMPARE(grid.verticalScrollBar()->value(), 106);
        QCOMPARE(range.last().at(0).toDate(), origin.addDays(7 * 107));

        grid.verticalScrollBar()->setValue(0);
        // Two steps below 0 move the origin back a week each, from +7 through 0 to -7 days
        // relative to the start.
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(grid.firstDate(), origin.addDays(-7));
        QCOMPARE(grid.verticalScrollBar()->value(), 0);

        // Away from the ends an arrow changes the value alone, and the shifted origin stays as it
        // was.
        grid.verticalScrollBar()->setValue(40);
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(grid.firstDate(), origin.addDays(-7));
        QCOMPARE(grid.verticalScrollBar()->value(), 41);
    }

    // Cell headers name days and months in the user's language.
    void dayLabels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("label");

        // Month cells show the bare day number, the first of a month adds the month's name, and 1
        // January adds the year as well. Week cells put the weekday in front, and the day grid
        // spells out everything.
        QTest::newRow("month, 1 January") << u"month"_s << u"en_GB"_s << QDate(2008, 1, 1) << u"1 January 2008"_s;
        QTest::newRow("month, first of March") << u"month"_s << u"en_GB"_s << QDate(2008, 3, 1) << u"1 March"_s;
        QTest::newRow("month, other day") << u"month"_s << u"en_GB"_s << QDate(2008, 3, 12) << u"12"_s;
        QTest::newRow("week, other day") << u"week"_s << u"en_GB"_s << QDate(2008, 3, 12) << u"Wednesday 12"_s;
        QTest::newRow("week, first of April") << u"week"_s << u"en_GB"_s << QDate(2008, 4, 1) << u"Tuesday 1 April"_s;
        QTest::newRow("day") << u"day"_s << u"en_GB"_s << QDate(2008, 3, 12) << u"Wednesday 12 March 2008"_s;
        // The order of day, month and year is the same in each language tested; only the names are
        // translated.
        QTest::newRow("day in German") << u"day"_s << u"de_DE"_s << QDate(2008, 3, 12) << u"Mittwoch 12 März 2008"_s;
        QTest::newRow("week in French") << u"week"_s << u"fr_FR"_s << QDate(2008, 5, 1) << u"jeudi 1 mai"_s;
    }
    void dayLabels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, locale);
        QFETCH(QDate, date);
        QFETCH(QString, label);

        // A default-constructed QLocale is a copy of the current default, kept here so that it can
        // be put back.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        const QString shown = grid->dayLabel(date);
        // Restored before the comparison because a failing QCOMPARE returns at once and would
        // leave later tests running in the row's language.
        QLocale::setDefault(before);
        QCOMPARE(shown, label);
    }

    // The month host sizes its weekday titles from the viewport's width.
    void monthTellsViewportSize()
    {
        MonthCalendarGrid grid(nullptr, 6, 6);
        QSignalSpy resized(&grid, &MonthCalendarGrid::viewportResized);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.resize(700, 420);
        // A resize may reach the viewport later, so this keeps processing events until the size
        // matches or the wait times out. Only then does the last signal have to carry the final
        // size.
        QTRY_COMPARE(grid.viewport()->size(), QSize(700, 420));
        QVERIFY(!resized.isEmpty());
        QCOMPARE(resized.last().at(0).toSize(), QSize(700, 420));
    }

    // The hint leaves room for a long date in every column.
    void sizeHints()
    {
        MonthCalendarGrid month(nullptr, 6, 6);
        const QFontMetrics metrics(month.gridFont());
        // The text is measured and never parsed, so it need not be a real date. Eight pixels are
        // added per column; a text 92 wide gives (92 + 8) * 6 = 600.
        const int width = (metrics.horizontalAdvance(u"99 September 9999"_s) + 8) * 6;
        // The order of the integer arithmetic counts: 606 / 24 is cut to 25 and gives 450, while
        // multiplying first would give 454. The result is close to three quarters of the width.
        QCOMPARE(month.sizeHint(), QSize(width, (width / 24) * 6 * 3));
        DayCalendarGrid day(nullptr);
        QCOMPARE(day.sizeHint().height(), (metrics.height() + 3) * 25);
    }
};

// The class with Q_OBJECT is defined in a source file, so the meta-object code generated for it
// has to be included below, after the full class definition.
QUILLOMAR_TEST_MAIN(TestCalendarGridGeometry)
#include "tst_CalendarGridGeometry.moc"
