#include "accounts/Account.h"

bool Account::loadAll(bool)
{
    return true;
}

bool Account::saveAll(bool)
{
    return true;
}

void Account::checkAllFolderPresence() { }

void Account::autoTransfer(bool) { }

void Account::checkNewGroups(bool) { }
