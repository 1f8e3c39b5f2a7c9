#pragma once

// Precompiled for the windows and everything built on them: the headers of
// the layers below and the widget base class.
#include "pch-base.h"

#include <QtWidgets/QWidget>
