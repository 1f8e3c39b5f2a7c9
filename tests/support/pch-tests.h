#pragma once

// Precompiled for the tests of the message model, the store and the
// services: the libraries' own shared header and the test headers.
#include "pch-base.h"
#include "support/pch-tests-core.h"

#include <QtGui/QGuiApplication>
