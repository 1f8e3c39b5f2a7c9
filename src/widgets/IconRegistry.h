#pragma once

#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QSize>
#include <QString>

// Every icon and small picture of the program is asked for by a short
// lower-case name. The registry maps the name to a PNG or SVG file in the
// icon directory, keeps the built-in images and the grey ("faded") copies
// derived from other icons, and caches every result for the whole run.
// GUI thread only: the tables are unguarded.

// Registers the aliases, built-in images and faded images; the start-up
// calls it once, right after the configuration, and stops when it is false.
[[nodiscard]] bool loadIcons();
// The registrations of loadIcons, in order; false at the first that fails.
[[nodiscard]] bool registerIcons();

// Makes fileName the file tried first for name (name itself when fileName
// is empty). With XPM data, the picture it describes also becomes the
// pixmap of name, replacing an earlier one. Always true.
bool registerIcon(const char *const *xpm, const QString &name, const QString &fileName);
// Registers under name the grey copy of source's 18 x 18 pixmap. The copy
// is null when source has no picture; that is not a failure.
bool registerFadedIcon(const QString &name, const QString &source);
// The source with every pixel turned grey, its alpha kept.
QPixmap greyPixmap(const QPixmap &source);

// The directory icon files are read from; empty when none is known, and
// then no file is ever found.
QString iconDirectory();
// The icon of "<fileName>.png" in the icon directory, else of
// "<fileName>.svg"; null when neither exists. Made from the path, so SVG
// icons render sharp at any size.
QIcon iconFromFile(const QString &fileName);
// The pixmap table's picture for name, loading "<name>.png" on first use.
// Null when the file does not exist (asked again next time) or does not
// decode (remembered: the file is not read again). Owned by the registry.
QPixmap *loadPixmap(const QString &name);

// The icon of name: its alias's file, else its own file, else its built-in
// or faded picture; null when none (not cached, so a file added later is
// found at the next request).
QIcon namedIcon(const QString &name);
// The icon of name rendered at size (an invalid size means 18 x 18; Qt never
// enlarges a picture beyond its source, so it may come out smaller). Never
// null, but possibly pointing to a null pixmap. The registry owns the
// pixmap and keeps it for the whole run: callers keep the pointer and never
// delete it.
QPixmap *namedPixmap(const QString &name, const QSize &size = QSize());

// The registered aliases, name to file name.
const QMap<QString, QString> &iconAliases();

// For tests: reads icons from path from now on and forgets every alias,
// image and cached result, so pointers handed out before dangle.
void setIconDirectory(const QString &path);
