#include "program/WindowAccountObserver.h"

#include "program/Tovrel.h"
#include "folders/GroupList.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/NewMail.h"

void WindowAccountObserver::accountCreated(Account *account)
{
    GroupList::addAccountToAll(account);
}

void WindowAccountObserver::transferCountsChanged(int running, int incomingMail)
{
    if (mainWindow)
        mainWindow->setTransferCount(running);
    if (newMailWindow)
        newMailWindow->setActiveFetches(incomingMail);
}
