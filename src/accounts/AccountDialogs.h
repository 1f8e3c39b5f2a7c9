#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Account;
class Identity;
class LogLineSink;
class QWidget;

// What the account and identity code asks of the windows: boxes, the
// wizards, the manager windows' rows, the log window and the subscription
// window. The account code sits below the windows and never includes them;
// the windows fill these in at start-up (installAccountDialogs in settings)
// and tests fill them with recorders. An empty hook does nothing and gives
// the "cancelled" answer (none, false); an empty message hook writes the
// text to the debug output.
struct AccountDialogs
{
    // A box of kind 1 information, 2 warning, 3 critical, over parent.
    std::function<void(int kind, const QString &text, QWidget *parent)> showMessage;
    // A first-start question with "&Yes" (default) and "&No"; true for yes.
    std::function<bool(const QString &text)> askYesNo;
    // The New Account Wizard preset to a type; the new account or none.
    std::function<Account *(int presetType, QWidget *parent)> runAccountWizard;
    std::function<void(Account *account)> accountManagerAccountAdded;
    std::function<void(Account *account)> accountManagerAccountDeleted;
    // The New Identity Wizard; the new identity or none.
    std::function<Identity *(QWidget *parent)> runIdentityWizard;
    std::function<void(Identity *identity)> identityManagerIdentityAdded;
    std::function<void(Identity *identity)> identityManagerIdentityDeleted;
    // The "Request Message Fetch" dialog; the chosen news account or none.
    std::function<Account *(const QStringList &messageIds)> getFetchAccount;
    // Builds, titles and shows the log window of an account, connected to
    // its slotLogViewerClosed; the window or none.
    std::function<LogLineSink *(Account *account, QWidget *parent)> openLogViewer;
    // Shows and raises a log window that is open already.
    std::function<void(LogLineSink *viewer)> raiseLogViewer;
    // The modal login dialog "Please provide login details for account
    // '%1'", holding the account while it is open; false when cancelled.
    // user and password come back empty when left empty; remember is the
    // "don't ask me again" box.
    std::function<bool(Account *account, QString &user, QString &password, bool &remember)>
            askLogin;
    // The account's editor over parent.
    std::function<void(Account *account, QWidget *parent)> showAccountEditor;
    // A list fetch of the account (none: of a news account) ended, done or
    // failed: its open subscription windows reload their lists and take
    // input again.
    std::function<void(Account *account)> refreshSubscriptionWindow;
};

// The hooks in use; all empty until set.
const AccountDialogs &accountDialogs();
void setAccountDialogs(const AccountDialogs &dialogs);

// Shortcuts that check for an empty hook.
void accountMessage(int kind, const QString &text, QWidget *parent = nullptr);
inline void accountWarning(const QString &text, QWidget *parent = nullptr)
{
    accountMessage(2, text, parent);
}
inline void accountInformation(const QString &text, QWidget *parent = nullptr)
{
    accountMessage(1, text, parent);
}
