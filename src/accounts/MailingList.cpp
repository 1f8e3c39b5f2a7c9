#include "accounts/MailingList.h"

bool MailingList::loadAll(bool)
{
    return true;
}

bool MailingList::saveAll(bool)
{
    return true;
}
