#pragma once

#include "calendar/views/CalendarWidget.h"

class kQHBoxWidget;

// The calendar window's month and two-week views: a MonthCalendarGrid under
// a row of weekday titles, one above each of its six cell columns.
class MonthCalendarWidget : public CalendarWidget
{
    Q_OBJECT
public:
    MonthCalendarWidget(QWidget *parent, int rows, int columns);

    kQHBoxWidget *headerRow() const { return m_headerRow; }

public slots:
    // Keeps the titles above the cells, not above the scroll bar.
    void slotViewportResized(QSize size);

private:
    kQHBoxWidget *m_headerRow = nullptr;
};
