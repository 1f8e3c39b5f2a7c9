#pragma once

#include "accounts/AccountObserver.h"

// Carries what the accounts tell the windows: new accounts to every folder
// tree, the transfer counts to the primary window's status bar and the
// new-mail window, and the transfers' progress and failures to the status
// line. The start-up subscribes one for the life of the
// application.
class WindowAccountObserver : public AccountObserver
{
public:
    void accountCreated(Account *account) override;
    void transferCountsChanged(int running, int incomingMail) override;
    void transferStatus(Account *account, const QString &text) override;
    void transferFailed(Account *account, const QString &sentence) override;
};
