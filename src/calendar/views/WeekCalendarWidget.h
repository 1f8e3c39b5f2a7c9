#pragma once

#include "calendar/views/CalendarWidget.h"

// The calendar window's week view: a WeekCalendarGrid beside the picker and the task pad.
class WeekCalendarWidget : public CalendarWidget
{
    Q_OBJECT
public:
    explicit WeekCalendarWidget(QWidget *parent = nullptr);
};
