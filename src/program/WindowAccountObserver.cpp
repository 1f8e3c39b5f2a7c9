/*
 * Turns account events into direct calls on the folder trees, the main window and the new-mail
 * window. Nothing is stored here, so an event that finds its window gone is dropped, not replayed.
 */
#include "program/WindowAccountObserver.h"

#include "program/Tovrel.h"
#include "accounts/Account.h"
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

void WindowAccountObserver::transferStatus(Account *account, const QString &text)
{
    // The account supplies the name shown beside the text, so a status without one is dropped.
    if (mainWindow && account)
        mainWindow->setTransferStatus(account->name(), text);
}

void WindowAccountObserver::transferFailed(Account *, const QString &sentence)
{
    // The sentence names the account already.
    if (mainWindow)
        mainWindow->setTransferFailure(sentence);
}
