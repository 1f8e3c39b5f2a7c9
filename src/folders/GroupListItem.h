#pragma once

#include "widgets/TovrelListViewItem.h"

#include <QPointer>

class Account;
class Group;
class GroupList;

// One row of the folder tree: a group, an online IMAP account, or one of
// the container rows ("Local folders", "Newsgroups", "Mailing lists").
//
// The "Messages" text and the fading are worked out once per change of the
// group (refreshCounts) and kept, never on a paint: the tree refreshes a
// changed group's row and then each ancestor, each of which sums its
// children's kept totals, so a change costs one walk up the branch.
class GroupListItem : public TovrelListViewItem
{
public:
    enum Kind { GroupRow = 0, LocalFoldersRow = 1, NewsgroupsRow = 2, MailingListsRow = 3,
                AccountRow = 4 };

    // A group row below parent (a container, account or group row).
    GroupListItem(GroupList *tree, GroupListItem *parent, Group *group);
    // A top-level row: a container (label) or an account row.
    GroupListItem(GroupList *tree, Kind kind, const QString &label, Account *account = nullptr);
    ~GroupListItem() override;

    Kind kind() const { return m_kind; }
    // Guarded: a row may outlive its group for the moment of its removal.
    Group *group() const;
    Account *account() const;
    GroupList *tree() const { return m_tree; }
    // The row this group row was created under.
    GroupListItem *parentRow() const { return m_parentRow; }
    // Forgets the group: the row stays only until it is deleted.
    void detach();
    const Group *groupKey() const { return m_groupKey; }

    // Recomputes the kept totals, text and fading from the group and the
    // children's kept totals; true when what the row shows changed.
    bool refreshCounts();
    // Unread, total and flagged messages of this row's group and of every
    // group row below it.
    qint64 branchUnread() const { return m_branchUnread; }
    qint64 branchTotal() const { return m_branchTotal; }
    qint64 branchFlagged() const { return m_branchFlagged; }
    bool isFaded() const { return m_faded; }
    // How often the counts were worked out (for checks that a change touches
    // only its own branch).
    int countRefreshes() const { return m_countRefreshes; }

    QString text(int column) const override;
    QIcon icon(int column) const override;
    QBrush foreground(int column) const override;
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;
    // Column 0 edited in place renames the group.
    void setData(int column, int role, const QVariant &value) override;

private:
    friend class GroupList;

    GroupList *m_tree;
    Kind m_kind;
    QPointer<Group> m_group;
    // The key of the tree's map, kept when the group goes.
    const Group *m_groupKey = nullptr;
    QPointer<Account> m_account;
    GroupListItem *m_parentRow = nullptr;

    qint64 m_branchUnread = 0;
    qint64 m_branchTotal = 0;
    qint64 m_branchFlagged = 0;
    QString m_countText;
    bool m_faded = false;
    int m_countRefreshes = 0;
};

// The folder tree's rows are all GroupListItems.
inline GroupListItem *groupListRow(QTreeWidgetItem *item)
{
    return static_cast<GroupListItem *>(item);
}
