#pragma once

// Loads the event categories, locations and events.
bool loadCalendar();
// Writes the calendar files that changed.
bool saveCalendar(bool force);
// false: fires the alarms that fell due; true: recomputes the next alarm.
void checkAlarms(bool recompute);
