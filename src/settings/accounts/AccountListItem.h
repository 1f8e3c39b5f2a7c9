#pragma once

#include "widgets/TovrelListViewItem.h"

#include <QObject>
#include <QPointer>

class Account;

// One row of the account manager: the account's name with its icon (the
// disabled form while the account is switched off) and its type text. The
// row stores no text: it reads the account whenever it is drawn, so an edit
// or a change of type shows at the next repaint. It refers to the account
// without owning it; the manager deletes the row when the account goes.
class AccountListItem : public QObject, public TovrelListViewItem
{
    Q_OBJECT
public:
    AccountListItem(TovrelListView *list, Account *account);

    // Null once the account is gone.
    Account *account() const { return m_account; }

    QString text(int column) const override;
    QIcon icon(int column) const override;

public slots:
    void slotAccountUpdated(Account *account);

private:
    QPointer<Account> m_account;
};
