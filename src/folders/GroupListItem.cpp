#include "folders/GroupListItem.h"

#include "accounts/Account.h"
#include "folders/GroupList.h"
#include "store/Group.h"
#include "widgets/IconRegistry.h"

#include <QCoreApplication>

namespace {

QString trTree(const char *text)
{
    return QCoreApplication::translate("GroupList", text);
}

// Top-level rows: local folders, the accounts, mailing lists, newsgroups.
int topLevelRank(GroupListItem::Kind kind)
{
    switch (kind) {
    case GroupListItem::LocalFoldersRow:
        return 0;
    case GroupListItem::AccountRow:
        return 1;
    case GroupListItem::MailingListsRow:
        return 2;
    case GroupListItem::NewsgroupsRow:
        return 3;
    case GroupListItem::GroupRow:
        break;
    }
    return 4;
}

Qt::ItemFlags rowFlags(const Group *group)
{
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (group) {
        flags |= Qt::ItemIsDragEnabled;
        if (group->canContainFolders())
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

} // namespace

GroupListItem::GroupListItem(GroupList *tree, GroupListItem *parent, Group *group)
    : TovrelListViewItem(parent, QString()), m_tree(tree), m_kind(GroupRow), m_group(group),
      m_groupKey(group), m_parentRow(parent)
{
    setFlags(rowFlags(group));
}

GroupListItem::GroupListItem(GroupList *tree, Kind kind, const QString &label, Account *account)
    : TovrelListViewItem(tree, label), m_tree(tree), m_kind(kind), m_account(account)
{
    setFlags(rowFlags(nullptr));
    setExpanded(true);
}

GroupListItem::~GroupListItem()
{
    if (m_tree)
        m_tree->forgetRow(this);
}

Group *GroupListItem::group() const
{
    return m_group;
}

Account *GroupListItem::account() const
{
    return m_account;
}

void GroupListItem::detach()
{
    m_group = nullptr;
    m_groupKey = nullptr;
}

bool GroupListItem::refreshCounts()
{
    ++m_countRefreshes;
    const Group *group = m_group;
    qint64 unread = 0;
    qint64 total = 0;
    qint64 flagged = 0;
    if (group) {
        unread = group->unreadCount();
        total = group->messageCount();
        flagged = group->flaggedCount();
    }
    m_branchUnread = unread;
    m_branchTotal = total;
    m_branchFlagged = flagged;
    for (int i = 0; i < childCount(); ++i) {
        const auto *row = static_cast<const GroupListItem *>(child(i));
        m_branchUnread += row->m_branchUnread;
        m_branchTotal += row->m_branchTotal;
        m_branchFlagged += row->m_branchFlagged;
    }

    QString text;
    bool faded = false;
    if (group) {
        if (!group->hasFlag(Group::Placeholder)) {
            const bool totalled = group->hasFlag(Group::IncludeChildCounts);
            if (totalled && childCount() > 0) {
                unread = m_branchUnread;
                total = m_branchTotal;
                flagged = m_branchFlagged;
            }
            text = QString::number(unread) + QLatin1Char('/') + QString::number(total);
            if (group->hasFlag(Group::UnseenArrivals))
                text = QLatin1Char('[') + text + QLatin1Char(']');
            if (flagged != 0)
                text += QStringLiteral(" (") + QString::number(flagged) + QLatin1Char(')');
            if (totalled)
                text += QLatin1Char('*');
        }
        // A collapsed branch counts what it hides, so unread mail inside it
        // keeps the folder bright.
        const qint64 shownUnread = (isExpanded() || childCount() == 0)
                ? qint64(group->unreadCount())
                : m_branchUnread;
        faded = shownUnread == 0;
    }
    const bool changed = text != m_countText || faded != m_faded;
    m_countText = text;
    m_faded = faded;
    return changed;
}

QString GroupListItem::text(int column) const
{
    if (column == 1)
        return m_countText;
    if (column != 0)
        return QString();
    switch (m_kind) {
    case GroupRow:
        return m_group ? m_group->displayName(!m_tree->ownTypes(), false) : QString();
    case AccountRow: {
        if (!m_account)
            return QString();
        QString text = trTree("Folders on ") + m_account->name();
        if (m_account->hasFlag(Account::Disabled))
            text += trTree(" (offline)");
        return text;
    }
    default:
        return kQTreeWidgetItem::text(column);
    }
}

QIcon GroupListItem::icon(int column) const
{
    if (column != 0)
        return QIcon();
    if (m_kind == GroupRow)
        return m_group ? m_group->icon(m_tree->ownTypes()) : QIcon();
    return namedIcon(QStringLiteral("newsbatch"));
}

QBrush GroupListItem::foreground(int) const
{
    return (m_faded && m_tree->fadesRead()) ? m_tree->fadedBrush() : m_tree->textBrush();
}

int GroupListItem::compare(const kQTreeWidgetItem &other, int column, bool) const
{
    if (column != 0)
        return 0;
    const auto &row = static_cast<const GroupListItem &>(other);
    if (m_kind == GroupRow && row.m_kind == GroupRow) {
        if (!m_group || !row.m_group)
            return 0;
        return m_group->compare(row.m_group, m_tree->ownTypes());
    }
    // Two account rows keep the order they were inserted in.
    return topLevelRank(m_kind) - topLevelRank(row.m_kind);
}

void GroupListItem::setData(int column, int role, const QVariant &value)
{
    if (m_kind != GroupRow) {
        TovrelListViewItem::setData(column, role, value);
        return;
    }
    // The row stores nothing it shows: only an in-place rename arrives here.
    if (column == 0 && role == Qt::EditRole && m_group)
        GroupList::renameGroup(m_group, value.toString());
}
