#include "filters/JunkData.h"

bool loadJunkData()
{
    return true;
}

bool saveJunkData(bool)
{
    return true;
}

void trainJunk(Message &, bool) { }
