#pragma once

#include <QByteArray>
#include <QStringList>

// Deletes named header lines, with their continuation lines, from message
// bytes (LF line ends) before the message leaves the program: the private
// sending headers and BCC before SMTP, headers the composer replaced.

// Removes every header line whose name is name (letter case ignored, the
// colon right after the name), or only the first one with onlyFirst. The
// header lines kept end in LF each; the body after the first empty line is
// kept byte for byte. Bytes without an empty line are all header lines;
// their empty lines at the end are dropped.
QByteArray removeHeader(const QByteArray &bytes, const QString &name, bool onlyFirst);

// removeHeader for each name in turn, each on the result of the previous.
QByteArray removeHeaders(const QByteArray &bytes, const QStringList &names, bool onlyFirst);
