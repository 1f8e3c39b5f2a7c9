/*
 * Turns a message reference into two 32-bit integers and back, looking the group up by its id on
 * reading.
 */
#include "store/MessageRef.h"

#include <QDataStream>

QDataStream &operator<<(QDataStream &stream, const MessageRef &ref)
{
    stream << qint32(ref.group ? ref.group->id() : 0) << qint32(ref.articleNumber);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, MessageRef &ref)
{
    qint32 groupId = 0;
    qint32 articleNumber = 0;
    stream >> groupId >> articleNumber;
    if (stream.status() != QDataStream::Ok) {
        // A short read gives an empty reference, never half of one.
        ref = MessageRef();
        return stream;
    }
    ref.group = groupId != 0 ? Group::byId(groupId) : nullptr;
    ref.articleNumber = articleNumber;
    return stream;
}
