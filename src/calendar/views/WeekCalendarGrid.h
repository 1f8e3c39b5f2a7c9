/*
 * Declares the week grid, whose showDate moves to the date's whole week.
 */
#pragma once

#include "calendar/views/CalendarGrid.h"

class WeekCalendarGrid : public CalendarGrid
{
    Q_OBJECT
public:
    explicit WeekCalendarGrid(QWidget *parent = nullptr);

protected:
    void showDate(const QDate &date, bool recentre) override;
};
