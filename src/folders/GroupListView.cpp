/*
 * Connects the message tree of a pane to drag and drop, the keyboard and the focus. canDrop()
 * decides whether dropped data is welcome and dropped() stores it in the pane's group, while an
 * outgoing drag is built from the pane's selected messages. The view keeps no group or messages of
 * its own and asks the pane each time, without a null check, so it can't work without a pane.
 */
#include "folders/GroupListView.h"

#include "folders/GroupViewer.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "app/OwnMimeData.h"
#include "store/Group.h"
#include "store/MessageDrag.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>

GroupListView::GroupListView(GroupViewer *pane) : TovrelListView(pane), m_pane(pane)
{
}

GroupListView::~GroupListView() = default;

// The last two formats are listed here, but canDrop() does not accept data that has nothing else.
QStringList GroupListView::mimeTypes() const
{
    return {QStringLiteral("x-tovrel/message-list"), QStringLiteral("text/uri-list"),
            QStringLiteral("message/rfc822"), QStringLiteral("message/news"),
            QStringLiteral("text/plain")};
}

Qt::DropActions GroupListView::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool GroupListView::canDrop(QDropEvent *event, QTreeWidgetItem *row)
{
    // A drop is meant for the group as a whole, so one aimed at a row is refused.
    if (row)
        return false;
    if (event->source() == this)
        return false;
    Group *group = m_pane->group();
    if (!group || group->effectiveType(false) == Group::OutboxType)
        return false;
    const Qt::DropAction action = event->proposedAction();
    // A proposed link action is refused, in line with supportedDropActions().
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return false;
    const QMimeData *data = event->mimeData();
    return data->hasFormat(QStringLiteral("x-tovrel/message-list"))
            || data->hasFormat(QStringLiteral("text/uri-list"))
            || data->hasFormat(QStringLiteral("message/rfc822"));
}

void GroupListView::dropped(QDropEvent *event, QTreeWidgetItem *)
{
    Group *target = m_pane->group();
    const QMimeData *data = event->mimeData();
    if (!target || !data)
        return;
    // The first matching format wins, so data that carries several is stored once. Only this
    // branch tells a move from a copy.
    if (data->hasFormat(QStringLiteral("x-tovrel/message-list")))
        dropMessageList(data, target, event->proposedAction() == Qt::MoveAction, this);
    else if (data->hasFormat(QStringLiteral("text/uri-list")))
        importDroppedFiles(data, target);
    else if (data->hasFormat(QStringLiteral("message/rfc822")))
        m_pane->dropMessageData(data, target);
}

void GroupListView::focusInEvent(QFocusEvent *event)
{
    // A pane may have no host, and then there are no actions to update.
    if (m_pane->host())
        m_pane->host()->updateActions();
    TovrelListView::focusInEvent(event);
}

void GroupListView::focusOutEvent(QFocusEvent *event)
{
    m_pane->updateActionsOnFocusOut(false);
    TovrelListView::focusOutEvent(event);
}

void GroupListView::keyPressEvent(QKeyEvent *event)
{
    // Space and Delete are the pane's; every other key is the list's.
    if (!m_pane->listKeyPressed(event))
        TovrelListView::keyPressEvent(event);
}

void GroupListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QScopedValueRollback<bool> during(m_doubleClicking, true);
    TovrelListView::mouseDoubleClickEvent(event);
}

QMimeData *GroupListView::mimeData(const QList<QTreeWidgetItem *> &rows) const
{
    Q_UNUSED(rows);
    // The pane's snapshot keeps tree order and leaves header rows out.
    const QList<MessageRef> messages = m_pane->selectedMessages();
    // Qt starts no drag when it gets null here, so a selection of header rows alone can't be
    // dragged.
    if (messages.isEmpty())
        return nullptr;
    auto *data = new MessageDrag(messages);
    markOwnMimeData(data);
    return data;
}
