#pragma once

// Asks the update server whether a newer version exists.
void checkForUpdates(bool interactive);
