#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class Group;

// True when Group::compareInTree orders a before b; sorts the registry.
bool groupLessThan(const Group *a, const Group *b);

// The icon of a group type ("mbox", "folder", ...); with disabled, the
// disabled variant where the type has one. Null for unknown types.
QIcon groupTypeIcon(int type, bool disabled);
// The picture of a group type at size, owned by the icon registry; null
// for types without one.
QPixmap *groupTypePixmap(int type, const QSize &size);

// Where the pictures of the group types come from: the store names them
// ("mbox", "folder", ...) and the windows' icon registry, which registers
// itself wherever it is linked in, turns the names into pictures. Without
// one every type has none.
struct GroupPictures
{
    std::function<QIcon(const QString &name)> icon;
    std::function<QPixmap *(const QString &name, const QSize &size)> pixmap;
};
void setGroupPictures(const GroupPictures &pictures);
