#include "store/Group.h"

Group *Group::byId(int)
{
    return nullptr;
}

Group *Group::inbox()
{
    return nullptr;
}
