/*
 * Holds the one shared table of notices, handed out by reference so that a replaced entry takes
 * effect for later callers.
 */
#include "settings/options/ConfigNotices.h"

#include "composer/SendWindow.h"
#include "composer/Spell.h"
#include "folders/GroupList.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "viewer/MsgViewer.h"

ConfigNotices &configNotices()
{
    // Filled by position, in the order of the struct's fields; the empty braces leave
    // rebuildMainWindow and showTrayIcons unset.
    static ConfigNotices notices{
            {},
            [] { ::refreshMainWindowFonts(); },
            [] { ::refreshMessageViewers(); },
            [] { ::recolourGroupLists(); },
            [] { ::recolourGroupViewers(); },
            [] { ::refreshSendWindows(); },
            [] { ::reloadSpellingDictionary(); },
            {},
    };
    return notices;
}

void sendConfigNotice(const std::function<void()> &notice)
{
    if (notice)
        notice();
}
