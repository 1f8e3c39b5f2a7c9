#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

class Group;

// True when Group::compareInTree orders a before b; sorts the registry.
bool groupLessThan(const Group *a, const Group *b);

// The icon of a group type ("mbox", "folder", ...); with disabled, the
// disabled variant where the type has one. Null for unknown types.
QIcon groupTypeIcon(int type, bool disabled);
// The picture of a group type at size, owned by the icon registry; null
// for types without one.
QPixmap *groupTypePixmap(int type, const QSize &size);
