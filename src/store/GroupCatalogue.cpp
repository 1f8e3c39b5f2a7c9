#include "store/GroupCatalogue.h"

bool readGroupsIndex(bool)
{
    return true;
}
