#include "calendar/views/MonthCalendarGrid.h"

#include <QKeyEvent>
#include <QLocale>
#include <QResizeEvent>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The scroll bar's last value: 106 weeks after firstDate.
constexpr int kLastWeek = 106;

QDate monthKeyTarget(int key, const QDate &from)
{
    const int weekday = from.dayOfWeek();
    switch (key) {
    case Qt::Key_Home:
        return from.addYears(-1);
    case Qt::Key_End:
        return from.addYears(1);
    case Qt::Key_Left:
        return from.addDays(weekday == 7 ? -2 : -1);
    case Qt::Key_Right:
        return from.addDays(weekday == 6 ? 2 : 1);
    // Saturday and Sunday share a cell: up and down move between its
    // halves as between the rows.
    case Qt::Key_Up:
        return from.addDays(weekday == 6 ? -6 : weekday == 7 ? -1 : -7);
    case Qt::Key_Down:
        return from.addDays(weekday == 6 ? 1 : weekday == 7 ? 6 : 7);
    case Qt::Key_PageUp:
        return from.addMonths(-1);
    case Qt::Key_PageDown:
        return from.addMonths(1);
    default:
        return QDate();
    }
}

} // namespace

MonthCalendarGrid::MonthCalendarGrid(QWidget *parent, int rows, int columns) : CalendarGrid(parent)
{
    setGridSize(rows, columns);
    verticalScrollBar()->setRange(0, kLastWeek);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(rows);
}

QString MonthCalendarGrid::dayLabel(const QDate &date) const
{
    const QLocale locale;
    if (date.day() == 1)
        return locale.toString(date, date.month() == 1 ? u"d MMMM yyyy"_s : u"d MMMM"_s);
    return QString::number(date.day());
}

QDate MonthCalendarGrid::dateAt(const QPoint &point) const
{
    const double rowHeight = double(viewport()->height()) / rows();
    const double colWidth = double(viewport()->width()) / 6;
    const int row = int(point.y() / rowHeight) + verticalScrollBar()->value();
    const int column = qBound(0, int(point.x() / colWidth), 5);
    const QDate date = firstDate().addDays(7 * row + column);
    if (date.dayOfWeek() == 6 && !cellRect(date).contains(point))
        return date.addDays(1);
    return date;
}

QRect MonthCalendarGrid::cellRect(const QDate &date) const
{
    const double rowHeight = double(viewport()->height()) / rows();
    const double colWidth = double(viewport()->width()) / 6;
    const int weekday = date.dayOfWeek();
    const int row = weeksFrom(firstDate().addDays(7 * verticalScrollBar()->value()), date);
    if (weekday == 7)
        return QRect(int(5 * colWidth), int(row * rowHeight + rowHeight * 0.5), int(colWidth),
                     int(rowHeight));
    return QRect(int((weekday - 1) * colWidth), int(row * rowHeight), int(colWidth),
                 weekday == 6 ? int(rowHeight - rowHeight * 0.5) : int(rowHeight));
}

void MonthCalendarGrid::showDate(const QDate &date, bool recentre)
{
    if (recentre)
        setFirstDate(recentredOrigin(date));
    // The month view always starts with a week holding days of the month
    // before: the whole week before when the month begins on a Monday.
    QDate top = date;
    if (rows() != 2) {
        top = QDate(date.year(), date.month(), 1);
        if (top.dayOfWeek() == 1)
            top = top.addDays(-1);
    }
    top = mondayOnOrBefore(top);
    const QDate bottom = top.addDays(rows() * columns());
    if (top < firstDate())
        setFirstDate(top);
    else if (firstDate().daysTo(bottom) > 7 * kLastWeek)
        setFirstDate(mondayOnOrBefore(bottom.addDays(-7 * (kLastWeek - 1))));
    verticalScrollBar()->setValue(int(firstDate().daysTo(top) / 7));
    viewport()->update();
}

void MonthCalendarGrid::slotScrollNextLine()
{
    if (verticalScrollBar()->value() != verticalScrollBar()->maximum())
        return;
    // The bar cannot move on: its window of weeks moves instead.
    setFirstDate(firstDate().addDays(7));
    viewport()->update();
    sendUpdate();
}

void MonthCalendarGrid::slotScrollPrevLine()
{
    if (verticalScrollBar()->value() != 0)
        return;
    setFirstDate(firstDate().addDays(-7));
    viewport()->update();
    sendUpdate();
}

bool MonthCalendarGrid::viewportResizeEvent(QResizeEvent *event)
{
    emit viewportResized(event->size());
    return true;
}

void MonthCalendarGrid::keyPressEvent(QKeyEvent *event)
{
    if (!goByKey(event, monthKeyTarget))
        CalendarGrid::keyPressEvent(event);
}
