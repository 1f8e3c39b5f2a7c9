#include "CalendarGridFixture.h"
#include "app/Config.h"
#include "calendar/views/DayCalendarGrid.h"
#include "calendar/views/MonthCalendarGrid.h"
#include "calendar/views/WeekCalendarGrid.h"
#include "support/TestEnvironment.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace gridfixture;

namespace {

const QColor kMid(0x80, 0x80, 0x80);
const QColor kBase(0xe0, 0xf0, 0xe0);
const QColor kAlternate(0xe0, 0xe0, 0xf0);
const QColor kHighlight(0x30, 0x50, 0xc0);
const QColor kRed(0xff, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kWhite(0xff, 0xff, 0xff);

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

int laneHeightOf(const CalendarGrid &grid)
{
    return QFontMetrics(grid.gridFont()).height() + 5;
}

} // namespace

class TestCalendarCellPainting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixClock();
        useFixedFont();
    }
    void cleanup()
    {
        clearAll();
        resetConfigDefaults();
    }

    // Month grid at 600 x 360: cells of 100 x 60 from Monday 25 February;
    // today (Wednesday 12 March) is the third cell of the third row.
    void monthBackgroundsAndToday_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QColor>("colour");

        QTest::newRow("today: left of the frame") << QPoint(200, 150) << kRed;
        QTest::newRow("today: right of the frame") << QPoint(300, 150) << kRed;
        QTest::newRow("today: top of the frame") << QPoint(250, 120) << kRed;
        QTest::newRow("today: bottom of the frame") << QPoint(250, 180) << kRed;
        QTest::newRow("today: inside") << QPoint(250, 160) << kAlternate;
        QTest::newRow("February: base") << QPoint(150, 40) << kBase;
        QTest::newRow("March: alternate base") << QPoint(250, 100) << kAlternate;
        QTest::newRow("April: base again") << QPoint(150, 340) << kBase;
        QTest::newRow("a grid line between cells") << QPoint(100, 30) << kMid;
        QTest::newRow("a grid line between rows") << QPoint(150, 60) << kMid;
        QTest::newRow("the line above Sunday") << QPoint(550, 30) << kMid;
        QTest::newRow("the viewport's right edge") << QPoint(599, 40) << kMid;
    }
    void monthBackgroundsAndToday()
    {
        QFETCH(QPoint, point);
        QFETCH(QColor, colour);

        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.goToDate(QDate(2008, 3, 1), true);
        QCOMPARE(grid.visibleRange().first, QDate(2008, 2, 25));
        QCOMPARE(pixel(paintedImage(&grid), point.x(), point.y()), colour);
    }

    // The current date's header is highlighted; other headers are not.
    void currentDateHeader()
    {
        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.goToDate(QDate(2008, 3, 4), true);
        const QImage image = paintedImage(&grid);
        // Tuesday 4 March: second row, second column; its header is the
        // first lane height of the cell.
        QCOMPARE(pixel(image, 105, 63), kHighlight);
        QCOMPARE(pixel(image, 105, 60 + laneHeightOf(grid) + 3), kAlternate);
        QCOMPARE(pixel(image, 205, 63), kAlternate);
    }

    // An entry without category from Wednesday to Friday: in the month grid
    // one white bar with a black rim from Wednesday's cell to Friday's; in
    // the week grid one bar over Wednesday and Thursday and another in
    // Friday's cell, the first of the last row.
    void barInOnePiece_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<QPoint>>("white");
        QTest::addColumn<QList<QPoint>>("black");
        QTest::addColumn<QList<QPoint>>("mid");

        // Month, week of 17 March in the fourth row (y 180), lane 0 from
        // y 180 + lane height; x: Wednesday 200, Thursday 300, Friday 400.
        QTest::newRow("month") << u"month"_s
                               << QList<QPoint>{{300, 10}, {400, 10}, {210, 10}, {490, 10}}
                               << QList<QPoint>{{201, 10}, {499, 10}, {250, 0}, {450, 0}}
                               << QList<QPoint>{{200, 10}, {500, 10}};
        // Week at 400 x 300: Wednesday (0, 100), Thursday (200, 100),
        // Friday (0, 200).
        QTest::newRow("week") << u"week"_s
                              << QList<QPoint>{{200, 10}, {10, 10}, {390, 10}, {10, 110}, {190, 110}}
                              << QList<QPoint>{{1, 10}, {398, 10}, {1, 110}, {199, 110}}
                              << QList<QPoint>{{0, 10}, {200, 110}};
    }
    void barInOnePiece()
    {
        QFETCH(QString, kind);
        QFETCH(QList<QPoint>, white);
        QFETCH(QList<QPoint>, black);
        QFETCH(QList<QPoint>, mid);

        // No subject: a centred label would cover the middle of the bar.
        const QDate wednesday(2008, 3, 19);
        allDayEvent(QString(), wednesday, wednesday.addDays(2));
        std::unique_ptr<CalendarGrid> grid;
        QPoint origin; // the top-left of Wednesday's lane 0 minus the lane's rim
        if (kind == u"month") {
            grid = std::make_unique<MonthCalendarGrid>(nullptr, 6, 6);
            QVERIFY(showWithViewport(grid.get(), QSize(600, 360)));
            grid->goToDate(QDate(2008, 3, 1), true);
            origin = QPoint(0, 180 + laneHeightOf(*grid));
        } else {
            grid = std::make_unique<WeekCalendarGrid>(nullptr);
            QVERIFY(showWithViewport(grid.get(), QSize(400, 300)));
            grid->goToDate(wednesday, true);
            origin = QPoint(0, 100 + laneHeightOf(*grid));
        }
        const QImage image = paintedImage(grid.get());
        const int lane = laneHeightOf(*grid);
        // Points are given from the lane's top line; the bar's bottom rim
        // lies a lane height below it.
        for (const QPoint &p : white)
            QCOMPARE(pixel(image, origin.x() + p.x(), origin.y() + p.y()), kWhite);
        for (const QPoint &p : black)
            QCOMPARE(pixel(image, origin.x() + p.x(), origin.y() + p.y()), kBlack);
        QCOMPARE(pixel(image, origin.x() + 250, origin.y() + lane), kBlack);
        for (const QPoint &p : mid)
            QVERIFY2(pixel(image, origin.x() + p.x(), origin.y() + p.y()) != kWhite,
                     qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));
    }

    // The selected entry is highlighted wherever it is drawn, in every
    // cell of its bar.
    void selectionHighlightsTheWholeBar()
    {
        const QDate wednesday(2008, 3, 19);
        allDayEvent(u"Trip"_s, wednesday, wednesday.addDays(2));
        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.goToDate(QDate(2008, 3, 1), true);
        paintedImage(&grid);
        const int barY = 180 + laneHeightOf(grid) + 8;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(450, barY));
        QVERIFY(grid.selectedEntry());
        const QImage image = paintedImage(&grid);
        QCOMPARE(pixel(image, 210, barY), kHighlight);
        QCOMPARE(pixel(image, 300, barY), kHighlight);
        QCOMPARE(pixel(image, 490, barY), kHighlight);
    }

    // A timed entry without category shows only its text; with one, a band
    // of the category's colour one lane high.
    void timedEntryColours()
    {
        new EventCategory(7, u"Sport"_s, QColor(0xff, 0x80, 0x00));
        timedEvent(u"Dentist"_s, QDate(2008, 3, 17), QTime(10, 0), QTime(11, 0));
        CalendarEntry *gym = timedEvent(u"Gym"_s, QDate(2008, 3, 18), QTime(18, 0), QTime(19, 0));
        gym->setCategory(7);
        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.goToDate(QDate(2008, 3, 1), true);
        const QImage image = paintedImage(&grid);
        const int laneTop = 180 + laneHeightOf(grid);
        QCOMPARE(pixel(image, 2, laneTop + 2), kAlternate);
        QCOMPARE(pixel(image, 102, laneTop + 2), QColor(0xff, 0x80, 0x00));
        QCOMPARE(pixel(image, 102, laneTop + laneHeightOf(grid) + 3), kAlternate);
    }

    // A birthday is drawn in its own cell in the colour of category 1.
    void birthdayColour()
    {
        new EventCategory(1, u"Birthdays"_s, QColor(0xff, 0xc0, 0xc0));
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 20));
        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, QSize(600, 360)));
        grid.goToDate(QDate(2008, 3, 1), true);
        const QImage image = paintedImage(&grid);
        const int barY = 180 + laneHeightOf(grid) + 8;
        QCOMPARE(pixel(image, 303, barY), QColor(0xff, 0xc0, 0xc0));
        QCOMPARE(pixel(image, 301, barY), kBlack);
    }

    // The labels a paint fitted are kept for the next one; an entry changed
    // since, even without the layout being reset, or a cell of another
    // width, still shows what a grid painting it for the first time shows.
    void repaintMatchesAFreshGrid_data()
    {
        QTest::addColumn<QString>("change");

        QTest::newRow("subject renamed") << u"subject"_s;
        QTest::newRow("subject too long for the cell") << u"long subject"_s;
        QTest::newRow("location added") << u"location added"_s;
        QTest::newRow("location removed") << u"location removed"_s;
        QTest::newRow("start moved") << u"start"_s;
        QTest::newRow("end moved") << u"end"_s;
        QTest::newRow("all-day bar renamed") << u"bar"_s;
        QTest::newRow("grid narrower") << u"narrower"_s;
        QTest::newRow("grid wider") << u"wider"_s;
    }
    void repaintMatchesAFreshGrid()
    {
        QFETCH(QString, change);

        const QDate monday(2008, 3, 17);
        CalendarEntry *dentist = timedEvent(u"Dentist"_s, monday, QTime(10, 0), QTime(11, 0));
        CalendarEntry *gym = timedEvent(u"Gym"_s, monday.addDays(1), QTime(18, 0), QTime(19, 0),
                                        u"Hall"_s);
        CalendarEntry *trip = allDayEvent(u"Trip"_s, monday.addDays(2), monday.addDays(4));
        birthdayContact(u"Ann Lee"_s, QDate(1970, 3, 20));
        // Cells of 200 pixels: wide enough for the times and the place.
        QSize size(1200, 360);
        MonthCalendarGrid grid(nullptr, 6, 6);
        QVERIFY(showWithViewport(&grid, size));
        grid.goToDate(QDate(2008, 3, 1), true);
        const QImage before = paintedImage(&grid);

        if (change == u"subject")
            dentist->setSubject(u"Orthodontist"_s);
        else if (change == u"long subject")
            dentist->setSubject(u"Dentist, then the bank and the post office"_s);
        else if (change == u"location added")
            dentist->setLocation(u"Room 4"_s);
        else if (change == u"location removed")
            gym->setLocation(QString());
        else if (change == u"start")
            dentist->setStart(wallClock(monday, QTime(9, 15)));
        else if (change == u"end")
            dentist->setEnd(wallClock(monday, QTime(12, 30)));
        else if (change == u"bar")
            trip->setSubject(u"Conference"_s);
        else
            size = change == u"narrower" ? QSize(900, 360) : QSize(1500, 360);
        if (size != grid.viewport()->size())
            QVERIFY(showWithViewport(&grid, size));
        const QImage after = paintedImage(&grid);
        QVERIFY(after != before);

        MonthCalendarGrid fresh(nullptr, 6, 6);
        QVERIFY(showWithViewport(&fresh, size));
        fresh.goToDate(QDate(2008, 3, 1), true);
        QCOMPARE(after, paintedImage(&fresh));
    }

    // Day grid: the working hours of CalendarWorkTimes on Monday to Friday
    // only, never outside the hour frame.
    void workingTimeBand_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("hour");
        QTest::addColumn<QColor>("colour");

        const QString standard = u"900-1700;900-1700;900-1700;900-1700;900-1700"_s;
        const QColor band(0xff, 0xff, 0x80);
        const QColor off(0xd0, 0xd0, 0x70);
        const QDate wednesday(2008, 3, 12);
        QTest::newRow("Wednesday at noon") << standard << wednesday << 12.5 << band;
        QTest::newRow("Wednesday at 09:30") << standard << wednesday << 9.5 << band;
        QTest::newRow("Wednesday at 08:30") << standard << wednesday << 8.5 << off;
        QTest::newRow("Wednesday evening") << standard << wednesday << 20.5 << off;
        QTest::newRow("Saturday at noon") << standard << QDate(2008, 3, 15) << 12.5 << off;
        QTest::newRow("a Saturday entry is never shaded")
                << u";;;;;900-1700;900-1700"_s << QDate(2008, 3, 15) << 12.5 << off;
        QTest::newRow("minutes of 60") << u";;960-1700"_s << wednesday << 12.5 << off;
        QTest::newRow("past the day's end") << u";;900-3000"_s << wednesday << 12.5 << off;
        QTest::newRow("end before start") << u";;1700-900"_s << wednesday << 12.5 << off;
    }
    void workingTimeBand()
    {
        QFETCH(QString, option);
        QFETCH(QDate, date);
        QFETCH(double, hour);
        QFETCH(QColor, colour);

        setConfigString(Cfg::CalendarWorkTimes, option);
        DayCalendarGrid grid(nullptr);
        QVERIFY(showWithViewport(&grid, QSize(300, 500)));
        grid.goToDate(date, false);
        const QImage image = paintedImage(&grid);
        const QFontMetrics metrics(grid.gridFont());
        const int lineHeight = metrics.height() + 1;
        const int top = lineHeight + 3;
        const int height = 500 - lineHeight - 4;
        const int y = int(top + hour * height / 24.0);
        QCOMPARE(pixel(image, 200, y), colour);
        // Nothing yellow above the frame or below it.
        QVERIFY(pixel(image, 200, top - 2) != QColor(0xff, 0xff, 0x80));
        QVERIFY(pixel(image, 200, 499) != QColor(0xff, 0xff, 0x80));
    }

    // The day grid's all-day strip pushes the hour frame down; timed
    // entries are boxes beside each other where they overlap.
    void dayGridBarsAndBoxes()
    {
        allDayEvent(u"Holiday"_s, today(), today());
        allDayEvent(u"Fair"_s, today(), today());
        timedEvent(u"Early"_s, today(), QTime(9, 0), QTime(10, 0));
        timedEvent(u"Overlap"_s, today(), QTime(9, 30), QTime(11, 0));
        DayCalendarGrid grid(nullptr);
        QVERIFY(showWithViewport(&grid, QSize(300, 500)));
        grid.goToDate(today(), false);
        paintedImage(&grid);
        const QFontMetrics metrics(grid.gridFont());
        const int lineHeight = metrics.height() + 1;
        const int frameTop = lineHeight + 3 + 2 * (lineHeight + 4) - 1;
        QRect early;
        QRect overlap;
        int bars = 0;
        for (const HitRecord &record : grid.hitRecords()) {
            const QString subject = record.occurrence->entry->subject();
            if (subject == u"Early")
                early = record.rect;
            else if (subject == u"Overlap")
                overlap = record.rect;
            else
                ++bars;
        }
        QCOMPARE(bars, 2);
        const double slot = (500 - lineHeight - 4 - 2 * (lineHeight + 4) + 1) / 96.0;
        QCOMPARE(early.top(), int(36 * slot + frameTop));
        QCOMPARE(overlap.top(), int(38 * slot + frameTop));
        QVERIFY(early.right() <= overlap.left() + 1);
        QVERIFY(early.width() > 50 && overlap.width() > 50);
    }
};

QUILLOMAR_TEST_MAIN(TestCalendarCellPainting)
#include "tst_CalendarCellPainting.moc"
