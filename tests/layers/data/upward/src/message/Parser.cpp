#include "message/Parser.h"

#include "widgets/Menu.h"
