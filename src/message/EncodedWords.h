#pragma once

#include "message/HeaderValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// RFC 2047 encoded words in header text, and the RFC 2231 form of
// parameter values, both ways.

// A raw header value turned into text. Encoded words ("=?charset?B?...?=",
// "=?charset?Q?...?=", either letter case, an RFC 2231 language suffix
// after "*" ignored) are decoded wherever they stand; white space between
// two adjacent encoded words is dropped, as RFC 2047 asks. A word with an
// unknown charset keeps its bytes (UTF-8 when valid, else Latin-1); a
// malformed word stays as it is. Line breaks a word decodes to become
// blanks and NUL characters are dropped, so decoded text can never start a
// new header line when it is written into a reply. The raw text around the
// words is read as UTF-8 when the whole value is valid UTF-8, else as
// Latin-1; reading stops at a NUL byte. Decoded text is not searched again.
// Linear in the length of the input, whatever it holds.
QString decodeEncodedWords(QByteArrayView header);

// The text as one Q-encoded word in the charset (Latin-1 bytes when the
// codec library does not know it): blank as "_", printable ASCII other than
// "=", "?" and "_" as itself, every other byte as "=XX". Never split or
// folded, however long.
QByteArray encodeWord(const QString &text, const QString &charset);

// An address list for writing: each element as "name <address>" (or
// "<address>" without a name), joined with ", ". A display name with
// characters outside printable ASCII is written as one encoded word in the
// charset; the word then escapes every character other than letters,
// digits and "!*+-/" (RFC 2047 section 5 for phrases), so a comma or a
// quote in the name cannot split or break the list, and enclosing double
// quotes are taken off the name before it is encoded.
QByteArray encodeAddressList(const QString &list, const QString &charset);

// An RFC 2231 extended parameter value: the charset, "''" (no language) and
// the bytes of the text in the charset (Latin-1 when unknown) with the
// blank, controls, 8-bit bytes and the tspecials as "%XX".
QByteArray encodeParameterValue(const QString &text, const QString &charset);
