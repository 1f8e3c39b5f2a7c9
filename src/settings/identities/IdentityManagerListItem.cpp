/*
 * Reads a row's texts from its identity on each request instead of keeping copies, so a changed
 * name shows at the next drawing and the identity has to outlive the row.
 */
#include "settings/identities/IdentityManagerListItem.h"

#include "accounts/Identity.h"
#include "widgets/IconRegistry.h"

IdentityManagerListItem::IdentityManagerListItem(QTreeWidget *list, Identity *identity)
    : kQTreeWidgetItem(list), m_identity(identity)
{
}

QString IdentityManagerListItem::text(int column) const
{
    switch (column) {
    case 0:
        return m_identity->name();
    case 1:
        return m_identity->address();
    default:
        return QString();
    }
}

QIcon IdentityManagerListItem::icon(int column) const
{
    return column == 0 ? namedIcon(QStringLiteral("identity")) : QIcon();
}
