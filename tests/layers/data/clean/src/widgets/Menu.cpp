#include "app/Config.h"
#include "store/Group.h"
