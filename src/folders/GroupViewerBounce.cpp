#include "folders/GroupViewer.h"

// Bouncing the selected messages is not done yet: the entry is there so
// the list's menu can offer it.
void GroupViewer::bounceSelected() { }
