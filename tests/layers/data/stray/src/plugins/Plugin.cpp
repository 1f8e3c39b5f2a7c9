#include "app/Config.h"
