#include "app/UpdateCheck.h"

void checkForUpdates(bool) { }
