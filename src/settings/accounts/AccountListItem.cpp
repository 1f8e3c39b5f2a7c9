/*
 * Feeds an account manager row from its account on demand; the guarded pointer makes a row whose
 * account is gone draw blank.
 */
#include "settings/accounts/AccountListItem.h"

#include "accounts/Account.h"
#include "widgets/AccountMenus.h"

AccountListItem::AccountListItem(TovrelListView *list, Account *account)
    : TovrelListViewItem(list, QString()), m_account(account)
{
    connect(account, &Account::accountUpdated, this, &AccountListItem::slotAccountUpdated);
}

QString AccountListItem::text(int column) const
{
    if (!m_account)
        return QString();
    switch (column) {
    case 0:
        return m_account->name();
    case 1:
        return m_account->typeText();
    default:
        return QString();
    }
}

QIcon AccountListItem::icon(int column) const
{
    // The type column has no icon, and a missing account must not be passed on to AccountMenus.
    if (column != 0 || !m_account)
        return QIcon();
    return AccountMenus::icon(m_account, m_account->isDisabled());
}

void AccountListItem::slotAccountUpdated(Account *)
{
    repaint();
}
