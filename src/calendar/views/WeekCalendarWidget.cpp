/*
 * Puts a WeekCalendarGrid straight into the content row, so setGrid gets it twice.
 */
#include "calendar/views/WeekCalendarWidget.h"

#include "calendar/views/WeekCalendarGrid.h"
#include "widgets/kQHBoxWidget.h"

WeekCalendarWidget::WeekCalendarWidget(QWidget *parent) : CalendarWidget(parent)
{
    auto *grid = new WeekCalendarGrid(contentRow());
    setGrid(grid, grid);
}
