/*
 * Declares the grid for several weeks; viewportResized lets a header follow the width of the
 * cells.
 */
#pragma once

#include "calendar/views/CalendarGrid.h"

class MonthCalendarGrid : public CalendarGrid
{
    Q_OBJECT
public:
    MonthCalendarGrid(QWidget *parent, int rows, int columns);

signals:
    void viewportResized(QSize size);

protected:
    void showDate(const QDate &date, bool recentre) override;
    void resizeEvent(QResizeEvent *event) override;
};
