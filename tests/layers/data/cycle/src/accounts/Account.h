#pragma once

#include "filters/Rule.h"
