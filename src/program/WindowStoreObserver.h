#pragma once

#include "store/StoreObserver.h"

// Carries what the store tells to the windows: the status line and progress
// of the primary main window, the new-mail window's announcements, the open
// message lists, folder trees and the subscription window. The start-up
// subscribes one for the life of the application.
class WindowStoreObserver : public StoreObserver
{
public:
    void statusChanged(const QString &text, bool temporary, bool permanent) override;
    void progressChanged(int value) override;
    void messageArrived(Group *group, int article, const QString &from,
                        const QString &subject) override;
    void articleChanged(Group *group, int article) override;
    void articleRemoved(Group *group, int article) override;
    void groupCreated(Group *group) override;
};
