#include "addressbook/ContactStore.h"

bool loadContacts(bool)
{
    return true;
}

bool saveContacts(bool)
{
    return true;
}
