#pragma once

// Precompiled for the tests of the windows and of the start-up wiring: the
// windows' shared header, the test headers and the widgets most of these
// tests press or fill in.
#include "pch.h"
#include "support/pch-tests.h"

#include <QtGui/QAction>

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
