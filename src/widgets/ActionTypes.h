#pragma once

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QString>

class QAction;

// (action object name, key sequence) pairs, as the shortcut editor hands
// them to a window.
using ShortcutList = QList<QPair<QString, QKeySequence>>;
// A toolbar-eligible action and its one-character toolbar code.
using ToolBarAction = QPair<QAction *, char>;
