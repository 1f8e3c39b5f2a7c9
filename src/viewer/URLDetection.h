#pragma once

#include <QString>

class QRegularExpression;

// Finding URLs and mail addresses in plain message text and preparing them
// for use. Matches never cross a line, so callers hand over the line under
// a position rather than a whole document.
namespace URL {

// The one URL pattern of the process, compiled on first use. Its
// alternatives do not backtrack, so a long line of letters, dots and
// hyphens is scanned in linear time.
const QRegularExpression &pattern();

// The match of the pattern covering position pos of text; empty when none.
QString urlAt(const QString &text, int pos);
// What to put in front of a found URL so that it can be launched: "http://"
// for "www.", "ftp://" for "ftp.", "tovrel:" for a bare mail address, else
// nothing.
QString schemePrefix(const QString &url);
// The length of the mail address at the very start of text; 0 when none.
int emailAddressLength(const QString &text);
// Whether the character at pos belongs to a URL being scanned.
bool isUrlCharacter(const QString &text, int pos, bool bracketed);
// The length of the URL or mail address that starts at pos; 0 when none.
int urlLengthAt(const QString &text, int pos);
// Replaces each "%" and two hexadecimal digits by the character of that
// code, again from the start after each replacement ("%2541" gives "A").
QString percentDecode(const QString &text);
// The web address at which a public news-search service shows the article
// with that Message-ID.
QString messageIdLookUpAddress(const QString &messageId);

} // namespace URL
