#pragma once

#include <QString>

// One safe file-name component made from outside text (a subject, the name
// in a "begin 644 name" line or a yEnc header): no path separators, no
// "..", no leading dot, no control characters, at most MaximumBytes bytes
// of UTF-8; an empty result becomes "message".
QString messageFileName(const QString &text);

inline constexpr int MessageFileNameMaximumBytes = 200;

// Where the next export of messages starts: the default directory of file
// dialogs at first, then the directory of the last file chosen.
QString &lastMessageExportDirectory();
