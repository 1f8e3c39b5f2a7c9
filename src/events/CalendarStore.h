#pragma once

#include <QList>

#include <functional>

struct DueAlarm;

// The calendar's entry points for start-up, the timer and quit; the store
// itself is the rest of events/.

// Loads the event categories, the locations and the events, in that order,
// stopping at the first that fails; false ends start-up.
bool loadCalendar();
// Writes the calendar files that changed (categories, locations, events);
// true when none failed.
bool saveCalendar(bool force);
// false: fires the alarms that fell due; true: recomputes the next alarm.
void checkAlarms(bool recompute);

// Where checkAlarms shows what fell due: the due-events dialog, which the
// program's start-up installs (calendar/CalendarWindow.h), or a test's
// recorder. Empty functions are skipped: the alarms are still taken.
struct CalendarAlarmHooks
{
    // The alarms that fell due, never an empty list.
    std::function<void(const QList<DueAlarm> &due)> due;
    // Entries changed or went: a list of due entries checks its rows.
    std::function<void()> dueChanged;
};
void setCalendarAlarmHooks(CalendarAlarmHooks hooks);
