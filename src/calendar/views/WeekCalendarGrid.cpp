#include "calendar/views/WeekCalendarGrid.h"

#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

QDate weekKeyTarget(int key, const QDate &from)
{
    const int weekday = from.dayOfWeek();
    switch (key) {
    case Qt::Key_Home:
        return from.addMonths(-1);
    case Qt::Key_End:
        return from.addMonths(1);
    case Qt::Key_Left:
        return from.addDays(weekday == 7 ? -2 : -1);
    case Qt::Key_Right:
        return from.addDays(weekday == 6 ? 2 : 1);
    // Two days a row: up and down move by two, from Monday to the Friday
    // of the week before and from Friday to the next Monday, and between
    // the halves of the Saturday/Sunday cell.
    case Qt::Key_Up:
        return from.addDays(weekday == 7 ? -1 : weekday == 1 ? -3 : -2);
    case Qt::Key_Down:
        return from.addDays(weekday == 6 ? 1 : weekday == 5 ? 3 : 2);
    case Qt::Key_PageUp:
        return from.addDays(-7);
    case Qt::Key_PageDown:
        return from.addDays(7);
    default:
        return QDate();
    }
}

} // namespace

WeekCalendarGrid::WeekCalendarGrid(QWidget *parent) : CalendarGrid(parent)
{
    setGridSize(3, 2);
}

QString WeekCalendarGrid::dayLabel(const QDate &date) const
{
    const QLocale locale;
    if (date.day() != 1)
        return locale.toString(date, u"dddd d"_s);
    return locale.toString(date, date.month() == 1 ? u"dddd d MMMM yyyy"_s : u"dddd d MMMM"_s);
}

QDate WeekCalendarGrid::dateAt(const QPoint &point) const
{
    const double rowHeight = double(viewport()->height()) / 3;
    const double colWidth = double(viewport()->width()) / 2;
    const int row = int(point.y() / rowHeight);
    QDate date = firstDate().addDays(2 * row + (2 * row) / 6);
    if (point.x() > colWidth)
        date = date.addDays(1);
    if (date.dayOfWeek() == 6 && !cellRect(date).contains(point))
        date = date.addDays(1);
    return date;
}

QRect WeekCalendarGrid::cellRect(const QDate &date) const
{
    const double rowHeight = double(viewport()->height()) / 3;
    const double colWidth = double(viewport()->width()) / 2;
    const int weekday = date.dayOfWeek();
    if (weekday == 7) {
        const QRect saturday = cellRect(date.addDays(-1));
        return QRect(saturday.left(), int(saturday.top() + rowHeight * 0.5), int(colWidth),
                     int(rowHeight * 0.5));
    }
    const int left = int(((weekday - 1) % 2) * colWidth);
    const int top = int(((weekday - 1) / 2) * rowHeight
                        + weeksFrom(firstDate(), date) * 3 * rowHeight);
    return QRect(left, top, int(colWidth),
                 weekday == 6 ? int(rowHeight - rowHeight * 0.5) : int(rowHeight));
}

void WeekCalendarGrid::showDate(const QDate &date, bool)
{
    setFirstDate(mondayOnOrBefore(date));
    viewport()->update();
}

void WeekCalendarGrid::slotScrollNextLine()
{
    if (verticalScrollBar()->value() != verticalScrollBar()->maximum())
        return;
    // A whole week: the origin stays a Monday, which the cells and the
    // layout's continuing bars rest on.
    setFirstDate(firstDate().addDays(7));
    viewport()->update();
}

void WeekCalendarGrid::slotScrollPrevLine()
{
    if (verticalScrollBar()->value() != 0)
        return;
    setFirstDate(firstDate().addDays(-7));
    viewport()->update();
}

void WeekCalendarGrid::keyPressEvent(QKeyEvent *event)
{
    if (!goByKey(event, weekKeyTarget))
        CalendarGrid::keyPressEvent(event);
}
