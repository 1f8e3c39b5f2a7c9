// Moving through a message list by message, by unread message and by
// thread. Walks follow the tree's pre-order over every row whatever is
// expanded, and wrap around the end of the list. Only the thread reached is
// opened, and the thread left behind is closed again when the program had
// opened it.

#include "folders/GroupViewer.h"

#include "folders/GroupListView.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "store/Group.h"
#include "store/Overview.h"

// With no start row the answer comes straight from firstRowOf. With one, the walk begins just
// after it and ends at the last row without wrapping, so passing each result back in as after
// visits a message's further rows, which exist when it is listed under several headers.
QTreeWidgetItem *GroupViewer::findRow(Group *group, int article, QTreeWidgetItem *after) const
{
    if (!after)
        return firstRowOf(group, article);
    for (QTreeWidgetItem *item = m_list->nextItem(after); item; item = m_list->nextItem(item)) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        if (row->group() == group && row->articleNumber() == article)
            return item;
    }
    return nullptr;
}

// Compares the article number alone. In a list of several groups the same number can occur more
// than once, so callers here use the overload with a group for those lists.
QTreeWidgetItem *GroupViewer::findRow(int article, QTreeWidgetItem *after) const
{
    if (!after && m_group)
        return firstRowOf(m_group, article);
    for (QTreeWidgetItem *item = after ? m_list->nextItem(after) : m_list->topLevelItem(0); item;
         item = m_list->nextItem(item)) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        if (!row->isHeader() && row->articleNumber() == article)
            return item;
    }
    return nullptr;
}

bool GroupViewer::isUnreadRow(QTreeWidgetItem *item) const
{
    // The cast keeps a null item null, so a missing row simply counts as not unread, as do header
    // rows and rows without a group.
    const auto *row = static_cast<const GroupViewerItem *>(item);
    return row && !row->isHeader() && row->group() && !row->group()->isRead(row->articleNumber());
}

// Picks the row a forward walk starts from. The walks step off this row before testing anything
// and stop on reaching it again, so they can't return it themselves; answered tells the caller
// that the start row is already the answer. Null means that the list is empty.
QTreeWidgetItem *GroupViewer::startRow(Group *group, int article, bool unreadOnly,
                                       bool &answered) const
{
    answered = false;
    QTreeWidgetItem *current = nullptr;
    // A single-group list is searched only when the caller's group is the one shown. A position
    // left over from another group would otherwise match an unrelated message with the same
    // number.
    if (isMultiGroup())
        current = findRow(group, article);
    else if (group && group == m_group)
        current = findRow(article);
    if (current) {
        // An unread message asked for by position is answered on the spot. One marked keep-unread
        // is passed over, since it stays unread after viewing and the search would return it again
        // on each call.
        if (unreadOnly && isUnreadRow(current) && !group->isKeepUnread(article))
            answered = true;
        return current;
    }
    QTreeWidgetItem *first = m_list->topLevelItem(0);
    if (!first)
        return nullptr;
    const auto *row = static_cast<const GroupViewerItem *>(first);
    // Without a current message the first row has not been visited yet, so it may be the answer
    // itself. If it is a header or already read, the walk starts behind it.
    if (!row->isHeader() && (!unreadOnly || isUnreadRow(first)))
        answered = true;
    return first;
}

namespace {

// Null comes back only for an empty list. In a list of one row the result is that same row, which
// is why callers compare with their start row to end the walk.
QTreeWidgetItem *wrapNext(const kQTreeWidget *list, QTreeWidgetItem *item)
{
    QTreeWidgetItem *next = list->nextItem(item);
    return next ? next : list->topLevelItem(0);
}

QTreeWidgetItem *wrapPrevious(const kQTreeWidget *list, QTreeWidgetItem *item)
{
    QTreeWidgetItem *previous = list->previousItem(item);
    return previous ? previous : list->lastItem();
}

bool isHeaderRow(QTreeWidgetItem *item)
{
    return static_cast<const GroupViewerItem *>(item)->isHeader();
}

// The thread left behind closes what the program opened in it.
void leaveThread(QTreeWidgetItem *from, QTreeWidgetItem *to)
{
    if (!from || !to)
        return;
    // Threads are told apart by their top-level rows, so moving between replies of one thread
    // closes nothing. With grouping on, the top-level row is the header and the whole group under
    // it counts as the thread.
    QTreeWidgetItem *left = topLevelItemOf(from);
    if (left != topLevelItemOf(to))
        TovrelListViewItem::setExpandedTemporarily(left, false, true);
}

// The nearest row before from (wrapping to the last row) that is not a
// header row; null when the list holds header rows only.
QTreeWidgetItem *previousMessageRow(const kQTreeWidget *list, QTreeWidgetItem *from)
{
    // The row from is tested last, after a full round. If it is the only message row it is
    // returned, and if it is a header the loop ends there instead of circling forever.
    for (QTreeWidgetItem *item = wrapPrevious(list, from); item; item = wrapPrevious(list, item)) {
        if (!isHeaderRow(item))
            return item;
        if (item == from)
            break;
    }
    return nullptr;
}

} // namespace

// Reads group and article as the current position and leaves them unchanged; selectRow writes the
// new position later. Example: for header A with a1 and a2, then header B with b1, a walk from a2
// skips B, returns b1 and closes A if the program had opened it. Null means that one full round
// found nothing.
QTreeWidgetItem *GroupViewer::nextMessageRow(Group *&group, int &article, bool unreadOnly)
{
    bool answered = false;
    QTreeWidgetItem *start = startRow(group, article, unreadOnly, answered);
    if (!start || answered)
        return start;
    for (QTreeWidgetItem *item = wrapNext(m_list, start); item && item != start;
         item = wrapNext(m_list, item)) {
        if (isHeaderRow(item))
            continue;
        if (!unreadOnly || isUnreadRow(item)) {
            leaveThread(start, item);
            return item;
        }
    }
    return nullptr;
}

bool GroupViewer::selectNextMessage(Group *&group, int &article, bool unreadOnly)
{
    QTreeWidgetItem *row = nextMessageRow(group, article, unreadOnly);
    // On failure the selection and the caller's group and article stay as they were.
    if (!row)
        return false;
    selectRow(row, group, article);
    return true;
}

// Finds the next matching row outside the thread of the start row. The answered flag is ignored on
// purpose here: even an unread current message must be left, because its thread is the one to get
// out of.
QTreeWidgetItem *GroupViewer::nextThreadRow(Group *&group, int &article, bool unreadOnly,
                                            bool markRead)
{
    bool answered = false;
    QTreeWidgetItem *start = startRow(group, article, unreadOnly, answered);
    if (!start)
        return nullptr;
    QTreeWidgetItem *startThread = topLevelItemOf(start);
    // What the walk leaves behind is marked read afterwards, from a
    // snapshot: marking repaints rows, and the walk is over by then.
    QList<MessageRef> left;
    QTreeWidgetItem *answer = nullptr;
    QTreeWidgetItem *previous = start;
    for (QTreeWidgetItem *item = wrapNext(m_list, start); item && item != start;
         item = wrapNext(m_list, item)) {
        // It is the row before the current one that is recorded, so the row finally answered stays
        // out of the list. With messages 1 and 2 in one thread and 3 in the next, a walk from 1
        // records 1 and 2 and answers 3.
        if (markRead) {
            const auto *row = static_cast<const GroupViewerItem *>(previous);
            if (!row->isHeader() && row->group())
                left.append(MessageRef(row->group(), row->articleNumber()));
        }
        previous = item;
        // Rows of the starting thread are passed over even when unread; with markRead they still
        // reach the list on the next step.
        if (isHeaderRow(item) || topLevelItemOf(item) == startThread)
            continue;
        if (!unreadOnly || isUnreadRow(item)) {
            answer = item;
            break;
        }
    }
    // This runs even when no other thread was found, so a false result from selectNextThread can
    // still have changed read states.
    if (markRead) {
        applyToMessages(left, [](Group *owner, int number) {
            return owner->setRead(number, true);
        });
    }
    if (answer)
        leaveThread(start, answer);
    return answer;
}

bool GroupViewer::selectNextThread(Group *&group, int &article, bool unreadOnly, bool markRead)
{
    QTreeWidgetItem *row = nextThreadRow(group, article, unreadOnly, markRead);
    if (!row)
        return false;
    selectRow(row, group, article);
    return true;
}

bool GroupViewer::selectPreviousMessage(Group *&group, int &article)
{
    QTreeWidgetItem *current = nullptr;
    if (isMultiGroup())
        current = findRow(group, article);
    else if (group && group == m_group)
        current = findRow(article);
    QTreeWidgetItem *answer = nullptr;
    if (current) {
        answer = previousMessageRow(m_list, current);
        if (!answer)
            return false;
        // Compares the two threads before selectRow opens the new one, so the thread left is
        // closed only if the walk really moved out of it.
        leaveThread(current, answer);
    } else {
        answer = m_list->topLevelItem(0);
        if (!answer)
            return false;
    }
    selectRow(answer, group, article);
    return true;
}

bool GroupViewer::selectPreviousThread(Group *&group, int &article)
{
    QTreeWidgetItem *current = group && group == m_group ? findRow(article) : nullptr;
    if (!current && isMultiGroup())
        current = findRow(group, article);
    QTreeWidgetItem *answer = nullptr;
    if (current) {
        // The search starts from the top of the current thread, not from the current row. The
        // message row before that top is the last one of the thread above, and its top-level row
        // is the answer. With threads A (a1, a2) and B (b1), going back from b1 finds a2 and so
        // selects A; from A the search wraps round to B.
        QTreeWidgetItem *top = topLevelItemOf(current);
        if (QTreeWidgetItem *before = previousMessageRow(m_list, top))
            answer = topLevelItemOf(before);
        if (!answer)
            return false;
        TovrelListViewItem::setExpandedTemporarily(answer, true, false);
        TovrelListViewItem::setExpandedTemporarily(top, false, true);
    } else {
        answer = m_list->topLevelItem(0);
        if (!answer)
            return false;
    }
    selectRow(answer, group, article);
    return true;
}

// The one place where a walk's result becomes the selection. Group and article are outputs: they
// take the position of the row, from which the next call continues.
void GroupViewer::selectRow(QTreeWidgetItem *item, Group *&group, int &article)
{
    auto *row = static_cast<GroupViewerItem *>(item);
    // The thread opens as far as the row, marked as opened by the program.
    row->setOpen(true, true);
    // The old selection is dropped first, so that the row reached ends up as the single selected
    // row.
    m_list->clearSelection();
    m_list->setCurrentItem(row);
    row->setSelected(true);
    m_list->scrollToItem(row, QAbstractItemView::EnsureVisible);
    group = row->group();
    article = row->articleNumber();
}

void GroupViewer::selectMessage(Group *group, int article)
{
    if (QTreeWidgetItem *row = findRow(group, article)) {
        // selectRow writes through its references, so it gets copies. A message that is not listed
        // leaves the selection alone.
        Group *g = group;
        int a = article;
        selectRow(row, g, a);
    }
}

GroupViewer *GroupViewer::showNextGroup(bool unreadOnly, bool skipCurrent)
{
    // A list of several groups has no one group to move on from, and without a host there is
    // nobody to show the next one.
    if (isMultiGroup() || !m_host)
        return nullptr;
    return m_host->showNextGroup(m_group, unreadOnly, skipCurrent);
}
