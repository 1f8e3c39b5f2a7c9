/*
 * Shows a week in three rows of two, starting from the given date's Monday.
 */
#include "calendar/views/WeekCalendarGrid.h"

WeekCalendarGrid::WeekCalendarGrid(QWidget *parent) : CalendarGrid(parent)
{
    m_rows = 3;
    m_columns = 2;
}

void WeekCalendarGrid::showDate(const QDate &date, bool)
{
    m_firstDate = date.addDays(1 - date.dayOfWeek());
    viewport()->update();
}
