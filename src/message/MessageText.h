#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Small routines on raw message text (LF line ends, no CR), shared by the
// message object, the MIME parser, the codecs and the protocol engines.
// Everything here works on bytes: message text is never passed through a
// locale codec. Header names are compared ASCII case-insensitively.

// The bytes split at every LF: n LFs give n + 1 pieces. With
// dropTrailingEmpty, empty pieces at the end are removed. Empty bytes give
// an empty list.
QList<QByteArray> splitLines(const QByteArray &bytes, bool dropTrailingEmpty);

// Joins folded header lines: an LF followed by a blank or TAB, together with
// that one whitespace byte, becomes one blank, or nothing inside a double-
// quoted run (so a folded quoted display name closes up). Further blanks of
// the continuation line are kept. The quote state starts afresh with every
// header line, so an unbalanced quote (an inch mark in a Subject) cannot
// change how the headers after it unfold. Bytes without folding come back
// shared, without a copy.
QByteArray unfoldHeaderBlock(const QByteArray &bytes);

// The raw value of the first header called name in text: the search ends at
// the first empty line; continuation lines are joined with one blank; the
// value starts after the colon and the white space after it. "Name : v" is
// found too. Empty when absent.
QByteArray findRawHeader(QByteArrayView text, QByteArrayView name);

// Resolves quoted pairs inside double quotes (the backslash goes, the byte
// after it stays); the double quotes themselves are kept only with
// keepQuotes. A backslash outside quotes stays.
QByteArray unquoteHeaderValue(QByteArrayView bytes, bool keepQuotes);

// findRawHeader, then unquoteHeaderValue with unescape, then with
// stripComments every "(" up to the next ")" removed (no nesting, quotes not
// considered; an unclosed "(" removes the rest).
QByteArray headerField(QByteArrayView text, QByteArrayView name, bool stripComments, bool unescape,
                       bool keepQuotes);

// headerField turned into text through the RFC 2047 decoder, trimmed.
QString decodedHeaderField(QByteArrayView text, QByteArrayView name, bool stripComments,
                           bool unescape, bool keepQuotes);

// ASCII case-insensitive equality, for header names.
bool headerNamesEqual(QByteArrayView a, QByteArrayView b);
