#pragma once

#include "store/Group.h"

#include <QList>
#include <QMetaType>
#include <QPointer>

class QDataStream;

// One stored message named by its group and article number. The group is
// held through QPointer: a reference kept by a drag, the clipboard or a
// history list reads as having no group once the group is deleted.
//
// Streamed as the group's id (0 for none) and the article number, two
// signed 32-bit integers in the stream's byte order; reading maps the id
// back through Group::byId, so an id that names no group reads as none.
struct MessageRef
{
    MessageRef() = default;
    MessageRef(Group *group, int articleNumber) : group(group), articleNumber(articleNumber) { }

    QPointer<Group> group;
    qint32 articleNumber = 0;

    friend bool operator==(const MessageRef &a, const MessageRef &b)
    {
        return a.group == b.group && a.articleNumber == b.articleNumber;
    }
    friend bool operator!=(const MessageRef &a, const MessageRef &b) { return !(a == b); }
};

QDataStream &operator<<(QDataStream &stream, const MessageRef &ref);
QDataStream &operator>>(QDataStream &stream, MessageRef &ref);

Q_DECLARE_METATYPE(MessageRef)
