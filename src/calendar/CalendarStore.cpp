#include "calendar/CalendarStore.h"

#include "calendar/CalendarWindow.h"
#include "calendar/store/CalendarEntry.h"
#include "calendar/store/CalendarFiles.h"

bool loadCalendar()
{
    // The views that exist are refreshed when the entries change; the
    // task pads add themselves when they come.
    CalendarRefreshHooks hooks = calendarRefreshHooks();
    if (!hooks.views) {
        hooks.views = refreshCalendarWidgets;
        setCalendarRefreshHooks(hooks);
    }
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

void checkAlarms(bool) { }
