/*
 * Each function reports success and leaves messages and groups alone; applyFilters also clears the
 * caller's flag when given.
 */
#include "filters/Filters.h"

bool loadFilters(bool)
{
    return true;
}

bool saveFilters()
{
    return true;
}

bool applyFilters(Message &, Group *&, bool, bool, bool, bool *learn)
{
    if (learn)
        *learn = false;
    return true;
}

bool applyOpenGroupFilters(Group *, int)
{
    return true;
}

bool applyTidyFilters(Group *, qint64)
{
    return true;
}
