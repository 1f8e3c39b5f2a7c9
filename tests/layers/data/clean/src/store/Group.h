#pragma once

#include "message/Message.h"
