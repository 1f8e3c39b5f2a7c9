#pragma once

#include <QString>

// The product name shown to users: the title of every message box and
// question. Set once by the application object at start-up.
QString applicationTitle();
void setApplicationTitle(const QString &title);
