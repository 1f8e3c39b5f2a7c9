/*
 * Keeps at most one window listing the accounts and brings it up to date when accounts come or go.
 * Rows are not patched singly: accountRows builds the whole list anew, and both notifications lead
 * to the same delayed refresh. The QPointer becomes null when the window is destroyed, so the next
 * showAccountManager builds another.
 */
#include "settings/AccountManager.h"

#include "accounts/Account.h"
#include "settings/accounts/AccountEditor.h"
#include "settings/accounts/AccountWizard.h"
#include "widgets/ManagerWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

QPointer<ManagerWindow> openAccountManager;

QString accountText(const char *text)
{
    return QCoreApplication::translate("AccountManager", text);
}

QList<ManagerWindow::Row> accountRows()
{
    QList<ManagerWindow::Row> rows;
    // The id travels with each row as its key, and the Properties action finds the account again
    // by it.
    for (const Account *account : Account::accounts(true))
        rows.append({{account->name(), account->typeText(), account->hostName()}, account->id()});
    return rows;
}

// Notifications arrive while the account is still being added to or taken
// out of the registry: the window reads it again once that is done.
void refreshAccountManagerLater()
{
    if (!openAccountManager)
        return;
    // With the window as context, Qt drops the pending call if the window is destroyed first.
    QTimer::singleShot(0, openAccountManager.data(), [] {
        if (openAccountManager)
            openAccountManager->refresh();
    });
}

} // namespace

void showAccountManager()
{
    if (!openAccountManager) {
        auto *window = new ManagerWindow(
                accountText("Accounts"),
                {accountText("Name"), accountText("Type"), accountText("Server")}, accountRows);
        window->addButton(accountText("&New..."), [window](const QVariant &) {
            // The wizard reports the new account through the notification.
            runAccountWizard(0, window);
        }, false);
        // The account is looked up when the action runs, because a row can outlast its account
        // until the delayed refresh.
        auto properties = [window](const QVariant &key) {
            if (Account *account = Account::find(key.toInt()))
                showAccountEditor(account, window);
        };
        window->addButton(accountText("&Properties..."), properties, true);
        window->setActivateAction(properties);
        openAccountManager = window;
    }
    openAccountManager->present();
}

ManagerWindow *accountManagerWindow()
{
    return openAccountManager;
}

void accountManagerAccountAdded(Account *)
{
    refreshAccountManagerLater();
}

void accountManagerAccountDeleted(Account *)
{
    refreshAccountManagerLater();
}
