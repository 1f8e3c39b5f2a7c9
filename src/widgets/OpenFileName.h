#pragma once

#include <QString>

class QWidget;

// The open-file dialog with the argument order the program's callers use;
// name is ignored. The chosen path, or an empty string when cancelled.
QString getOpenFileName(const QString &startWith, const QString &filter, QWidget *parent,
                        const char *name = nullptr, const QString &caption = QString());
