/*
 * Puts a DayCalendarGrid straight into the content row, so setGrid gets it twice.
 */
#include "calendar/views/DayCalendarWidget.h"

#include "calendar/views/DayCalendarGrid.h"
#include "widgets/kQHBoxWidget.h"

DayCalendarWidget::DayCalendarWidget(QWidget *parent) : CalendarWidget(parent)
{
    auto *grid = new DayCalendarGrid(contentRow());
    setGrid(grid, grid);
}
