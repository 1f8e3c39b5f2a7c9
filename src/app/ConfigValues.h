#pragma once

#include "app/Config.h"

#include <QList>
#include <QString>

// Typed values kept in text keys of the configuration.

// Splits at "," dropping empty pieces; a piece that is not a whole decimal
// number counts as 0.
QList<int> parseIntList(const QString &text);
// The decimal values joined by "," without blanks.
QString intListToString(const QList<int> &list);
QList<int> configIntList(Cfg::Key key);
// Stores the list and marks the store changed, without saving at once.
void setConfigIntList(Cfg::Key key, const QList<int> &list);
// The ids of the groups reopened in locked tabs at start-up.
QList<int> groupTabs();
