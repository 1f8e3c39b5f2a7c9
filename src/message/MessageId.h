#pragma once

#include <QString>

class Identity;

// Message-IDs of the messages the program originates, and the References
// header of replies.

// A new Message-ID with its angle brackets:
//   "<quil." time ticks pid ["." sequence] ["." local part] "@" right ">"
// with time in base 36, ticks in base 36 as exactly 7 digits and the process
// id in base 36 as exactly 4 digits (padded with "0" on the left, cut to the
// leading digits when longer). The right side is the identity's host name
// when it has one; else the domain of address (whose local part then joins
// the left side) when address has text on both sides of its first "@"; else
// the local host name. Both sides are kept to the characters a Message-ID
// may hold, so a strange address or host name cannot make a malformed id.
//
// time 0 means now; ticks 0 takes nextMessageIdTicks(), which never repeats
// within the process and starts at a random point, so ids made in one
// second differ and two processes with equal clocks still differ. sequence
// (0 for none) tells apart the messages of one composition made with one
// time and one tick count.
QString generateMessageId(const QString &address, const Identity *identity, qint64 time = 0,
                          quint64 ticks = 0, int sequence = 0);

// A tick count for generateMessageId: strictly increasing within the
// process, from a random start well inside the 7 base-36 digits of an id.
quint64 nextMessageIdTicks();

// The ids ("<...>" holding an "@", brackets and quotes honoured) found in
// text, joined by blanks. While that is longer than 998 characters, ids are
// dropped from the middle, keeping the first id (the thread's start) and
// the most recent ones longest.
QString limitReferences(const QString &text);
