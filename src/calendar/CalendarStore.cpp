#include "calendar/CalendarStore.h"

bool loadCalendar()
{
    return true;
}

bool saveCalendar(bool)
{
    return true;
}

void checkAlarms(bool) { }
