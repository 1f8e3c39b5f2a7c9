#pragma once

#include <functional>

// How the address book's records tell the calendar to redraw: the calendar
// shows the book's birthdays and so includes the book, not the other way
// round. The program's start-up installs the calendar's refresh; without
// one nothing is redrawn. The rest of the windows' hooks are in
// addressbook/AddressBookHooks.h.
namespace AddressBookHooks {

// Redraws the open calendar views.
using CalendarRefresher = std::function<void()>;

void setCalendarRefresher(CalendarRefresher refresher);
void refreshCalendar();

// Holds the calendar's redraw back while many entries change at once: a
// book of thousands cleared or removed would otherwise redraw the calendar
// once per entry. Inside a batch refreshCalendar only notes that a redraw
// is due; the outermost batch to end redraws once, if any was.
class CalendarRefreshBatch
{
public:
    CalendarRefreshBatch();
    ~CalendarRefreshBatch();
    CalendarRefreshBatch(const CalendarRefreshBatch &) = delete;
    CalendarRefreshBatch &operator=(const CalendarRefreshBatch &) = delete;
};

} // namespace AddressBookHooks
