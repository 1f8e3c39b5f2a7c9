/*
 * Requests to redraw run an installed callback at once, or set a shared flag while the nesting
 * count is above zero.
 */
#include "contacts/CalendarRefreshBatch.h"

#include <utility>

namespace AddressBookHooks {

namespace {

CalendarRefresher &calendarRefresher()
{
    static CalendarRefresher refresher;
    return refresher;
}

int refreshBatchDepth = 0;
bool refreshDue = false;

} // namespace

void setCalendarRefresher(CalendarRefresher refresher)
{
    calendarRefresher() = std::move(refresher);
}

void refreshCalendar()
{
    if (refreshBatchDepth > 0) {
        refreshDue = true;
        return;
    }
    if (calendarRefresher())
        calendarRefresher()();
}

CalendarRefreshBatch::CalendarRefreshBatch()
{
    ++refreshBatchDepth;
}

CalendarRefreshBatch::~CalendarRefreshBatch()
{
    // At depth 2 the count drops to 1 and the short circuit leaves refreshDue set for the outer
    // batch's end.
    if (--refreshBatchDepth > 0 || !std::exchange(refreshDue, false))
        return;
    refreshCalendar();
}

} // namespace AddressBookHooks
