#pragma once

#include "calendar/views/CalendarWidget.h"

// The calendar window's day view: a DayCalendarGrid beside the picker and the task pad.
class DayCalendarWidget : public CalendarWidget
{
    Q_OBJECT
public:
    explicit DayCalendarWidget(QWidget *parent = nullptr);
};
