#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Making the program the desktop's default mail and news client, the
// freedesktop way: our own desktop entry "quillomar.desktop" in
// $XDG_DATA_HOME/applications, named first in the [Default Applications]
// group of $XDG_CONFIG_HOME/mimeapps.list for the URL schemes and the MIME
// type we handle. Whether we are the default is read back from the same
// file, so what the offer checks is exactly what it writes.
//
// Only the user's own mimeapps.list is consulted and written. Desktop-specific
// lists ($XDG_CURRENT_DESKTOP-mimeapps.list) and system-wide ones may still
// override it for some desktops; changing those needs the desktop's own tools
// or root, and guessing at them could break another program's settings.

// The desktop entry's file name, which is also its desktop file ID.
inline constexpr char DefaultClientDesktopId[] = "quillomar.desktop";

// Mail: the mailto scheme and stored messages (.eml files).
QStringList defaultMailMimeTypes();
// News: both news URL schemes.
QStringList defaultNewsMimeTypes();

// Offers to make the program the default mail and news client, or (with
// allUsers) registers it without asking. allUsers answers the installer's
// reinstall switch: Linux has no per-machine defaults a normal user may
// write, so it registers for the current user only. The mail and news parts
// are independent: being one does not skip the other's offer, declining one
// does not skip the other. False when a needed write failed or the
// program's own path is unknown (lastRegistryResult then holds the errno);
// true otherwise, also when the user declined.
[[nodiscard]] bool registerDefaultClient(bool allUsers);

bool isDefaultMailClient();
bool isDefaultNewsClient();

// There is no application-association service on Linux: always false, and
// nothing happens.
bool setAppAsDefaultAll(const QString &applicationName);

// Answer to the request to hide the program's icons: shows nothing.
void showHideIconsMessage();

// Paths in use, computed at each call so a changed environment is honoured.
QString desktopEntryPath();
QString mimeAppsListPath();

// The Exec value of our desktop entry for a program at programPath: the path
// quoted by the Desktop Entry rules, then "-url %u".
QString desktopEntryExec(const QString &programPath);

// The whole desktop entry for a program at programPath.
QByteArray desktopEntryContent(const QString &programPath);

// mimeapps.list content with our desktop ID made the first default for each
// of mimeTypes. Everything else (other groups, keys, comments, blank lines,
// order, other applications' entries after ours) is kept byte for byte.
QByteArray withDefaultApplication(const QByteArray &mimeAppsList, const QStringList &mimeTypes);

// The first desktop ID [Default Applications] names for mimeType, or an
// empty text when there is none.
QString defaultApplication(const QByteArray &mimeAppsList, const QString &mimeType);
