#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons by name from the program's "icons" directory.

// Registers the icon aliases and built-in pixmaps; false ends the start-up.
bool initIconRegistry();
// The icon registered under the name: from the cache, else "<name>.png" or
// "<name>.svg" in the icon directory, else the built-in pixmap of that name.
QIcon namedIcon(const QString &name);
QPixmap namedPixmap(const QString &name, const QSize &size);
// The built-in pixmap registered under the name; null when none.
QPixmap builtinPixmap(const QString &name);
// The directory the icons are read from.
QString iconDirectory();
