/*
 * Asks the user for one of the news accounts, filling a list of names and a list of accounts in
 * step so that the position of the chosen name leads back to its account.
 */
#include "settings/AccountFetchIDDialog.h"

#include "accounts/Account.h"

#include <QCoreApplication>
#include <QInputDialog>

Account *AccountFetchIDDialog::getAccount(const QStringList &messageIds)
{
    QStringList names;
    QList<Account *> news;
    for (Account *account : Account::accounts(true)) {
        if (account->isNews()) {
            news.append(account);
            names.append(account->name());
        }
    }
    if (news.isEmpty())
        return nullptr;
    bool ok = false;
    const QString label = QCoreApplication::translate("AccountFetchIDDialog",
                                                      "Fetch %n message(s) with the account:",
                                                      nullptr, int(messageIds.size()));
    const QString chosen = QInputDialog::getItem(
            nullptr, QCoreApplication::translate("AccountFetchIDDialog", "Request Message Fetch"),
            label, names, 0, false, &ok);
    // A cancelled getItem still returns the preselected name, so the index alone cannot tell
    // cancel from OK.
    const qsizetype index = names.indexOf(chosen);
    return ok && index >= 0 ? news.at(index) : nullptr;
}
