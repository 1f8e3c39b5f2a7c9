#include "folders/GroupList.h"

#include "accounts/Account.h"
#include "app/OwnMimeData.h"
#include "folders/GroupListItem.h"
#include "folders/GroupViewer.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"

#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

namespace {

const QString groupListFormat = QStringLiteral("x-tovrel/grouplist");
const QString messageListFormat = QStringLiteral("x-tovrel/message-list");
const QString uriListFormat = QStringLiteral("text/uri-list");
const QString messageFormat = QStringLiteral("message/rfc822");

// The part of an IMAP folder's name after its last delimiter.
QString lastLevel(const QString &name, const QString &delimiter)
{
    const qsizetype last = delimiter.isEmpty() ? -1 : name.lastIndexOf(delimiter);
    return last < 0 ? name : name.mid(last + delimiter.size());
}

} // namespace

QStringList GroupList::mimeTypes() const
{
    return MessageDrag::mimeFormats(true, true);
}

QMimeData *GroupList::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (QTreeWidgetItem *item : items) {
        if (const Group *group = groupListRow(item)->group())
            stream << qint32(group->id());
    }
    auto *data = new QMimeData;
    data->setData(groupListFormat, bytes);
    markOwnMimeData(data);
    return data;
}

Qt::DropActions GroupList::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool GroupList::canDrop(QDropEvent *event, QTreeWidgetItem *item)
{
    if (m_pickerMode || !item)
        return false;
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return false;
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(groupListFormat))
        return true;
    const Group *group = groupListRow(item)->group();
    if (!group || group->isOutbox())
        return false;
    return data->hasFormat(messageListFormat) || data->hasFormat(uriListFormat)
            || data->hasFormat(messageFormat);
}

void GroupList::dropped(QDropEvent *event, QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QMimeData *data = event->mimeData();
    Group *group = groupListRow(item)->group();
    if (group && data->hasFormat(messageListFormat)) {
        dropMessages(event->proposedAction(), data, group, this);
    } else if (group && data->hasFormat(uriListFormat)) {
        importDroppedFiles(data, group);
    } else if (group && data->hasFormat(messageFormat)) {
        const QByteArray bytes = data->data(messageFormat);
        if (!bytes.isEmpty())
            (void)group->addMessage(Message(bytes));
    } else if (data->hasFormat(groupListFormat)) {
        // Only a folder tree of this program can say which folders moved:
        // the dragged rows are its selection.
        if (auto *source = qobject_cast<GroupList *>(event->source()))
            dropFolders(source, item);
    }
}

void GroupList::dropFolders(GroupList *source, QTreeWidgetItem *item)
{
    const GroupListItem *target = groupListRow(item);
    if (!source || !target)
        return;
    source->moveSelectedFolders(target->group(), target->kind() == GroupListItem::AccountRow
                                                         ? target->account()
                                                         : nullptr);
}

void GroupList::moveSelectedFolders(Group *target, const Account *targetAccount)
{
    deselectAncestors();
    QList<Group *> selected;
    selectedGroups(selected);
    for (const Group *group : std::as_const(selected)) {
        if (group == target || (target && target->isDescendantOf(group)))
            return;
    }
    QPointer<Group> guardedTarget = target;
    QList<QPointer<Group>> moving(selected.begin(), selected.end());
    for (const QPointer<Group> &group : std::as_const(moving)) {
        if (!group || group == target)
            continue;
        if (group->type() == Group::ImapFolderType) {
            const Account *account = group->account();
            if (!account)
                continue;
            const QString delimiter = account->hierarchyDelimiter();
            const QString leaf = lastLevel(group->name(), delimiter);
            QString newName;
            if (!target) {
                // Up to the top of its hierarchy only when dropped on its
                // own account's row; "Local folders" or another account's
                // row is no place for it.
                if (!targetAccount || targetAccount != account)
                    continue;
                newName = leaf;
            } else {
                // Only inside its own account, and never into the inbox: a
                // drop anywhere else must not rename a folder on the server.
                if (!guardedTarget || !guardedTarget->isImap()
                    || guardedTarget->accountId() != group->accountId()
                    || guardedTarget->name().toLower() == QLatin1String("inbox"))
                    continue;
                newName = guardedTarget->name() + delimiter + leaf;
            }
            if (newName == group->name())
                continue;
            if (!group->rename(newName))
                return;
        } else if (!target || !target->isImap()) {
            if (target && !guardedTarget)
                return;
            (void)group->setParentGroup(guardedTarget);
        }
    }
}
