#pragma once

#include <QString>

class QMimeData;

// The program's private drag and clipboard formats ("x-tovrel/..." ) carry
// group ids and article numbers that mean something only inside this
// process. Data this process made is marked; data from another program
// (a drop from outside, a clipboard someone else owns) never is, so a
// private format is taken only from marked data.

// Marks data as made by this process; call it on every QMimeData the
// program hands to a drag or the clipboard.
void markOwnMimeData(QMimeData *data);
bool isOwnMimeData(const QMimeData *data);

bool isPrivateMimeFormat(const QString &format);
// True when data holds a private format but was not made here.
bool hasForeignPrivateFormat(const QMimeData *data);
