#include "store/StoreMaintenance.h"

void flushAllGroups(bool) { }

void checkGroupConsistency() { }

void tidyAllGroups(bool) { }
