#pragma once

class Account;

// The newsgroup subscription windows. None exists yet, so there is never
// one open to refresh.
class SubsWindow
{
public:
    // The window of the account (none: the news window) reloads its group
    // list, filters it again and is enabled, when it is open.
    static void refreshForAccount(Account *account);
};

// The news window's refresh, for the store's group changes.
void refreshSubscriptionWindow();
