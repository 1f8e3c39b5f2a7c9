/*
 * Checks how a calendar grid arranges a day: which lane an occurrence gets, how its label is
 * shortened to a width, and which slots and columns the day grid gives timed events. The tests
 * call the grid's layout functions directly instead of comparing painted pixels. A test typically
 * fills the shared calendar and address book, builds a grid, asks it about one date and compares
 * the answer. Qt Test runs a test once for each row of its _data function, with cleanup() after
 * each row, so rows must not rely on one another's entries. Label widths depend on the fixed font
 * set at the start.
 */
#include "CalendarGridFixture.h"
#include "calendar/views/DayCalendarGrid.h"
#include "calendar/views/MonthCalendarGrid.h"
#include "calendar/views/WeekCalendarGrid.h"
#include "support/TestEnvironment.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace gridfixture;

namespace {

// Offsets in the lane tests count from this day, so 3 is Thursday 13 March and 6 is Sunday 16
// March, the two days the birthdays there are set for. It has to stay a Monday, because where a
// row of the grid begins depends on the weekday.
const QDate kMonday(2008, 3, 10);

// What each lane of the date holds: a subject, a birthday's contact, "-"
// for a free lane.
QStringList laneNames(CalendarGrid &grid, const QDate &date)
{
    // Only the requested date is asked for; if it continues a row, the grid works back to the
    // earlier days itself. Without this call highestLane() would answer -2 for the untouched date
    // and the list would come out empty.
    grid.layoutDay(date);
    QStringList names;
    // Runs up to the highest lane in use rather than over the occurrences, so that a gap below a
    // continuing bar shows up as "-" and is compared too.
    for (int lane = 0; lane <= grid.highestLane(date); ++lane) {
        const CalendarOccurrence *occurrence = grid.laneOccurrence(date, lane);
        names << (occurrence ? shownName(grid, *occurrence) : u"-"_s);
    }
    return names;
}

// "09:00-10:00", optionally after "daily since 2008-01-01 ": a timed event
// on the date, or recurring every day from the given date.
CalendarEntry *eventFromText(const QString &text, const QDate &date)
{
    // The anchors make the whole text match, so a row of the wrong shape stops at the assertion,
    // where assertions are compiled in, instead of quietly making an event with an invalid time.
    static const QRegularExpression form(
            uR"(^(?:daily since (\d{4}-\d\d-\d\d) )?(\d\d:\d\d)-(\d\d:\d\d)$)"_s);
    const QRegularExpressionMatch match = form.match(text);
    Q_ASSERT(match.hasMatch());
    // An optional group that took no part in the match is captured as an empty string, so the
    // plain form falls back to the given date here and gets no recurrence below.
    const QDate day = match.captured(1).isEmpty() ? date : QDate::fromString(match.captured(1), Qt::ISODate);
    // The whole text becomes the subject, which is how dayGridColumns() finds the expected column
    // of a box again. The texts within one row must therefore differ.
    CalendarEntry *entry = timedEvent(text, day, QTime::fromString(match.captured(2), u"hh:mm"_s),
                                      QTime::fromString(match.captured(3), u"hh:mm"_s));
    if (!match.captured(1).isEmpty())
        entry->setRecurrence(u"D1"_s);
    return entry;
}

} // namespace

class TestCalendarDayLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Some tests work on today(), and birthdayPseudoEntries() needs it to fall on a 12 March.
        // The fixed font matters for the rows that give a width in plain pixels, where another
        // font would move the cut.
        fixClock();
        useFixedFont();
    }
    // Entries and contacts outlive the grids of a test. Left in place they would take lanes in the
    // next row, and birthdayPseudoEntries() requires the calendar to be empty.
    void cleanup() { clearAll(); }

    // Lanes: all-day entries first, then the birthdays in the address
    // book's order, then timed entries; an all-day bar keeps its lane along
    // a row of the grid as long as it is free there.
    void lanes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("lanes");

        const QDate tuesday = kMonday.addDays(1);
        const QDate wednesday = kMonday.addDays(2);
        const QDate thursday = kMonday.addDays(3);
        const QDate saturday = kMonday.addDays(5);
        const QStringList thursdayLanes{u"Fair"_s, u"Holiday"_s, u"birthday Ann Lee"_s,
                                        u"birthday Bo Bar"_s, u"Meeting"_s};
        // On Wednesday the bar holds lane 1, so the fair takes the free lane 0. On Thursday the
        // fair stays in 0, the holiday gets 1, the birthdays 2 and 3, and the meeting 4.
        QTest::newRow("all-day, birthdays, then timed") << u"month"_s << thursday << thursdayLanes;
        // Wednesday's lane 0 went to the Monday bar in the week grid, so the
        // fair keeps lane 1 on Thursday and the holiday takes lane 0.
        QTest::newRow("week grid: the bar keeps Wednesday's lane")
                << u"week"_s << thursday
                << QStringList{u"Holiday"_s, u"Fair"_s, u"birthday Ann Lee"_s, u"birthday Bo Bar"_s, u"Meeting"_s};
        QTest::newRow("only birthdays, in the book's order")
                << u"month"_s << saturday.addDays(1) << QStringList{u"birthday Cy Dee"_s, u"birthday Di Eck"_s};
        QTest::newRow("Monday-Wednesday bar, month: Monday")
                << u"month"_s << kMonday << QStringList{u"Short"_s, u"Bar"_s};
        // The one-day entry in lane 0 ended on Monday, but the bar does not move down into the
        // gap: it would otherwise jump between two cells of the same row.
        QTest::newRow("Monday-Wednesday bar, month: Tuesday keeps the lane")
                << u"month"_s << tuesday << QStringList{u"-"_s, u"Bar"_s};
        QTest::newRow("Monday-Wednesday bar, month: Wednesday keeps the lane")
                << u"month"_s << wednesday << QStringList{u"Fair"_s, u"Bar"_s};
        QTest::newRow("Monday-Wednesday bar, week: Tuesday keeps the lane")
                << u"week"_s << tuesday << QStringList{u"-"_s, u"Bar"_s};
        // Wednesday opens a new row in the week grid, so nothing is carried over from Tuesday. The
        // bar drops from lane 1 to lane 0 and the fair takes lane 1, the reverse of the month
        // grid.
        QTest::newRow("Monday-Wednesday bar, week: Wednesday starts a row")
                << u"week"_s << wednesday << QStringList{u"Bar"_s, u"Fair"_s};
        QTest::newRow("Friday-Saturday bar, month: Saturday keeps the lane")
                << u"month"_s << saturday << QStringList{u"-"_s, u"Weekend"_s};
        // In the month grid this entry stays in lane 1, where Friday put it. Here Saturday does
        // not continue Friday, so lane 0 is free for it and no gap appears.
        QTest::newRow("Friday-Saturday bar, week: Saturday starts again")
                << u"week"_s << saturday << QStringList{u"Weekend"_s};
        // The bar is in lane 1 on Tuesday in the other two grids; with each day laid out on its
        // own it gets lane 0.
        QTest::newRow("day grid: no day continues") << u"day"_s << tuesday << QStringList{u"Bar"_s};
    }
    void lanes()
    {
        QFETCH(QString, kind);
        QFETCH(QDate, date);
        QFETCH(QStringList, lanes);

        const QDate wednesday = kMonday.addDays(2);
        const QDate thursday = kMonday.addDays(3);
        const QDate friday = kMonday.addDays(4);
        // Monday holds a one-day entry sorted before the bar.
        allDayEvent(u"Short"_s, kMonday, kMonday);
        allDayEvent(u"Bar"_s, kMonday, wednesday);
        // Wednesday to Thursday, so on Thursday it continues from Wednesday.
        allDayEvent(u"Fair"_s, wednesday, thursday);
        allDayEvent(u"Holiday"_s, thursday, thursday);
        timedEvent(u"Meeting"_s, thursday, QTime(10, 0), QTime(11, 0));
        // The month and day decide the cell, not the year: someone born on 13 March 1970 appears
        // on Thursday 13 March 2008.
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 13));
        birthdayContact(u"Bo Bar"_s, QDate(1980, 3, 13));
        // Takes lane 0 on Friday and so pushes the weekend bar to lane 1. Without it the bar would
        // be in lane 0 on Saturday in either grid and the rows could not tell a kept lane from a
        // new one.
        allDayEvent(u"Ends Friday"_s, friday, friday);
        allDayEvent(u"Weekend"_s, friday, friday.addDays(1));
        birthdayContact(u"Cy Dee"_s, QDate(1975, 3, 16));
        birthdayContact(u"Di Eck"_s, QDate(1990, 3, 16));

        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        QCOMPARE(laneNames(*grid, date), lanes);
    }

    // A continuing bar lays out the days it continues from, back to the
    // first cell of its row and no further.
    void continuingDayPullsEarlierDays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("laidOut"); // day offsets from Monday laid out
        QTest::addColumn<QList<int>>("notLaidOut");

        // Offset -1 is the Sunday before, in the previous row, and 5 is the Saturday after;
        // neither may be laid out just because Friday was asked for.
        QTest::newRow("month grid: Friday pulls Thursday to Monday")
                << u"month"_s << QList<int>{0, 1, 2, 3, 4} << QList<int>{-1, 5};
        QTest::newRow("week grid: Friday starts a row") << u"week"_s << QList<int>{4} << QList<int>{3};
    }
    void continuingDayPullsEarlierDays()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, laidOut);
        QFETCH(QList<int>, notLaidOut);

        allDayEvent(u"Conference"_s, kMonday, kMonday.addDays(4));
        std::unique_ptr<CalendarGrid> grid = makeGrid(kind);
        // Only Friday is requested. Its bar needs the lane it had on Thursday, Thursday needs
        // Wednesday's, and so on, which is why the month grid has to go back to Monday.
        grid->layoutDay(kMonday.addDays(4));
        for (int day : laidOut)
            QVERIFY2(grid->highestLane(kMonday.addDays(day)) >= 0, qPrintable(QString::number(day)));
        // -2 is what highestLane() gives for a date that has no layout. In the week grid Thursday
        // does hold the conference, so a layout of it would show here as 0 or more.
        for (int day : notLaidOut)
            QCOMPARE(grid->highestLane(kMonday.addDays(day)), -2);
        QCOMPARE(grid->laneOccurrence(kMonday.addDays(4), 0)->entry->subject(), u"Conference"_s);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDate>("cell");
        QTest::addColumn<QString>("widthOf"); // the width is that of this text; empty: ample
        QTest::addColumn<int>("widthExtra");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("label");

        const QDate tuesday = kMonday.addDays(1);
        const auto at = [](const QDate &day, int hour, int minute) {
            return wallClock(day, QTime(hour, minute));
        };
        const QString lunch = u"Lunch"_s;
        const QString room = u"Conference Room"_s;
        // The event runs from 22:00 to 02:00 and each cell names only its own part of it. Midnight
        // reads 00:00 both as the end of the first day and as the start of the second.
        QTest::newRow("across midnight, first day")
                << u"Meeting"_s << QString() << false << at(kMonday, 22, 0) << at(tuesday, 2, 0) << kMonday
                << QString() << 0 << false << u"22:00-00:00 Meeting"_s;
        QTest::newRow("across midnight, second day")
                << u"Meeting"_s << QString() << false << at(kMonday, 22, 0) << at(tuesday, 2, 0) << tuesday
                << QString() << 0 << false << u"00:00-02:00 Meeting"_s;
        QTest::newRow("start equals end")
                << u"Call"_s << QString() << false << at(kMonday, 10, 0) << at(kMonday, 10, 0) << kMonday
                << QString() << 0 << false << u"10:00 Call"_s;
        QTest::newRow("all-day: the subject alone")
                << u"Holiday"_s << QString() << true << at(kMonday, 0, 0) << at(kMonday, 0, 0) << kMonday
                << QString() << 0 << false << u"Holiday"_s;
        QTest::newRow("all-day with a location")
                << u"Fair"_s << u"Hall 3"_s << true << at(kMonday, 0, 0) << at(tuesday, 0, 0) << tuesday
                << QString() << 0 << false << u"Fair (Hall 3)"_s;
        QTest::newRow("everything fits")
                << lunch << room << false << at(kMonday, 12, 0) << at(kMonday, 13, 0) << kMonday
                << QString() << 0 << false << u"12:00-13:00 Lunch (Conference Room)"_s;
        // The width is exactly that of the text without the location. A text as wide as the
        // rectangle still counts as fitting, with no margin taken off.
        QTest::newRow("the location is left out before any cut")
                << lunch << room << false << at(kMonday, 12, 0) << at(kMonday, 13, 0) << kMonday
                << u"12:00-13:00 Lunch"_s << 0 << false << u"12:00-13:00 Lunch"_s;
        // One pixel less than in the row above, so the next shorter form is used: the end time is
        // dropped and the subject stays whole.
        QTest::newRow("the end time goes first")
                << lunch << room << false << at(kMonday, 12, 0) << at(kMonday, 13, 0) << kMonday
                << u"12:00-13:00 Lunch"_s << -1 << false << u"12:00 Lunch"_s;
        // The width of a single letter could hold none of this, so the result shows that the full
        // flag overrides the width.
        QTest::newRow("full: nothing left out")
                << lunch << room << false << at(kMonday, 12, 0) << at(kMonday, 13, 0) << kMonday
                << u"x"_s << 0 << true << u"12:00-13:00 Lunch (Conference Room)"_s;
        // One pixel short of the dots alone, so no cut text could fit. The subject then comes back
        // uncut and wider than the rectangle.
        QTest::newRow("narrower than the dots: returned whole")
                << u"Quarterly planning"_s << QString() << true << at(kMonday, 0, 0) << at(kMonday, 0, 0)
                << kMonday << u"..."_s << -1 << false << u"Quarterly planning"_s;
    }
    void labels()
    {
        QFETCH(QString, subject);
        QFETCH(QString, location);
        QFETCH(bool, allDay);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDate, cell);
        QFETCH(QString, widthOf);
        QFETCH(int, widthExtra);
        QFETCH(bool, full);
        QFETCH(QString, label);

        auto *entry = new CalendarEntry(0, allDay ? quint32(CalendarEntry::AllDayFlag) : 0u);
        entry->setSubject(subject);
        entry->setLocation(location);
        entry->setStart(start);
        entry->setEnd(end);
        MonthCalendarGrid grid(nullptr, 6, 6);
        // Measured in the grid's own font, because the rows with an extra of 0 or -1 are decided
        // by a single pixel.
        const QFontMetrics metrics(grid.gridFont());
        const int width = widthOf.isEmpty() ? 10000 : metrics.horizontalAdvance(widthOf) + widthExtra;
        // The occurrence is dated by the day it starts even when the cell is a later one. For the
        // second day across midnight that is Monday here and Tuesday in the call below, and the
        // cell picks the part shown.
        const CalendarOccurrence occurrence(entry, start.date(), false);
        QCOMPARE(grid.entryLabel(occurrence, cell, QRect(0, 0, width, 20), full), label);
    }

    // A label too long even without its end time and location is cut to
    // the longest beginning that fits with "...".
    void labelCutEndsInDots_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("width");

        QTest::newRow("cut inside the subject") << u"Quarterly planning meeting"_s << 90;
        // Too narrow even for the start time, so the cut falls within "09:00" and nothing of the
        // subject is left.
        QTest::newRow("cut inside the time") << u"Review"_s << 30;
        QTest::newRow("a long subject") << QString(2000, u'w') << 200;
        // Each of these characters takes two UTF-16 code units, so a cut at an arbitrary unit
        // could leave half a character before the dots.
        QTest::newRow("no half of a surrogate pair")
                << QString::fromUtf16(u"Party \U0001F389\U0001F389\U0001F389\U0001F389\U0001F389\U0001F389") << 80;
    }
    void labelCutEndsInDots()
    {
        QFETCH(QString, subject);
        QFETCH(int, width);

        CalendarEntry *entry = timedEvent(subject, kMonday, QTime(9, 0), QTime(10, 0), u"Room 1"_s);
        MonthCalendarGrid grid(nullptr, 6, 6);
        const QFontMetrics metrics(grid.gridFont());
        const CalendarOccurrence occurrence(entry, kMonday, false);
        const QString label = grid.entryLabel(occurrence, kMonday, QRect(0, 0, width, 20), false);
        QVERIFY2(label.endsWith(u"..."_s), qPrintable(label));
        QVERIFY(metrics.horizontalAdvance(label) <= width);
        const QString kept = label.chopped(3);
        // The text that gets cut has the start time and the subject but neither end time nor
        // location; those must be gone before any character is cut off.
        const QString whole = u"09:00 "_s + subject;
        QVERIFY2(whole.startsWith(kept), qPrintable(label));
        // One character more would not have fitted.
        QString longer = whole.left(kept.size() + 1);
        // If the added unit is the first half of a pair, the next real character is two units
        // long, so both are measured. back() needs a non-empty string, which holds because the
        // text begins with the time.
        if (longer.back().isHighSurrogate())
            longer = whole.left(kept.size() + 2);
        QVERIFY(metrics.horizontalAdvance(longer + u"..."_s) > width);
        // When only the dots fit, nothing is kept, and back() must not be called on an empty
        // string.
        QVERIFY(kept.isEmpty() || !kept.back().isHighSurrogate());
    }

    // A birthday shows the name and, when it fits, the age reached in the
    // cell's year.
    void birthdayLabels_data()
    {
        QTest::addColumn<QDate>("cell");
        QTest::addColumn<QString>("widthOf");
        QTest::addColumn<QString>("label");

        // The age is the cell's year less the year of birth: 2008 - 1970 = 38, and 40 in the 2010
        // cell.
        QTest::newRow("age in 2008") << QDate(2008, 3, 12) << QString() << u"Ann Lee (38)"_s;
        QTest::newRow("age in 2010") << QDate(2010, 3, 12) << QString() << u"Ann Lee (40)"_s;
        QTest::newRow("no room for the age") << QDate(2008, 3, 12) << u"Ann Lee"_s << u"Ann Lee"_s;
        // The subtraction would give -10 here. The birthday still takes its lane in 1960; only the
        // age is left off.
        QTest::newRow("no age before the year of birth") << QDate(1960, 3, 12) << QString() << u"Ann Lee"_s;
    }
    void birthdayLabels()
    {
        QFETCH(QDate, cell);
        QFETCH(QString, widthOf);
        QFETCH(QString, label);

        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 12));
        MonthCalendarGrid grid(nullptr, 6, 6);
        const QFontMetrics metrics(grid.gridFont());
        const int width = widthOf.isEmpty() ? 10000 : metrics.horizontalAdvance(widthOf);
        // A birthday has no entry in the calendar to start from, so the day has to be laid out
        // before there is an occurrence to label.
        grid.layoutDay(cell);
        const CalendarOccurrence *birthday = grid.laneOccurrence(cell, 0);
        QVERIFY(birthday && birthday->ownsEntry);
        QCOMPARE(grid.entryLabel(*birthday, cell, QRect(0, 0, width, 20), false), label);
    }

    // A birthday pseudo-entry is made for display only: all-day, in the
    // colour of category 1, never in the calendar, and leaves the calendar
    // unchanged.
    void birthdayPseudoEntries()
    {
        new EventCategory(1, u"Birthdays"_s, QColor(0xff, 0xc0, 0xc0));
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 12));
        // Setting up the category and the contact may itself mark the entries as changed. Clearing
        // the mark here means that the check at the end speaks for the grid alone.
        setEntriesChanged(false);
        {
            // The grid lives in an inner block so that its destruction, too, comes before the
            // final check.
            MonthCalendarGrid grid(nullptr, 6, 6);
            grid.layoutDay(today());
            const CalendarOccurrence *birthday = grid.laneOccurrence(today(), 0);
            QVERIFY(birthday && birthday->ownsEntry);
            QCOMPARE(birthday->entry->flags(), quint32(CalendarEntry::AllDayFlag));
            QCOMPARE(birthday->entry->category(), 1);
            QCOMPARE(birthday->entry->id(), 0u);
            QVERIFY(!birthday->entry->isRegistered());
            QVERIFY(calendarEntries().isEmpty());
            // The occurrence owns the pseudo-entry and goes with the layout, so the birthday
            // pointer must not be used after this.
            grid.resetLayout();
            QCOMPARE(grid.highestLane(today()), -2);
        }
        QVERIFY(!entriesChanged());
    }

    // Day grid: quarter-hour slots from the occurrence's own times, cut at
    // the day's edges.
    void dayGridSlots_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("recurrence");
        QTest::addColumn<int>("firstSlot");
        QTest::addColumn<int>("endSlot");

        const QDate day = today();
        const auto at = [](const QDate &date, int hour, int minute) {
            return wallClock(date, QTime(hour, minute));
        };
        // 10:07 is minute 607, and 607 / 15 = 40.47 gives slot 40. 10:52 is minute 652, and 652 /
        // 15 = 43.47 gives 43 as the end, so a partly used quarter is not always rounded up.
        QTest::newRow("10:07-10:52") << at(day, 10, 7) << at(day, 10, 52) << QString() << 40 << 43;
        QTest::newRow("10:00-10:10") << at(day, 10, 0) << at(day, 10, 10) << QString() << 40 << 41;
        // Start and end both fall on slot 40, yet the box ends at 41: it covers at least one slot,
        // or it would have no height.
        QTest::newRow("no length") << at(day, 10, 0) << at(day, 10, 0) << QString() << 40 << 41;
        // Only the part on the day counts: from slot 0 to 02:00, which is 2 * 4 = 8. The next row
        // is cut at 96, the end of a day of 24 * 4 slots.
        QTest::newRow("from 22:00 yesterday") << at(day.addDays(-1), 22, 0) << at(day, 2, 0) << QString() << 0 << 8;
        QTest::newRow("until 01:00 tomorrow") << at(day, 23, 0) << at(day.addDays(1), 1, 0) << QString() << 92 << 96;
        // 28 days are four whole weeks, so the first occurrence falls on the same weekday as
        // today(). The slots must come from today's occurrence, not from the entry's own start.
        QTest::newRow("weekly, weeks after its first")
                << at(day.addDays(-28), 14, 0) << at(day.addDays(-28), 15, 0) << u"W1D0010000"_s << 56 << 60;
    }
    void dayGridSlots()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, recurrence);
        QFETCH(int, firstSlot);
        QFETCH(int, endSlot);

        CalendarEntry *entry = timedEvent(u"Slot"_s, start, end);
        entry->setRecurrence(recurrence);
        DayCalendarGrid grid(nullptr);
        int columns = 0;
        const std::vector<DayCalendarGrid::TimedBox> boxes = grid.timedBoxes(today(), &columns);
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].firstSlot, firstSlot);
        QCOMPARE(boxes[0].endSlot, endSlot);
        QCOMPARE(columns, 1);
    }

    // Columns: two occurrences share one only when they do not overlap,
    // whichever of them the lanes put first.
    void dayGridColumns_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("columns"); // per event, in the order above
        QTest::addColumn<int>("count");

        QTest::newRow("overlapping") << QStringList{u"09:00-10:00"_s, u"09:30-11:00"_s} << QList<int>{0, 1} << 2;
        QTest::newRow("touching share a column")
                << QStringList{u"09:00-10:00"_s, u"10:00-11:00"_s} << QList<int>{0, 0} << 1;
        // The second event overlaps the first and goes to column 1. The third starts when the
        // first ends, so column 0 is free again and two columns are enough for three events.
        QTest::newRow("a column freed again")
                << QStringList{u"09:00-10:00"_s, u"09:30-10:30"_s, u"10:00-11:00"_s} << QList<int>{0, 1, 0} << 2;
        // The short event gets column 0 although the other one starts two hours earlier, so
        // columns are not handed out by start time. The overlap has to be noticed in this order as
        // well.
        QTest::newRow("a recurring one inside a later-ranked one")
                << QStringList{u"daily since 2008-01-01 10:00-11:00"_s, u"daily since 2008-02-01 08:00-18:00"_s}
                << QList<int>{0, 1} << 2;
        // The times do not overlap, but both boxes cover slot 40, so sharing a column would draw
        // one over the other.
        QTest::newRow("apart in time, drawn in the same slot")
                << QStringList{u"10:00-10:05"_s, u"10:07-10:12"_s} << QList<int>{0, 1} << 2;
        // An event without length still covers slot 40, which lies inside the meeting's slots 36
        // to 44.
        QTest::newRow("a moment inside a meeting")
                << QStringList{u"09:00-11:00"_s, u"10:00-10:00"_s} << QList<int>{0, 1} << 2;
    }
    void dayGridColumns()
    {
        QFETCH(QStringList, events);
        QFETCH(QList<int>, columns);
        QFETCH(int, count);

        for (const QString &text : events)
            eventFromText(text, today());
        DayCalendarGrid grid(nullptr);
        int columnCount = 0;
        const std::vector<DayCalendarGrid::TimedBox> boxes = grid.timedBoxes(today(), &columnCount);
        QCOMPARE(int(boxes.size()), events.size());
        for (const DayCalendarGrid::TimedBox &box : boxes) {
            // Boxes may come in another order than the events were made, so each is matched by its
            // subject.
            const qsizetype index = events.indexOf(box.occurrence->entry->subject());
            QCOMPARE(box.column, columns.at(index));
        }
        QCOMPARE(columnCount, count);
    }

    // The working hours of each weekday; an entry that names no time of a
    // day gives none rather than a band outside the scale.
    void workHours_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<bool>("hasHours");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");

        // One entry per weekday, Monday first, separated by semicolons. A time is the hour times
        // 100 plus the minutes: 830 gives 8 + 30/60 = 8.5 and 1215 gives 12.25.
        const QString standard = u"900-1700;900-1700;900-1700;900-1700;900-1700"_s;
        QTest::newRow("default Wednesday") << standard << 3 << true << 9.0 << 17.0;
        QTest::newRow("default Saturday: no entry") << standard << 6 << false << 0.0 << 0.0;
        QTest::newRow("half hours") << u"830-1215"_s << 1 << true << 8.5 << 12.25;
        QTest::newRow("start alone") << u"900"_s << 1 << false << 0.0 << 0.0;
        QTest::newRow("empty entry") << u";900-1700"_s << 1 << false << 0.0 << 0.0;
        QTest::newRow("second entry") << u";900-1700"_s << 2 << true << 9.0 << 17.0;
        // 2400 is accepted as the end of the day, while 2500 below is past it and voids the entry.
        QTest::newRow("midnight to midnight") << u"0-2400"_s << 1 << true << 0.0 << 24.0;
        QTest::newRow("not a number counts as midnight") << u"x-600"_s << 1 << true << 0.0 << 6.0;
        QTest::newRow("minutes of 60") << u"960-1700"_s << 1 << false << 0.0 << 0.0;
        QTest::newRow("past 24:00") << u"900-2500"_s << 1 << false << 0.0 << 0.0;
        QTest::newRow("end before start") << u"1700-900"_s << 1 << false << 0.0 << 0.0;
        // Too large for a 32-bit integer. Unlike the text without digits above, it does not fall
        // back to midnight but leaves the day without hours.
        QTest::newRow("a number too large") << u"900-99999999999"_s << 1 << false << 0.0 << 0.0;
    }
    void workHours()
    {
        QFETCH(QString, option);
        QFETCH(int, weekday);
        QFETCH(bool, hasHours);
        QFETCH(double, start);
        QFETCH(double, end);

        const auto hours = DayCalendarGrid::workHours(option, weekday);
        QCOMPARE(hours.has_value(), hasHours);
        // In rows without hours the 0.0 values are only fillers and are not compared.
        if (hours) {
            QCOMPARE(hours->first, start);
            QCOMPARE(hours->second, end);
        }
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarDayLayout)
#include "tst_CalendarDayLayout.moc"
