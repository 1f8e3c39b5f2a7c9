/*
 * Declares a grid of one day, where showDate makes the given date that day.
 */
#pragma once

#include "calendar/views/CalendarGrid.h"

class DayCalendarGrid : public CalendarGrid
{
    Q_OBJECT
public:
    explicit DayCalendarGrid(QWidget *parent = nullptr);

protected:
    void showDate(const QDate &date, bool recentre) override;
};
