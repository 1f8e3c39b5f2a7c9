#pragma once

#include "widgets/kQDialog.h"

class QCalendarWidget;

// The calendar window: one per process, a month view that opens on today.
class CalendarWindow : public kQDialog
{
    Q_OBJECT
public:
    explicit CalendarWindow(QWidget *parent = nullptr);

    // Selects today and shows its month.
    void goToToday();
    QCalendarWidget *calendar() const { return m_calendar; }

    // The open window, or null.
    static CalendarWindow *instance();

private:
    QCalendarWidget *m_calendar = nullptr;
};

// Creates the window once, shows it, un-minimises, raises and focuses it
// and moves it to today.
void showCalendarWindow();

// Every open calendar window redraws its current view (the birthday cells
// of address-book entries included).
void refreshCalendarWidgets();
