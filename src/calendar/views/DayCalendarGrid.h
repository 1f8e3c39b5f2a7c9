#pragma once

#include "calendar/views/CalendarGrid.h"

#include <optional>
#include <utility>
#include <vector>

// The grid of the day view: one day as a single cell, with a header, a strip
// of all-day entries and an hour scale on which timed entries are boxes as
// tall as their times, side by side where they overlap, over a shading of
// the working hours of CalendarWorkTimes. It has no scroll range: the wheel
// and the keys move the day itself.
//
// CalendarWorkTimes holds a day entry per weekday, Monday first, separated
// by ";": empty (no working time) or a start and an end joined by "-", each
// hours × 100 + minutes ("900-1730"). Missing entries are days without
// working time. Only Monday to Friday are shaded.
class DayCalendarGrid : public CalendarGrid
{
    Q_OBJECT
public:
    explicit DayCalendarGrid(QWidget *parent);

    QSize sizeHint() const override;
    QString dayLabel(const QDate &date) const override;
    QDate dateAt(const QPoint &point) const override;
    QRect cellRect(const QDate &date) const override;

    // The working hours of the weekday (Monday 1) in a CalendarWorkTimes
    // value, as hours from midnight; nothing for a day without working time
    // and for an entry that names no time of a day (minutes of 60 or more,
    // past 24:00, an end before the start), which could only draw outside
    // the hour scale.
    static std::optional<std::pair<double, double>> workHours(const QString &option, int weekday);

    // A timed occurrence on the hour scale: its column and its quarter-hour
    // slots, the end slot excluded.
    struct TimedBox
    {
        CalendarOccurrence *occurrence = nullptr;
        int column = 0;
        int firstSlot = 0;
        int endSlot = 0;
    };
    // The timed occurrences of the date (laid out first) in lane order, in
    // columns; *columnCount gets the number of columns, 1 for none.
    std::vector<TimedBox> timedBoxes(const QDate &date, int *columnCount);

public slots:
    void slotScrollNextLine() override;
    void slotScrollPrevLine() override;

protected:
    void showDate(const QDate &date, bool recentre) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintCell(QPainter &painter, const QDate &date, int x, int y, int w, int h,
                   const QString &label) override;
};
