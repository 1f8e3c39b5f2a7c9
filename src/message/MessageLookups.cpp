/*
 * Holds one shared table of callbacks, empty until set, replaced whole and read by reference.
 */
#include "message/MessageLookups.h"

namespace {

MessageLookups &storage()
{
    static MessageLookups lookups;
    return lookups;
}

} // namespace

void setMessageLookups(const MessageLookups &lookups)
{
    storage() = lookups;
}

const MessageLookups &messageLookups()
{
    return storage();
}
