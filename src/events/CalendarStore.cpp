#include "events/CalendarStore.h"

#include "app/QuitState.h"
#include "events/CalendarAlarms.h"
#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "events/EventCategory.h"

#include <utility>

namespace {

CalendarAlarmHooks &alarmHooks()
{
    static CalendarAlarmHooks hooks;
    return hooks;
}

} // namespace

bool loadCalendar()
{
    return loadEventCategories(false) && loadEventLocations() && loadEvents(false);
}

bool saveCalendar(bool)
{
    // Every file gets its chance, whatever happened to the one before.
    const bool categories = saveEventCategories();
    const bool locations = saveEventLocations();
    const bool events = saveEvents();
    return categories && locations && events;
}

void checkAlarms(bool recompute)
{
    if (recompute) {
        recomputeNextAlarm();
        // A change may have deleted entries the due-events list shows.
        if (alarmHooks().dueChanged)
            alarmHooks().dueChanged();
        return;
    }
    const QList<DueAlarm> due = takeDueAlarms();
    // On the way out nobody is left to see them, and a dialog of thousands
    // of rows would only hold up the quit.
    if (!due.isEmpty() && alarmHooks().due && !isQuitRequested())
        alarmHooks().due(due);
}

void setCalendarAlarmHooks(CalendarAlarmHooks hooks)
{
    alarmHooks() = std::move(hooks);
}
