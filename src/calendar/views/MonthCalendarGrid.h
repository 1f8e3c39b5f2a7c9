#pragma once

#include "calendar/views/CalendarGrid.h"

// The grid of the month view (six rows) and the fortnight view (two rows):
// whole weeks, Monday first, six cells a row, the last holding Saturday
// above Sunday. Its scroll bar moves through a window of 106 + rows weeks
// from firstDate, and the window itself moves when the bar is pushed past
// either end or a date outside it is shown.
class MonthCalendarGrid : public CalendarGrid
{
    Q_OBJECT
public:
    MonthCalendarGrid(QWidget *parent, int rows, int columns);

    QString dayLabel(const QDate &date) const override;
    QDate dateAt(const QPoint &point) const override;
    QRect cellRect(const QDate &date) const override;

signals:
    void viewportResized(QSize size);

public slots:
    void slotScrollNextLine() override;
    void slotScrollPrevLine() override;

protected:
    void showDate(const QDate &date, bool recentre) override;
    bool viewportResizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
