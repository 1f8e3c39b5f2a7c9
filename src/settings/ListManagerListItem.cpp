/*
 * Answers for a mailing list's row by asking the list itself, so a redraw shows its present name
 * and address; columns past the second stay empty.
 */
#include "settings/ListManagerListItem.h"

#include "accounts/MailingList.h"
#include "widgets/IconRegistry.h"

ListManagerListItem::ListManagerListItem(QTreeWidget *tree, MailingList *list)
    : kQTreeWidgetItem(tree), m_list(list)
{
}

QString ListManagerListItem::text(int column) const
{
    switch (column) {
    case 0:
        return mailingListName(m_list);
    case 1:
        return mailingListAddress(m_list);
    default:
        return QString();
    }
}

QIcon ListManagerListItem::icon(int column) const
{
    return column == 0 ? namedIcon(QStringLiteral("list")) : QIcon();
}
