#include "folders/GroupList.h"

void GroupList::connectNavigation() { }
