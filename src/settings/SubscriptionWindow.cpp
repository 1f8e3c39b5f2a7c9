#include "settings/SubscriptionWindow.h"

void refreshSubscriptionWindow() { }
