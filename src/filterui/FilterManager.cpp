#include "filterui/FilterManager.h"

#include "filters/FilterServices.h"

void filterManagerFilterAdded(Filter *)
{
    // No manager window exists to show the row.
}

void filterManagerFilterRemoved(Filter *)
{
    // No manager window exists that could hold the filter's rows.
}

void installFilterManagerNotifications()
{
    FilterServices services = filterServices();
    services.filterAdded = filterManagerFilterAdded;
    services.filterRemoved = filterManagerFilterRemoved;
    setFilterServices(services);
}
