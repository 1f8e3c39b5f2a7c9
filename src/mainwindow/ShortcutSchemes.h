#pragma once

#include "widgets/ShortcutFile.h"

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QString>

// The default keyboard schemes of the main windows: "classic", "linux",
// "windows" and "macosx". Each is a fixed list of (action object name, one
// key) applied in list order.

// The entries of scheme 0 (classic) to 3 (macosx); empty for any other.
QList<QPair<QString, QKeySequence>> shortcutScheme(int scheme);
