#include "calendar/views/DayCalendarGrid.h"

DayCalendarGrid::DayCalendarGrid(QWidget *parent) : CalendarGrid(parent)
{
    m_rows = 1;
    m_columns = 1;
}

void DayCalendarGrid::showDate(const QDate &date, bool)
{
    m_firstDate = date;
    viewport()->update();
}
