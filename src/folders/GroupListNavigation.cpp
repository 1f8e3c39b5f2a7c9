/*
 * Moves the user through the folder tree and opens the groups they reach by mouse, Return or
 * Space. Signals and key events end in methods that check whether a row may be opened, then show
 * its group in the host's message pane or a viewer, or in a separate window if the host has no
 * pane. Searches select the row they find before its group is handed on. The selection queries
 * also serve dialogs that embed the tree, such as the group picker. The host may be null, so each
 * handler tests it before use.
 */
#include "folders/GroupList.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupListItem.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>

namespace {

// The cast is unchecked, so every row of this tree has to be a GroupListItem. Null stays null, and
// callers that may hold a null item test it before they use the result.
const GroupListItem *groupListRow(const QTreeWidgetItem *item)
{
    return static_cast<const GroupListItem *>(item);
}

void raiseWindow(QWidget *window)
{
    // Raising alone does not restore a minimized window, so it is shown normally first.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

void GroupList::connectNavigation()
{
    connect(this, &QTreeWidget::itemSelectionChanged, this, &GroupList::slotSelectionChanged);
    // Qt can emit this signal for a double click as well as for Return; slotReturnPressed() tells
    // the two apart by m_doubleClicking.
    connect(this, &QTreeWidget::itemActivated, this, &GroupList::slotReturnPressed);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &GroupList::slotDisplayGroupWindow);
    connect(this, &TovrelListView::middleClicked, this, &GroupList::slotMiddleClicked);
    connect(this, &kQTreeWidget::contextMenuRequested, this, &GroupList::slotShowMenu);
    connect(this, &QTreeWidget::itemClicked, this, &GroupList::slotDisplayGroup);
    setMiddleClickEnabled(true);
}

bool GroupList::isOpenable(const QTreeWidgetItem *item)
{
    const Group *group = item ? groupListRow(item)->group() : nullptr;
    return group && !group->hasFlag(Group::Placeholder);
}

bool GroupList::isUnreadCandidate(const QTreeWidgetItem *item)
{
    return isOpenable(item) && groupListRow(item)->group()->countsTowardUnread();
}

bool GroupList::hasUnread(const QTreeWidgetItem *item)
{
    // Placeholder groups are not excluded here, so the searches combine this with a test that the
    // row can be opened.
    const Group *group = item ? groupListRow(item)->group() : nullptr;
    return group && group->unreadCount() > 0;
}

// Takes the first selected row that has a group and passes over the others; null means that no
// group is selected. With expand set the row is opened too, so that a folder the picker creates
// under it can be seen.
Group *GroupList::selectedGroup(bool expand)
{
    const QList<QTreeWidgetItem *> rows = selectedItemsInOrder();
    for (QTreeWidgetItem *item : rows) {
        if (Group *group = groupListRow(item)->group()) {
            if (expand)
                item->setExpanded(true);
            return group;
        }
    }
    return nullptr;
}

// Only a selected account row counts. A selected group does not yield its account here;
// GroupPicker falls back to the group's own account.
Account *GroupList::selectedAccount() const
{
    const QList<QTreeWidgetItem *> rows = selectedItemsInOrder();
    for (QTreeWidgetItem *item : rows) {
        if (groupListRow(item)->kind() == GroupListItem::AccountRow)
            return groupListRow(item)->account();
    }
    return nullptr;
}

// Appends without clearing, so a caller that wants the selection alone passes an empty list.
void GroupList::selectedGroups(QList<Group *> &list) const
{
    const QList<QTreeWidgetItem *> rows = selectedItemsInOrder();
    for (QTreeWidgetItem *item : rows) {
        if (Group *group = groupListRow(item)->group())
            list.append(group);
    }
}

int GroupList::selectedCount(bool groups, bool accounts, bool containers) const
{
    const QList<QTreeWidgetItem *> rows = selectedItems();
    // With no kind asked for, the result is the plain size of the selection, including the local
    // folders row, which the switch below never counts. If a group, an account and the local
    // folders row are selected, all flags off gives 3 and all flags on gives 2.
    if (!groups && !accounts && !containers)
        return int(rows.size());
    int count = 0;
    for (QTreeWidgetItem *item : rows) {
        switch (groupListRow(item)->kind()) {
        case GroupListItem::GroupRow:
            count += groups ? 1 : 0;
            break;
        case GroupListItem::AccountRow:
            count += accounts ? 1 : 0;
            break;
        case GroupListItem::NewsgroupsRow:
        case GroupListItem::MailingListsRow:
            count += containers ? 1 : 0;
            break;
        case GroupListItem::LocalFoldersRow:
            break;
        }
    }
    return count;
}

GroupListItem *GroupList::firstSelectedItem() const
{
    return groupListRow(selectedItem(false));
}

// Adds to the selection without clearing it and skips groups that have no row in this tree. All
// ancestors are expanded so that the row can be scrolled to.
void GroupList::selectGroups(const QList<Group *> &groups)
{
    for (Group *group : groups) {
        GroupListItem *item = itemForGroup(group);
        if (!item)
            continue;
        item->setSelected(true);
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            up->setExpanded(true);
        scrollToItem(item);
    }
}

void GroupList::selectRow(QTreeWidgetItem *item)
{
    // The branch has to be open before the row is scrolled to. The item must not be null.
    TovrelListViewItem::setExpandedTemporarily(topLevelItemOf(item), true, true);
    clearSelection();
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

// Walks the rows that follow start, wraps at the end of the tree and returns the first that
// qualifies, or null after a full circle. With three top-level rows A, B and C and start at B, the
// order of testing is C, A, B.
QTreeWidgetItem *GroupList::walkFrom(QTreeWidgetItem *start,
                                     const std::function<bool(const QTreeWidgetItem *)> &qualifies)
{
    QTreeWidgetItem *current = start;
    while (current) {
        QTreeWidgetItem *branch = topLevelItemOf(current);
        TovrelListViewItem::setExpandedTemporarily(branch, true, true);
        QTreeWidgetItem *next = nextItem(current);
        if (!next)
            next = topLevelItem(0);
        // A branch the walk has left is folded again, so a long search does not leave the tree
        // open behind it.
        if (topLevelItemOf(next) != branch)
            TovrelListViewItem::setExpandedTemporarily(branch, false, true);
        if (qualifies(next))
            return next;
        // This test comes after qualifies(), which makes the start row the last candidate instead
        // of leaving it out.
        if (next == start)
            return nullptr;
        current = next;
    }
    return nullptr;
}

// Selects and returns the group it finds, or null. If current has no row, or is skipped and has no
// row after it, the search begins at the top of the tree.
Group *GroupList::selectNextGroup(Group *current, bool unreadOnly, bool skipCurrent)
{
    const auto qualifies = [unreadOnly](const QTreeWidgetItem *item) {
        return isUnreadCandidate(item) && (!unreadOnly || hasUnread(item));
    };
    QTreeWidgetItem *start = itemForGroup(current);
    if (start && skipCurrent)
        start = nextItem(start);
    // Only an unread search may settle on the start row at once; otherwise the walk moves on and
    // comes back to it last.
    if (start && unreadOnly && qualifies(start)) {
        selectRow(start);
        return groupListRow(start)->group();
    }
    if (!start) {
        start = topLevelItem(0);
        if (!start)
            return nullptr;
        // The walk tests its start last, so the top row gets its chance here first.
        if (isOpenable(start) && (!unreadOnly || hasUnread(start))) {
            selectRow(start);
            return groupListRow(start)->group();
        }
    }
    QTreeWidgetItem *found = walkFrom(start, qualifies);
    if (!found)
        return nullptr;
    selectRow(found);
    return groupListRow(found)->group();
}

void GroupList::slotDisplayGroup(QTreeWidgetItem *item)
{
    if (!m_host || !m_host->hasMessagePane() || !isOpenable(item))
        return;
    Group *group = groupListRow(item)->group();
    if (m_host->findGroupViewer(group))
        return;
    // The pane is preferred; a viewer is opened only when showInPane() returns nothing.
    if (!m_host->showInPane(group))
        m_host->openGroupViewer(group);
}

// Unlike a plain click, this never uses showInPane(), and it moves the focus to the viewer whether
// that was found or newly opened.
void GroupList::slotMiddleClicked(QTreeWidgetItem *item)
{
    if (!m_host || !m_host->hasMessagePane() || !isOpenable(item))
        return;
    Group *group = groupListRow(item)->group();
    QWidget *viewer = m_host->findGroupViewer(group);
    if (!viewer)
        viewer = m_host->openGroupViewer(group);
    if (viewer)
        viewer->setFocus();
}

void GroupList::openGroupWindow(Group *group)
{
    if (QWidget *window = GroupViewer::groupWindowFor(group)) {
        raiseWindow(window);
        return;
    }
    // Without an opener set, nothing happens.
    if (const auto &opener = FolderTreeHost::groupWindowOpener())
        opener(group);
}

void GroupList::slotDisplayGroupWindow(QTreeWidgetItem *item)
{
    if (m_host && m_host->hasMessagePane() && configBool(Cfg::IgnoreDoubleClicks))
        return;
    if (isOpenable(item))
        openGroupWindow(groupListRow(item)->group());
}

void GroupList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt emits the activation from inside the base class call, so the flag is set while
    // slotReturnPressed() runs for a double click. It gets its old value back on return.
    const QScopedValueRollback<bool> during(m_doubleClicking, true);
    TovrelListView::mouseDoubleClickEvent(event);
}

void GroupList::slotReturnPressed(QTreeWidgetItem *item)
{
    if (m_doubleClicking)
        return;
    if (m_host && m_host->hasMessagePane())
        slotDisplayGroup(item);
    else if (isOpenable(item))
        openGroupWindow(groupListRow(item)->group());
}

void GroupList::slotSelectionChanged()
{
    if (m_host)
        m_host->updateActions();
}

// Shows the group that Space has reached and gives it the focus, even if it was already open,
// where a click would leave it alone.
void GroupList::openReached(Group *group)
{
    QWidget *target = nullptr;
    if (m_host && m_host->hasMessagePane()) {
        target = m_host->findGroupViewer(group);
        if (!target)
            target = m_host->showInPane(group);
        if (!target)
            target = m_host->openGroupViewer(group);
    } else {
        target = GroupViewer::groupWindowFor(group);
        if (target) {
            raiseWindow(target);
        } else if (const auto &opener = FolderTreeHost::groupWindowOpener()) {
            target = opener(group);
        }
        if (target)
            target->show();
    }
    if (target)
        target->setFocus();
}

void GroupList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space) {
        TovrelListView::keyPressEvent(event);
        return;
    }
    // Space is used up here even when no unread group is found, so the base class never sees it.
    event->accept();
    QTreeWidgetItem *start = nullptr;
    const QList<QTreeWidgetItem *> rows = selectedItemsInOrder();
    for (QTreeWidgetItem *item : rows) {
        if (groupListRow(item)->group()) {
            start = item;
            break;
        }
    }
    const auto qualifies = [](const QTreeWidgetItem *item) {
        return isUnreadCandidate(item) && hasUnread(item);
    };
    // A selected group that still has unread messages is opened itself; the walk would try it
    // last.
    if (start && qualifies(start)) {
        selectRow(start);
        openReached(groupListRow(start)->group());
        return;
    }
    if (!start)
        start = topLevelItem(0);
    if (!start)
        return;
    if (QTreeWidgetItem *found = walkFrom(start, qualifies)) {
        selectRow(found);
        openReached(groupListRow(found)->group());
    }
}

void GroupList::focusInEvent(QFocusEvent *event)
{
    if (m_host)
        m_host->updateActions();
    TovrelListView::focusInEvent(event);
}

void GroupList::focusOutEvent(QFocusEvent *event)
{
    // Opening a menu takes the focus for a moment: the actions must keep
    // the state they have for the tree.
    const QWidget *now = QApplication::focusWidget();
    // No focus widget means that the focus went to no widget of this application, and the actions
    // keep their state then too.
    if (m_host && now && !qobject_cast<const QMenu *>(now) && !qobject_cast<const QMenuBar *>(now))
        m_host->updateActions();
    TovrelListView::focusOutEvent(event);
}
