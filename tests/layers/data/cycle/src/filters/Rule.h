#pragma once

#include "accounts/Account.h"
#include "store/Group.h"
