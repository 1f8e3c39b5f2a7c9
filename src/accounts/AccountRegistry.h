#pragma once

#include <QList>

class Account;

// The process-wide account state: the list in creation (catalogue) order,
// the last issued id, the catalogue's changed mark and the two defaults.
// Private to the account code.
struct AccountRegistry
{
    QList<Account *> accounts;
    int lastIssuedId = 0; // ids only grow, so one is never given twice
    bool changed = false;
    bool loading = false; // the catalogue is being read: never write it now
    bool clearPasswordsRead = false; // a read file held a password in clear
    bool newIdsRead = false; // a read line without an id took the next one
    Account *defaultSend = nullptr;
    Account *defaultNews = nullptr;

    static AccountRegistry &instance();
};
