/*
 * Lays out weeks as rows, each starting on a Monday, and reports its viewport's size.
 */
#include "calendar/views/MonthCalendarGrid.h"

#include <QResizeEvent>

MonthCalendarGrid::MonthCalendarGrid(QWidget *parent, int rows, int columns)
    : CalendarGrid(parent)
{
    m_rows = rows;
    m_columns = columns;
}

void MonthCalendarGrid::showDate(const QDate &date, bool)
{
    QDate top = date;
    if (m_rows != 2) {
        top = QDate(date.year(), date.month(), 1);
        // A first on a Monday steps back to Sunday, so the row before it, from the previous month,
        // comes on top.
        if (top.dayOfWeek() == 1)
            top = top.addDays(-1);
    }
    m_firstDate = top.addDays(1 - top.dayOfWeek());
    viewport()->update();
}

void MonthCalendarGrid::resizeEvent(QResizeEvent *event)
{
    CalendarGrid::resizeEvent(event);
    emit viewportResized(viewport()->size());
}
