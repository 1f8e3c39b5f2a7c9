#include "folders/FolderTreeHost.h"

#include "mainwindow/MainWindow.h"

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
