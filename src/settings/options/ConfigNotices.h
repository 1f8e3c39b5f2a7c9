#pragma once

#include <functional>

// What the options dialog's Apply tells the open windows once the options
// are written. The window refreshes are filled in with the windows' own
// services; the two that belong to the program's start-up wiring (the main
// window made anew, the new-mail notifier's tray icons) are installed by it
// and do nothing until then. Tests wrap them with recorders.
struct ConfigNotices
{
    // Deletes the primary main window and builds it again in the window
    // arrangement of the options.
    std::function<void()> rebuildMainWindow;
    std::function<void()> refreshMainWindowFonts;
    std::function<void()> refreshMessageViewers;
    std::function<void()> recolourGroupLists;
    std::function<void()> recolourGroupViewers;
    std::function<void()> refreshSendWindows;
    std::function<void()> reloadSpellingDictionary;
    // Tells the new-mail notifier to show or remove its tray icons; false
    // when there is no notifier (UseSystemTray is then left as it is).
    std::function<bool(bool show)> showTrayIcons;
};

// The notices in use, the window services until something replaces them.
ConfigNotices &configNotices();
// Calls a notice when it is set.
void sendConfigNotice(const std::function<void()> &notice);
