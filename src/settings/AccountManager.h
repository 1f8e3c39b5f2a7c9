#pragma once

class Account;
class ManagerWindow;

// The single "Accounts" window: every account with its type and server,
// "New..." running the new-account wizard and "Properties..." opening the
// account's properties dialog. It follows accounts added and deleted
// elsewhere while it is open.
void showAccountManager();
// The open window, or null (tests).
ManagerWindow *accountManagerWindow();
// The open window adds or removes the account's row.
void accountManagerAccountAdded(Account *account);
void accountManagerAccountDeleted(Account *account);
