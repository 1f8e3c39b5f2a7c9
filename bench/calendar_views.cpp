// The calendar's views at scale: 10,000 entries over ten years (8,000 that
// happen once, some all day over several days, and 2,000 recurring daily,
// weekly and monthly) and 2,000 address-book contacts with birthdays. The
// month view is painted offscreen, then scrolled one week at a time through
// 520 weeks with a paint after each step, then the week and the day views
// are painted. The floor in the same run: a plain QPainter loop drawing the
// same cell rectangles, day numbers and entry subjects into an image of the
// same size, its texts gathered beforehand.
//
// Targets: the first month paint under 50 ms; every scroll paint under
// 16 ms and at most 3 times the floor; the peak memory after ten years of
// scrolling within 10% of the peak after the first year.
//
// Usage: calendar_views [weeks]
#include "BenchEnvironment.h"
#include "BenchRounds.h"

#include "contacts/Contact.h"
#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "calendar/views/CalendarGrid.h"
#include "calendar/views/DayCalendarWidget.h"
#include "calendar/views/MonthCalendarWidget.h"
#include "calendar/views/WeekCalendarWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int OneOffCount = 8000;
constexpr int RecurringCount = 2000;
constexpr int ContactCount = 2000;
const QDate FirstDay(2020, 1, 1);
constexpr int DayCount = 3653;
const QSize ViewSize(1200, 800);

void fillCalendar()
{
    QRandomGenerator random(20261216);
    CalendarChangeBatch batch;
    clearCalendarEntries();
    for (int i = 0; i < OneOffCount; ++i) {
        const QDate day = FirstDay.addDays(random.bounded(DayCount));
        const int span = i % 20 == 0 ? 1 + random.bounded(4) : 0;
        auto *entry = new CalendarEntry(0, span > 0 ? quint32(CalendarEntry::AllDayFlag) : 0u);
        entry->setSubject(QStringLiteral("Meeting %1 about the quarterly figures").arg(i));
        if (i % 3 == 0)
            entry->setLocation(QStringLiteral("Room %1").arg(i % 40));
        const QTime at(8 + i % 10, (i * 7) % 60);
        entry->setStart(wallClock(day, span > 0 ? QTime(0, 0) : at));
        entry->setEnd(span > 0 ? wallClock(day.addDays(span), QTime(0, 0))
                               : wallClock(day, at.addSecs(3600)));
    }
    static const char *const rules[] = {"D1", "D3", "W1D1010100", "W2D0000100", "M1"};
    for (int i = 0; i < RecurringCount; ++i) {
        const QDate day = FirstDay.addDays(random.bounded(DayCount));
        auto *entry = new CalendarEntry(0, 0);
        entry->setSubject(QStringLiteral("Recurring %1").arg(i));
        const QTime at(7 + i % 12, 0);
        entry->setStart(wallClock(day, at));
        entry->setEnd(wallClock(day, at.addSecs(1800)));
        entry->setRecurrence(QLatin1String(rules[i % 5]));
        entry->setRecurrenceDuration(i % 2 ? QStringLiteral("N")
                                           : QStringLiteral("A%1").arg(20 + i % 200));
    }
}

void fillContacts()
{
    Contact::clearAll();
    setLastContactId(0);
    QRandomGenerator random(4711);
    for (int i = 0; i < ContactCount; ++i) {
        const QDate born = QDate(1950, 1, 1).addDays(random.bounded(20000));
        new Contact(0, QString(), QStringLiteral("First%1").arg(i),
                    QStringLiteral("Surname%1").arg(i),
                    QStringLiteral("person%1@example.org").arg(i), QString(), QString(), 0,
                    QString(), ContactDetails(), ContactDetails(), QString(), QString(),
                    QString(), 0, born, QString());
    }
}

// What the floor draws in one cell: the day number and the subjects.
struct CellTexts
{
    QDate date;
    QStringList lines;
};

QList<CellTexts> monthTexts(const QDate &top, int rows)
{
    QList<CellTexts> cells;
    for (int d = 0; d < rows * 7; ++d) {
        CellTexts cell{top.addDays(d), {}};
        for (const auto &occurrence : entriesOnDate(cell.date))
            cell.lines.append(occurrence->entry->subject());
        for (Contact *contact : contactsWithBirthday(cell.date))
            cell.lines.append(contact->displayName(false));
        cells.append(cell);
    }
    return cells;
}

// Six columns, Saturday and Sunday halves in the last, as the month view.
double floorPaintMs(QImage &image, const QList<CellTexts> &cells, int rows)
{
    QElapsedTimer clock;
    clock.start();
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::lightGray);
    const QFontMetrics metrics(painter.font());
    const double rowHeight = double(image.height()) / rows;
    const double colWidth = double(image.width()) / 6;
    for (int k = 0; k < cells.size(); ++k) {
        const int row = k / 7;
        const int day = k % 7;
        const int column = qMin(day, 5);
        int top = int(row * rowHeight);
        int height = int((row + 1) * rowHeight) - top;
        if (day == 5)
            height /= 2;
        else if (day == 6) {
            top += height / 2;
            height -= height / 2;
        }
        const QRect cell(int(column * colWidth), top, int(colWidth) - 1, height);
        painter.fillRect(cell, Qt::white);
        painter.drawRect(cell);
        painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignTop,
                         QString::number(cells.at(k).date.day()));
        int y = cell.top() + metrics.height();
        for (const QString &line : cells.at(k).lines) {
            if (y + metrics.height() > cell.bottom())
                break;
            painter.drawText(QRect(cell.left() + 2, y, cell.width() - 4, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(line, Qt::ElideRight, cell.width() - 4));
            y += metrics.height();
        }
    }
    return msSince(clock);
}

double viewPaintMs(CalendarGrid *grid, QImage &image)
{
    QElapsedTimer clock;
    clock.start();
    grid->viewport()->render(&image);
    return msSince(clock);
}

// Shows a host of a view at the benchmark's size on the first day.
template<typename Host, typename... Args>
Host *openView(Args... args)
{
    auto *host = new Host(nullptr, args...);
    host->resize(ViewSize);
    host->show();
    QCoreApplication::processEvents();
    host->grid()->goToDate(FirstDay.addDays(14), true);
    return host;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    const int weeks = argc > 1 ? QByteArray(argv[1]).toInt() : 520;

    setCalendarClock([] { return QDateTime(FirstDay.addDays(14), QTime(12, 0)); });
    fillCalendar();
    fillContacts();
    std::printf("calendar_views: %d entries, %d contacts with birthdays, %d weeks; load %s\n",
                int(calendarEntries().size()), ContactCount, weeks,
                qPrintable(loadAverage()));

    auto *month = openView<MonthCalendarWidget>(6, 6);
    CalendarGrid *grid = month->grid();
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage floorImage(image.size(), image.format());
    const double first = viewPaintMs(grid, image);

    QList<double> scrollMs;
    QList<double> againstFloor;
    QList<double> againstBudget;
    qint64 afterFirstYear = -1;
    QDate top;
    QObject::connect(grid, &CalendarGrid::rangeChanged, grid,
                     [&top](QDate from, QDate) { top = from; });
    for (int week = 1; week <= weeks; ++week) {
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // At the end of its range the bar moves the origin, which reports
        // no range of its own.
        grid->sendUpdate();
        const double ms = viewPaintMs(grid, image);
        const double floor = floorPaintMs(floorImage, monthTexts(top, 6), 6);
        scrollMs.append(ms);
        againstBudget.append(ms / 16.0);
        againstFloor.append(ms / qMax(floor, 0.001));
        if (week == 52)
            afterFirstYear = peakMemoryKiB();
    }
    const qint64 afterTenYears = peakMemoryKiB();
    delete month;

    auto *week = openView<WeekCalendarWidget>();
    const double weekMs = viewPaintMs(week->grid(), image);
    delete week;
    auto *day = openView<DayCalendarWidget>();
    const double dayMs = viewPaintMs(day->grid(), image);
    delete day;

    std::printf("first month paint %.2f ms; scroll paints median %.2f ms, highest %.2f ms; "
                "week %.2f ms; day %.2f ms\n",
                first, BenchRounds::medianOf(scrollMs),
                scrollMs.isEmpty() ? 0.0 : *std::max_element(scrollMs.cbegin(), scrollMs.cend()),
                weekMs, dayMs);
    std::printf("peak memory after the first year %lld KiB, after ten years %lld KiB\n",
                afterFirstYear, afterTenYears);
    printRatios("first month paint / 50 ms", {first / 50.0}, 1.0);
    printRatios("scroll paint / 16 ms", againstBudget, 1.0);
    printRatios("scroll paint / plain painter", againstFloor, 3.0);
    if (afterFirstYear > 0)
        printRatios("peak memory ten years / one year", {double(afterTenYears) / afterFirstYear},
                    1.1);
    return 0;
}
