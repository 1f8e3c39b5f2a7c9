#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

class QWidget;

// What only the windows can give the rest of the program: the system's save
// dialog, the passphrase question and the sound player, which the lower
// layers ask for through their own seams, plus file-type pictures and window
// placement.

// Hands the save dialog, the passphrase question, the sound player, the
// desktop's URL opener and the wait cursor to the seams of app/FileUtils.h,
// message/PGP.h, app/ShellUtils.h and app/BusyCursor.h. The
// application calls it once at start-up; tests of those windows call it in
// their set-up.
void installDesktopServices();

// The desktop's icon for the type of the file name (by its extension; the
// file need not exist) at 32 x 32 pixels or the nearest smaller size; the
// generic file icon for an unknown type.
QPixmap fileTypePixmap(const QString &fileName);

// The system's icon for the type's extension (app/MimeTypes.h) at 32 x 32
// pixels; a null pixmap for an empty type or one without an extension.
QPixmap contentTypePixmap(const QString &mimeType);

// Places window at its remembered geometry. Unless DontCorrectWindowPositions
// is set: a non-empty geometry (base64 of QWidget::saveGeometry) wins and the
// result is that of restoring it; else rect must have a size and overlap the
// desktop (all screens together). With the option set, rect is applied as it
// is. False when nothing was applied; the caller keeps its own placement.
bool restoreWindowGeometry(QWidget *window, const QRect &rect, const QString &geometry);
