#pragma once

#include "app/Config.h"

#include <QFont>
#include <QList>
#include <QRect>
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

// --- Rectangles -----------------------------------------------------------
//
// Kept as the integer list "left,top,width,height".

// The rectangle when the key holds exactly four numbers (empty pieces do
// not count); otherwise a null rectangle.
QRect configRect(Cfg::Key key);
// Stores the rectangle and marks the store changed, without saving at once.
void setConfigRect(Cfg::Key key, const QRect &rect);

// --- Toolbar layouts ------------------------------------------------------
//
// Every window has its own key per toolbar; an empty key means "as the
// base layout of that toolbar", so a user who never customised a window
// follows later changes to the base layout.

enum class ToolbarWindow { Main, GroupList, GroupView, MessageView };
enum class ToolbarBar { Main, Group, Message };

// The key of that window's toolbar, and the base key it falls back to.
Cfg::Key toolbarLayoutKey(ToolbarWindow window, ToolbarBar bar);
Cfg::Key toolbarFallbackKey(ToolbarBar bar);
// The layout text of the key, or of the base key when the key is empty.
QString toolbarLayout(ToolbarWindow window, ToolbarBar bar);

// toolbarLayoutMainMain() ... toolbarLayoutMessageViewMessage(), the names
// the windows use.
#define QUILLOMAR_TOOLBAR_WINDOWS(X, bar) \
    X(Main, bar) X(GroupList, bar) X(GroupView, bar) X(MessageView, bar)
#define QUILLOMAR_TOOLBAR_ACCESSOR(window, bar) \
    inline QString toolbarLayout##window##bar() \
    { \
        return toolbarLayout(ToolbarWindow::window, ToolbarBar::bar); \
    }
QUILLOMAR_TOOLBAR_WINDOWS(QUILLOMAR_TOOLBAR_ACCESSOR, Main)
QUILLOMAR_TOOLBAR_WINDOWS(QUILLOMAR_TOOLBAR_ACCESSOR, Group)
QUILLOMAR_TOOLBAR_WINDOWS(QUILLOMAR_TOOLBAR_ACCESSOR, Message)
#undef QUILLOMAR_TOOLBAR_ACCESSOR
#undef QUILLOMAR_TOOLBAR_WINDOWS

// --- Fonts ----------------------------------------------------------------
//
// Kept in the text form of QFont::toString. A text that does not parse
// never yields a half-filled font: the fallback is used whole.

// The message reading font: a default font filled from ReadFont.
QFont readFont();
// AppFont when OverrideSystemFont is set and AppFont is not empty, else the
// application's current font.
QFont applicationFont();
// PrinterFont when OverridePrinterFont is set and PrinterFont is not empty,
// else readFont().
QFont printerFont();
