#include "store/Group.h"

#include "app/Config.h"
#include "message/Message.h"
