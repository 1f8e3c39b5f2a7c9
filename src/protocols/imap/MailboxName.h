#pragma once

#include <QByteArray>
#include <QString>

// Mailbox names on the wire: the modified UTF-7 of RFC 3501 section 5.1.3.
//
// encodeMailboxName: printable ASCII stands for itself ("&" as "&-"); every
// run of other characters becomes "&", the run's UTF-16 big-endian code
// units in base64 with "," for "/" and no padding, then "-".
QByteArray encodeMailboxName(const QString &name);

// The name a server sent. A name that is not valid modified UTF-7 (a shift
// sequence left open, bad base64, stray bits, an unpaired surrogate, 8-bit
// bytes) is kept as received: as UTF-8 when it is valid UTF-8, else as
// Latin-1. Never fails.
QString decodeMailboxName(const QByteArray &wire);

// True when a decoded name may be kept: no TAB, CR, LF or NUL, which would
// forge fields or lines of the folder files and the catalogue.
bool isStorableMailboxName(const QString &name);
