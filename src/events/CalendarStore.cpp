#include "events/CalendarStore.h"

#include "calendar/CalendarWindow.h"
#include "calendar/dialogs/EventAlarm.h"
#include "calendar/dialogs/EventCategoryManager.h"
#include "calendar/dialogs/TaskPad.h"
#include "events/CalendarAlarms.h"
#include "events/CalendarEntry.h"
#include "events/CalendarFiles.h"
#include "events/EventCategory.h"

bool loadCalendar()
{
    // The views and task pads that exist are refreshed when the entries
    // change; the category lists when a category comes or goes.
    CalendarRefreshHooks hooks = calendarRefreshHooks();
    if (!hooks.views)
        hooks.views = refreshCalendarWidgets;
    if (!hooks.taskPads)
        hooks.taskPads = refreshTaskPads;
    setCalendarRefreshHooks(hooks);
    installEventCategoryHooks();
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
        dueEventsChanged();
        return;
    }
    const QList<DueAlarm> due = takeDueAlarms();
    if (!due.isEmpty())
        showDueEntries(due);
}
