#include "folders/FolderTreeHost.h"

#include "mainwindow/MainWindow.h"

FolderTreeHost::GroupShownTest &FolderTreeHost::groupShownTest()
{
    static GroupShownTest test;
    return test;
}

FolderTreeHost::GroupWindowFinder &FolderTreeHost::groupWindowFinder()
{
    static GroupWindowFinder finder;
    return finder;
}

FolderTreeHost::GroupWindowOpener &FolderTreeHost::groupWindowOpener()
{
    static GroupWindowOpener opener = [](Group *group) -> QWidget * {
        auto *window = new MainWindow(group);
        window->show();
        return window;
    };
    return opener;
}

FolderTreeHost::Windows &FolderTreeHost::windows()
{
    static Windows hooks;
    return hooks;
}
