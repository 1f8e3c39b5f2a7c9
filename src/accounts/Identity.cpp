#include "accounts/Identity.h"

bool Identity::loadAll(bool)
{
    return true;
}

bool Identity::saveAll(bool)
{
    return true;
}
