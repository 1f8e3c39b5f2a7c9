#pragma once

// The calendar's entry points for start-up, the timer and quit; the store
// itself is in calendar/store/.

// Loads the event categories, the locations and the events, in that order,
// stopping at the first that fails; false ends start-up.
bool loadCalendar();
// Writes the calendar files that changed (categories, locations, events);
// true when none failed.
bool saveCalendar(bool force);
// false: fires the alarms that fell due; true: recomputes the next alarm.
void checkAlarms(bool recompute);
