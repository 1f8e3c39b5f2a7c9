#include "filters/Filters.h"

bool loadFilters(bool)
{
    return true;
}

bool saveFilters()
{
    return true;
}
