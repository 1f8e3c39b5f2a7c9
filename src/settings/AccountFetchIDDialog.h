#pragma once

#include <QStringList>

class Account;

// The "Request Message Fetch" dialog: which news account fetches the
// given Message-IDs.
class AccountFetchIDDialog
{
public:
    // The chosen news account, or none when cancelled.
    static Account *getAccount(const QStringList &messageIds);
};
