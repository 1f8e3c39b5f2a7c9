#include "settings/SubscriptionWindow.h"

void SubsWindow::refreshForAccount(Account *) { }

void refreshSubscriptionWindow()
{
    SubsWindow::refreshForAccount(nullptr);
}
