#include "folders/GroupList.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupListItem.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QPalette>

#include <functional>
#include <utility>

namespace {

QList<GroupList *> &trees()
{
    static QList<GroupList *> list;
    return list;
}

QColor colourOption(Cfg::Key key)
{
    const int value = configInt(key);
    return QColor::fromRgb(QRgb(0xFF000000u | (quint32(value) & 0xFFFFFFu)));
}

// A read folder is drawn lighter: less saturated, brighter; black turns grey.
QColor fadedColour(const QColor &colour)
{
    int hue = 0;
    int saturation = 0;
    int value = 0;
    colour.getHsv(&hue, &saturation, &value);
    return QColor::fromHsv(hue, qMax(0, saturation - 100), qMin(255, value + 100), 255).toRgb();
}

// A stable copy: offering groups again may add rows below the row.
QList<QTreeWidgetItem *> childRows(QTreeWidgetItem *row)
{
    QList<QTreeWidgetItem *> children;
    children.reserve(row->childCount());
    for (int i = 0; i < row->childCount(); ++i)
        children.append(row->child(i));
    return children;
}

} // namespace

GroupList::GroupList(QWidget *parent, bool picker, bool singleSelection, FolderTreeHost *host,
                     bool ownTypes)
    : TovrelListView(parent), m_host(host),
      m_pickerMode(picker), m_ownTypes(ownTypes)
{
    setUp(singleSelection);
}

GroupList::GroupList(const QList<int> &typeFilter, bool picker, bool singleSelection,
                     QWidget *parent, bool ownTypes)
    : TovrelListView(parent), m_typeFilter(typeFilter), m_pickerMode(picker), m_ownTypes(ownTypes)
{
    setUp(singleSelection);
}

GroupList::~GroupList()
{
    trees().removeAll(this);
    // The rows go with the view; they must not reach back into the maps.
    m_groupRows.clear();
    m_accountRows.clear();
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        static_cast<GroupListItem *>(*it)->m_tree = nullptr;
}

void GroupList::setUp(bool singleSelection)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_showMode = (m_pickerMode || !configBool(Cfg::HideReadGroups)) ? AllGroups : UnreadGroups;
    if (m_pickerMode) {
        addColumn(tr("Group"), 250);
        connect(this, &QTreeWidget::itemDoubleClicked, this, &GroupList::groupDoubleClicked);
    } else {
        QList<int> widths = configIntList(Cfg::GroupListWidths);
        while (widths.size() < 2)
            widths.append(50);
        addColumn(tr("Group"), widths.at(0));
        addColumn(tr("Messages"), widths.at(1));
        // The counts stay whole in a pane narrower than the stored widths:
        // the names give way, not the numbers.
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(0, QHeaderView::Stretch);
        connectNavigation();
    }
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setSingleShot(true);
    m_repaintTimer->setInterval(RepaintIntervalMs);
    connect(m_repaintTimer, &QTimer::timeout, this, &GroupList::repaintPendingRows);
    connect(this, &QTreeWidget::itemExpanded, this, &GroupList::onExpansionChanged);
    connect(this, &QTreeWidget::itemCollapsed, this, &GroupList::onExpansionChanged);
    setDragDropEnabled(!m_pickerMode);
    setDefaultDropAction(Qt::MoveAction);
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(singleSelection ? QAbstractItemView::SingleSelection
                                     : QAbstractItemView::ExtendedSelection);
    header()->setSortIndicator(0, Qt::AscendingOrder);
    fill();
    trees().append(this);
    applyColours();
}

const QList<GroupList *> &GroupList::allTrees()
{
    return trees();
}

void GroupList::fill()
{
    m_filling = true;
    setSortingEnabled(false);
    clear();
    m_groupRows.clear();
    m_accountRows.clear();
    m_newsgroupsRow = nullptr;
    m_mailingListsRow = nullptr;
    m_localFoldersRow = new GroupListItem(this, GroupListItem::LocalFoldersRow, tr("Local folders"));
    if (m_typeFilter.isEmpty() || m_typeFilter.contains(Group::ImapMailboxType)
        || m_typeFilter.contains(Group::ImapFolderType)) {
        const QList<Account *> accounts = Account::accounts();
        for (Account *account : accounts) {
            if (account->isOnlineIMAP())
                addAccountRow(account);
        }
    }
    const QList<Group *> groups = allGroups(true);
    for (Group *group : groups)
        offerGroup(group);
    if (!m_pickerMode && m_host)
        m_host->showModeChanged(m_showMode == AllGroups);
    refreshAllCounts();
    keepCountsWhole();
    m_filling = false;
    header()->setSortIndicator(0, Qt::AscendingOrder);
    setSortingEnabled(true);
}

void GroupList::toggleAllGroups()
{
    m_showMode = m_showMode == AllGroups ? UnreadGroups : AllGroups;
    // The choice is the option a tree starts from, so the next tree (and
    // the next start of the program) lists the folders the same way.
    setConfigBool(Cfg::HideReadGroups, m_showMode == UnreadGroups);
    fill();
}

void GroupList::addAccountRow(Account *account)
{
    if (m_accountRows.contains(account))
        return;
    auto *row = new GroupListItem(this, GroupListItem::AccountRow, QString(), account);
    m_accountRows.insert(account, row);
    connect(account, &Account::accountUpdated, this, &GroupList::slotAccountUpdated,
            Qt::UniqueConnection);
    connect(account, &Account::accountDeleted, this, &GroupList::slotAccountDeleted,
            Qt::UniqueConnection);
}

bool GroupList::passesTypeFilter(const Group *group) const
{
    if (m_typeFilter.isEmpty())
        return true;
    // Parent links form a tree; the limit only guards a walk that a
    // damaged link could otherwise keep going.
    qsizetype steps = Group::registry().size() + 1;
    for (const Group *up = group; up && steps-- > 0; up = Group::byId(up->parentId())) {
        if (!m_typeFilter.contains(up->effectiveType(m_ownTypes)))
            return false;
        if (up->parentId() == 0)
            break;
    }
    return true;
}

bool GroupList::isListed(const Group *group) const
{
    if (m_showMode == AllGroups || group->unreadCount() > 0 || group->flaggedCount() > 0)
        return true;
    return group->hasFlag(Group::ListWhenAllRead)
            && (!group->hasFlag(Group::HideWhenEmpty) || group->messageCount() > 0);
}

bool GroupList::branchHasListedGroup(GroupListItem *row) const
{
    for (int i = 0; i < row->childCount(); ++i) {
        auto *child = static_cast<GroupListItem *>(row->child(i));
        if ((child->group() && isListed(child->group())) || branchHasListedGroup(child))
            return true;
    }
    return false;
}

void GroupList::offerGroup(Group *group)
{
    if (!group || !passesTypeFilter(group))
        return;
    connect(group, &Group::groupUpdated, this, &GroupList::slotGroupUpdated, Qt::UniqueConnection);
    connect(group, &Group::groupTypeUpdated, this, &GroupList::slotGroupTypeUpdated,
            Qt::UniqueConnection);
    if (!isListed(group))
        return;
    addGroup(group, false);
    if (m_pendingGroup && m_pendingGroup == group) {
        m_pendingGroup = nullptr;
        revealRow(itemForGroup(group), m_editWhenRevealed);
    } else if (group->isImap() && !m_pendingImapName.isEmpty()
               && group->name() == m_pendingImapName) {
        m_pendingImapName.clear();
        revealRow(itemForGroup(group), m_editWhenRevealed);
    }
}

GroupListItem *GroupList::containerFor(const Group *group)
{
    switch (group->effectiveType(m_ownTypes)) {
    case Group::InboxType:
    case Group::MailboxType:
    case Group::OutboxType:
    case Group::SentMailType:
    case Group::SentNewsType:
    case Group::WasteBasketType:
    case Group::DraftsType:
    case Group::FolderType:
    case Group::JunkType:
        return m_localFoldersRow;
    case Group::ImapMailboxType:
    case Group::ImapFolderType:
        return m_accountRows.value(group->account());
    case Group::MailingListType:
        if (!m_mailingListsRow)
            m_mailingListsRow = new GroupListItem(this, GroupListItem::MailingListsRow,
                                                  tr("Mailing lists"));
        return m_mailingListsRow;
    case Group::NewsgroupType:
        if (!m_newsgroupsRow)
            m_newsgroupsRow = new GroupListItem(this, GroupListItem::NewsgroupsRow,
                                                tr("Newsgroups"));
        return m_newsgroupsRow;
    default:
        return nullptr;
    }
}

void GroupList::addGroup(Group *group, bool sort)
{
    if (!group || m_groupRows.contains(group))
        return;
    Group *parent = group->parentId() ? Group::byId(group->parentId()) : nullptr;
    if (parent == group)
        parent = nullptr;
    if (parent && passesTypeFilter(parent))
        addGroup(parent, false);
    GroupListItem *parentRow = nullptr;
    if (parent && (!group->isImap() || parent->accountId() == group->accountId()))
        parentRow = itemForGroup(parent);
    GroupListItem *target = parentRow ? parentRow : containerFor(group);
    if (!target)
        return;
    if (m_pickerMode || group->flaggedCount() > 0 || group->unreadCount() > 0)
        target->setOpen(true, false);
    auto *row = new GroupListItem(this, target, group);
    m_groupRows.insert(group, row);
    connect(group, &Group::groupDeleted, this, &GroupList::slotGroupDeleted, Qt::UniqueConnection);
    connect(group, &Group::groupReparented, this, &GroupList::slotGroupReparented,
            Qt::UniqueConnection);
    connect(group, qOverload<Group *, int>(&Group::messageAdded), this,
            &GroupList::slotMessageAdded, Qt::UniqueConnection);
    // Folders are mostly added while filling, which works every count out
    // once at its end.
    if (!m_filling)
        refreshBranch(row);
    if (sort && !m_filling)
        this->sort();
}

GroupListItem *GroupList::itemForGroup(const Group *group) const
{
    return m_groupRows.value(group);
}

GroupListItem *GroupList::itemForAccount(const Account *account) const
{
    return m_accountRows.value(account);
}

void GroupList::forgetRow(GroupListItem *row)
{
    m_pendingRepaints.remove(row);
    if (row->groupKey() && m_groupRows.value(row->groupKey()) == row)
        m_groupRows.remove(row->groupKey());
    if (row->kind() == GroupListItem::AccountRow) {
        for (auto it = m_accountRows.begin(); it != m_accountRows.end(); ++it) {
            if (it.value() == row) {
                m_accountRows.erase(it);
                break;
            }
        }
    }
    if (row == m_localFoldersRow)
        m_localFoldersRow = nullptr;
    if (row == m_newsgroupsRow)
        m_newsgroupsRow = nullptr;
    if (row == m_mailingListsRow)
        m_mailingListsRow = nullptr;
}

void GroupList::saveColumnWidths()
{
    setConfigIntList(Cfg::GroupListWidths, { columnWidth(0), columnWidth(1) });
}

void GroupList::refreshBranch(GroupListItem *row)
{
    bool first = true;
    for (GroupListItem *up = row; up && up->kind() == GroupListItem::GroupRow;
         up = static_cast<GroupListItem *>(up->parent())) {
        // A branch whose unread and flagged mail is gone closes again when
        // the program opened it.
        if (up->branchUnread() - (up->group() ? up->group()->unreadCount() : 0) <= 0
            && up->branchFlagged() - (up->group() ? up->group()->flaggedCount() : 0) <= 0
            && up->childCount() > 0 && up->isAutoOpened())
            TovrelListViewItem::setExpandedTemporarily(up, false, false);
        const bool changed = up->refreshCounts();
        if (changed || first)
            scheduleRepaint(up);
        first = false;
    }
}

void GroupList::scheduleRepaint(GroupListItem *row)
{
    // A transfer changes the counts with every message it stores: the
    // numbers are worked out at once, the rows redrawn a few times a
    // second, the first change of a quiet spell at once.
    if (!m_repaintTimer->isActive()) {
        row->repaint();
        keepCountsWhole();
        m_repaintTimer->start();
        return;
    }
    m_pendingRepaints.insert(row);
}

void GroupList::keepCountsWhole()
{
    // The counts grow with a fetch ("999/999" becomes "1000/1000"): their
    // column widens with them rather than cutting the number off.
    if (m_pickerMode || columnCount() < 2)
        return;
    const int needed = qMax(sizeHintForColumn(1), header()->sectionSizeHint(1));
    if (columnWidth(1) < needed)
        setColumnWidth(1, needed);
}

void GroupList::repaintPendingRows()
{
    if (m_pendingRepaints.isEmpty())
        return;
    const QSet<GroupListItem *> rows = std::exchange(m_pendingRepaints, {});
    for (GroupListItem *row : rows)
        row->repaint();
    keepCountsWhole();
    m_repaintTimer->start();
}

void GroupList::refreshAncestors(GroupListItem *row)
{
    auto *parent = static_cast<GroupListItem *>(row ? row->parent() : nullptr);
    if (parent)
        refreshBranch(parent);
}

void GroupList::refreshAllCounts()
{
    // Post-order: every row sums children that are already worked out.
    std::function<void(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *item) {
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
        static_cast<GroupListItem *>(item)->refreshCounts();
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        visit(topLevelItem(i));
    viewport()->update();
}

void GroupList::onExpansionChanged(QTreeWidgetItem *item)
{
    // Only the fading of this row depends on whether it is open.
    auto *row = static_cast<GroupListItem *>(item);
    if (!m_filling && row->refreshCounts())
        row->repaint();
}

void GroupList::applyColours()
{
    const QColor text = colourOption(Cfg::WindowTextColour);
    QPalette palette = viewport()->palette();
    palette.setColor(viewport()->foregroundRole(), text);
    palette.setColor(viewport()->backgroundRole(), colourOption(Cfg::GListColourBG));
    viewport()->setPalette(palette);
    m_textBrush = QBrush(text);
    m_fadedBrush = QBrush(configBool(Cfg::FadeReadSpecific) ? colourOption(Cfg::ReadFadeColour)
                                                             : fadedColour(text));
    m_fadesRead = !m_pickerMode
            && (configBool(Cfg::FadeRead) || configBool(Cfg::FadeReadSpecific));
    viewport()->update();
}

void recolourGroupLists()
{
    for (GroupList *tree : std::as_const(GroupList::allTrees()))
        tree->applyColours();
}

void GroupList::addGroupToAll(Group *group)
{
    const QList<GroupList *> open = trees();
    for (GroupList *tree : open) {
        if (trees().contains(tree))
            tree->offerGroup(group);
    }
}

void GroupList::addAccountToAll(Account *account)
{
    if (!account || !account->isOnlineIMAP())
        return;
    for (GroupList *tree : std::as_const(trees())) {
        if (tree->m_typeFilter.isEmpty() || tree->m_typeFilter.contains(Group::ImapMailboxType)
            || tree->m_typeFilter.contains(Group::ImapFolderType))
            tree->addAccountRow(account);
    }
}

bool GroupList::renameGroup(Group *group, const QString &text)
{
    if (!group || text.isEmpty() || !group->canContainFolders())
        return false;
    QString name = text;
    if (group->isImap()) {
        const Account *account = group->account();
        const QString delimiter = account ? account->hierarchyDelimiter() : QString();
        const qsizetype last = delimiter.isEmpty() ? -1 : group->name().lastIndexOf(delimiter);
        if (last >= 0)
            name = group->name().left(last + delimiter.size()) + text;
    }
    return group->rename(name);
}

void GroupList::revealRow(GroupListItem *row, bool edit)
{
    if (!row)
        return;
    // The folder just made becomes the selection, so that a picker's OK
    // hands it out.
    clearSelection();
    setCurrentItem(row);
    row->setSelected(true);
    scrollToItem(row);
    if (edit)
        editItem(row, 0);
}

void GroupList::revealFolder(Group *group, const QString &name, bool edit)
{
    m_editWhenRevealed = edit;
    QString pendingName = name;
    if (!group) {
        group = Group::findOrCreate(name, Group::ImapFolderType, nullptr, false, false);
        if (group)
            pendingName.clear();
    }
    if (group) {
        if (GroupListItem *row = itemForGroup(group))
            revealRow(row, edit);
        else
            m_pendingGroup = group;
    }
    m_pendingImapName = pendingName;
}

void GroupList::removeRow(GroupListItem *row)
{
    if (!row)
        return;
    if (row->kind() == GroupListItem::AccountRow && row->account()) {
        disconnect(row->account(), &Account::accountUpdated, this, &GroupList::slotAccountUpdated);
        disconnect(row->account(), &Account::accountDeleted, this, &GroupList::slotAccountDeleted);
    }
    if (Group *group = row->group()) {
        disconnect(group, &Group::groupDeleted, this, &GroupList::slotGroupDeleted);
        disconnect(group, &Group::groupReparented, this, &GroupList::slotGroupReparented);
        disconnect(group, qOverload<Group *, int>(&Group::messageAdded), this,
                   &GroupList::slotMessageAdded);
    }
    // Groups below the row that still exist find their place again; rows of
    // groups that go with this one are made below it and go with it.
    dropRowKeepingBranch(row);
}

void GroupList::dropRowKeepingBranch(GroupListItem *row)
{
    const QList<QTreeWidgetItem *> children = childRows(row);
    for (QTreeWidgetItem *child : children)
        regroupBranch(static_cast<GroupListItem *>(child));
    auto *parent = static_cast<GroupListItem *>(row->parent());
    delete row;
    if (parent)
        refreshBranch(parent);
}

void GroupList::regroupBranch(GroupListItem *row)
{
    QPointer<Group> group = row->group();
    if (row->groupKey() && m_groupRows.value(row->groupKey()) == row)
        m_groupRows.remove(row->groupKey());
    row->detach();
    if (group)
        offerGroup(group);
    for (int i = 0; i < row->childCount(); ++i)
        regroupBranch(static_cast<GroupListItem *>(row->child(i)));
}

void GroupList::slotGroupUpdated(Group *group, int)
{
    GroupListItem *row = itemForGroup(group);
    if (m_showMode == UnreadGroups) {
        const bool shown = GroupViewer::isGroupShown(group);
        if (!row) {
            if (passesTypeFilter(group) && (isListed(group) || shown))
                addGroup(group, true);
            return;
        }
        if (!isListed(group) && !shown && !branchHasListedGroup(row)) {
            auto *up = static_cast<GroupListItem *>(row->parent());
            removeRow(row);
            // Ancestors that were there only for this folder go with it, as
            // a fresh fill would leave them out; one with other rows below
            // it stays.
            while (up && up->kind() == GroupListItem::GroupRow && up->childCount() == 0) {
                Group *above = up->group();
                if (above && (isListed(above) || GroupViewer::isGroupShown(above)))
                    break;
                auto *next = static_cast<GroupListItem *>(up->parent());
                removeRow(up);
                up = next;
            }
            return;
        }
    }
    if (row)
        refreshBranch(row);
}

void GroupList::slotMessageAdded(Group *group, int article)
{
    GroupListItem *row = itemForGroup(group);
    if (row && !group->isRead(article))
        row->setOpen(true, true);
}

void GroupList::slotGroupDeleted(Group *group)
{
    removeRow(itemForGroup(group));
}

void GroupList::slotGroupReparented(Group *group, Group *parent)
{
    GroupListItem *row = itemForGroup(group);
    if (!row)
        return;
    GroupListItem *oldParent = row->parentRow();
    if ((oldParent ? oldParent->group() : nullptr) == parent)
        return;
    m_groupRows.remove(group);
    row->detach();
    offerGroup(group);
    // The branch follows, each group finding its parent's new row.
    dropRowKeepingBranch(row);
    if (GroupListItem *moved = itemForGroup(group))
        refreshBranch(moved);
}

void GroupList::slotGroupTypeUpdated(Group *group)
{
    if (itemForGroup(group))
        fill();
}

void GroupList::slotAccountUpdated(Account *account)
{
    if (GroupListItem *row = itemForAccount(account))
        row->repaint();
}

void GroupList::slotAccountDeleted(Account *account)
{
    removeRow(itemForAccount(account));
}
