#pragma once

// The newsgroup subscription window lists the groups again with its
// current filter text when it is open; it does not exist yet, so this does
// nothing.
void refreshSubscriptionWindow();
