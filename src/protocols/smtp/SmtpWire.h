#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The byte-level rules of SMTP message transfer (RFC 5321), apart from the
// conversation itself.

// The DATA payload of a stored message: every line end the store may hold
// (CR LF, a bare LF, a bare CR) becomes CR LF, a line that starts with "."
// gets a second one (section 4.5.2), a last line without a line end gets
// one, and ".\r\n" closes the payload. Nothing else changes, so the
// receiver stores the message byte for byte in its own line ends.
QByteArray smtpWireData(QByteArrayView message);

// Whether the text may stand inside one command line: no CR, LF or NUL
// (which would end the command or start another one) and no "<" or ">"
// (which would end the address in a MAIL FROM or RCPT TO early).
bool isSafeCommandArgument(QStringView text);
