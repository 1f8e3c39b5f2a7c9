#pragma once

#include "calendar/views/CalendarGrid.h"

// The grid of the week view: one week from its Monday in three rows of two
// cells (Monday and Tuesday, Wednesday and Thursday, Friday and a cell
// holding Saturday above Sunday). It has no scroll range: the wheel and the
// keys move the week itself.
class WeekCalendarGrid : public CalendarGrid
{
    Q_OBJECT
public:
    explicit WeekCalendarGrid(QWidget *parent);

    QString dayLabel(const QDate &date) const override;
    QDate dateAt(const QPoint &point) const override;
    QRect cellRect(const QDate &date) const override;

public slots:
    void slotScrollNextLine() override;
    void slotScrollPrevLine() override;

protected:
    void showDate(const QDate &date, bool recentre) override;
    void keyPressEvent(QKeyEvent *event) override;
};
