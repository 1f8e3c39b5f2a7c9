#pragma once

#include "app/Config.h"
