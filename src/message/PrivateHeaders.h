#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The program's private headers: every header whose name begins with
// "X-Tovrel-" (letter case ignored). The composer writes them into
// outgoing messages in the outbox, where they fix the SMTP envelope
// ("X-TOVREL-MAIL-FROM", "X-TOVREL-RCPT-TO") and ask for signing or
// encryption; the SMTP engine obeys them. A message from outside must
// therefore never keep one: a stranger could otherwise choose whom the
// user's authenticated mail server sends a message to. Every path by which
// a message enters the store from outside, and every resend of a stored
// message, removes them.

// The prefix, in the case the composer writes it.
inline constexpr char PrivateHeaderPrefix[] = "X-Tovrel-";

// True when the header block of the bytes holds a private header. Reads
// only the header block; copies nothing.
bool hasPrivateHeaders(QByteArrayView bytes);

// Removes every private header line with its continuation lines from the
// header block; everything else stays byte for byte (line ends included).
// True when something was removed.
bool removePrivateHeaders(QByteArray &bytes);
