#pragma once

#include "widgets/kQTreeWidgetItem.h"

class MailingList;

// One row of the mailing-list manager: the list's name and posting
// address, read whenever the row is drawn, with the "list" icon. It refers
// to the list without owning it; the manager deletes the row before the
// list is gone.
class ListManagerListItem : public kQTreeWidgetItem
{
public:
    ListManagerListItem(QTreeWidget *tree, MailingList *list);

    MailingList *list() const { return m_list; }

    QString text(int column) const override;
    QIcon icon(int column) const override;

private:
    MailingList *m_list;
};
