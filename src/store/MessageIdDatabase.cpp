#include "store/MessageIdDatabase.h"

bool loadMessageIdDatabase()
{
    return true;
}
