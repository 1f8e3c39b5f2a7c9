#pragma once

#include "accounts/AccountObserver.h"

// Carries what the accounts tell the windows: new accounts to every folder
// tree, and the transfer counts to the primary window's status bar and the
// new-mail window. The start-up subscribes one for the life of the
// application.
class WindowAccountObserver : public AccountObserver
{
public:
    void accountCreated(Account *account) override;
    void transferCountsChanged(int running, int incomingMail) override;
};
