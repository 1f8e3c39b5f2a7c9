/*
 * Shows one transfer error as a tree row. Time and text come from the stored error, but name and
 * icon are read from the account whenever a cell is asked for. The account's signals therefore
 * need only a repaint after a change and the deletion of the row after a removal.
 */
#include "transferui/FetcherErrorListItem.h"

#include "accounts/Account.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQTreeWidget.h"

FetcherErrorListItem::FetcherErrorListItem(kQTreeWidget *tree, const TransferError &error)
    : kQTreeWidgetItem(tree), m_error(error)
{
    // An error without an account has nothing to follow, so its row stays until the tree drops it.
    if (Account *account = m_error.account) {
        connect(account, &Account::accountDeleted, this,
                &FetcherErrorListItem::slotAccountDeleted);
        connect(account, &Account::accountUpdated, this,
                &FetcherErrorListItem::slotAccountUpdated);
    }
}

QString FetcherErrorListItem::text(int column) const
{
    switch (column) {
    case 0:
        return m_error.account ? m_error.account->name() : QString();
    case 1:
        return m_error.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case 2:
        return m_error.text;
    default:
        return QString();
    }
}

QIcon FetcherErrorListItem::icon(int column) const
{
    // Only the account column has an icon, and it depends on whether the account is disabled.
    if (column != 0 || !m_error.account)
        return QIcon();
    return namedIcon(m_error.account->iconName(m_error.account->isDisabled()));
}

int FetcherErrorListItem::compare(const kQTreeWidgetItem &other, int column,
                                  bool ascending) const
{
    const auto *item = dynamic_cast<const FetcherErrorListItem *>(&other);
    // The shown text stops at whole seconds; comparing the times also orders two errors within the
    // same second.
    if (column == 1 && item) {
        const QDateTime &mine = m_error.time;
        const QDateTime &theirs = item->m_error.time;
        return mine < theirs ? -1 : (theirs < mine ? 1 : 0);
    }
    return kQTreeWidgetItem::compare(other, column, ascending);
}


// Nothing may touch the row's members once the delete has run.
void FetcherErrorListItem::slotAccountDeleted()
{
    // The tree forgets the item in its destructor; deleteLater would leave
    // a row naming a destroyed account until the next event.
    delete this;
}

void FetcherErrorListItem::slotAccountUpdated()
{
    repaint();
}
