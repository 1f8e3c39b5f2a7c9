/*
 * Turns store events into direct calls on the main window, the new-mail window and the open
 * viewers. No state is kept, so a status, progress or new-message event that finds its window gone
 * is dropped, not replayed.
 */
#include "program/WindowStoreObserver.h"

#include "program/Tovrel.h"
#include "folders/GroupList.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/NewMail.h"
#include "settings/SubscriptionWindow.h"

void WindowStoreObserver::statusChanged(const QString &text, bool temporary, bool permanent)
{
    if (mainWindow)
        mainWindow->setStatus(text, temporary, permanent);
}

void WindowStoreObserver::progressChanged(int value)
{
    if (mainWindow)
        mainWindow->setProgressValue(value);
}

void WindowStoreObserver::messageArrived(Group *group, int article, const QString &from,
                                         const QString &subject)
{
    // The pointer is a QPointer, so this test also fails once the window has been deleted.
    if (newMailWindow)
        newMailWindow->addMessage(group, article, from, subject);
}

void WindowStoreObserver::articleChanged(Group *group, int article)
{
    refreshGroupViewers(group, article);
}

void WindowStoreObserver::articleRemoved(Group *group, int article)
{
    removeFromGroupViewers(group, article);
}

void WindowStoreObserver::groupCreated(Group *group)
{
    GroupList::addGroupToAll(group);
    refreshSubscriptionWindow();
}
