#pragma once

#include "widgets/kQTreeWidgetItem.h"

class Identity;

// One row of the identity manager: the identity's name and e-mail address,
// read whenever the row is drawn, with the "identity" icon. It refers to
// the identity without owning it; the manager deletes the row before the
// identity is gone.
class IdentityManagerListItem : public kQTreeWidgetItem
{
public:
    IdentityManagerListItem(QTreeWidget *list, Identity *identity);

    Identity *identity() const { return m_identity; }

    QString text(int column) const override;
    QIcon icon(int column) const override;

private:
    Identity *m_identity;
};
