#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Shared text routines. All are free functions without side effects, except
// that the HTML entity table is built on first use and shuffleList draws from
// the C random generator (seeded once at start-up).

// --- Field escaping -------------------------------------------------------
//
// Lets any text value stand in one field of a tab-separated or keyword line:
// backslash -> "\\", TAB -> "\t", LF -> "\n", CR -> "\r" (backslash and a
// letter, never the control character itself), a blank -> "\s" when
// encodeBlanks is set, and every character in specials gets a backslash in
// front. The fixed rows win: a backslash, TAB, LF or CR in specials changes
// nothing. Every store writes with no specials and without encoding blanks.
QString escapeField(const QString &text, const QString &specials = QString(),
                    bool encodeBlanks = false);

// Inverse of escapeField. A backslash before a character with no meaning of
// its own yields that character alone; "\s" is a blank only with
// decodeBlanks (else the letter s); a backslash at the very end is dropped.
QString unescapeField(const QString &text, bool decodeBlanks = false);

// For values written between double quotes: '"' -> '\"' and '\' -> '\\';
// with addQuotes the result is enclosed in one pair of double quotes.
QString quoteString(const QString &text, bool addQuotes);

// Inverse of quoteString. With stripQuotes, a text that starts and ends with
// a double quote loses them (one lone '"' gives the empty text); then each
// backslash makes the next character literal and a trailing one is dropped.
QString unquoteString(const QString &text, bool stripQuotes);

// One line holding a string list: each item escaped, joined with TABs, and
// the whole escaped again, so the line has no TAB, LF or CR in it. An empty
// list and a list of one empty item both give the empty text.
QString joinEscapedList(const QStringList &items);

// Inverse of joinEscapedList; the empty text gives one empty item.
QStringList splitEscapedList(const QString &text);

// The pieces of text between occurrences of separator outside double
// quotes; the quotes stay in the pieces. Empty pieces only with keepEmpty;
// a separator at the very end never gives an empty last piece, and the
// empty text gives one empty piece with keepEmpty and none otherwise. An
// empty separator never matches (the whole text is one piece).
QStringList splitOutsideQuotes(const QString &separator, const QString &text, bool keepEmpty);

// The text without one pair of enclosing double quotes when it has at least
// two characters and starts and ends with '"'; else the text unchanged.
QString stripQuotes(const QString &text);

// --- Small conversions ----------------------------------------------------

// Replaces the characters file systems reject or shells mangle: blank "_",
// '"' "'", "*" "+", "/" and '\' "-", ":" and "|" ";", "<" "(", ">" ")",
// "?" "#".
QString safeFileName(const QString &text);

// A file name that starts with "-" reads as an option to the next command
// that touches the file: that first "-" becomes "_", as safeFileName
// replaces the other characters shells mangle. For names already cleared
// of separators and leading dots.
QString withoutLeadingDash(const QString &name);

// Only the characters below U+007F, in order.
QString asciiOnly(const QString &text);

// QString::toLower's answer; text of ASCII characters only (nearly every
// name and address) is lowered directly instead of through the Unicode
// tables, which cost more than building a collation key from the result.
QString lowerCase(const QString &text);

// The path with every backslash replaced by "/".
QString forwardSlashes(const QString &path);

// The text after / before the last occurrence of separator; the whole text
// when it does not occur.
QString textAfterLast(const QString &text, const QString &separator);
QString textBeforeLast(const QString &text, const QString &separator);

// textBeforeLast(path, "/").
QString directoryPart(const QString &path);

// For an empty separator: false, before and after untouched. Otherwise sets
// before and after as textBeforeLast and textAfterLast do and returns true
// exactly when the separator occurs.
bool splitAtLast(const QString &text, const QString &separator, QString &before, QString &after);

// The text from the last "." on, dot included, when that is 2 to 5
// characters long (".txt", ".jpeg"); else empty (".backup", a lone dot).
QString fileExtension(const QString &name);

// The text between the first startMarker at or after from (a position
// counted from the start) and the next endMarker after it; empty when
// either is missing.
QString textBetween(const QString &text, const QString &startMarker, const QString &endMarker,
                    qsizetype from = 0);

// The text with a backslash before each of "$()*+.?[\]^{|}", so that as a
// regular expression it matches itself.
QString escapeRegExp(const QString &text);

// The text with tags dropped ("<" to the next ">", or to the end when there
// is none) and character references decoded ("&" to the next ";", or to the
// end when there is none, through decodeEntity).
QString stripHtmlTags(const QString &html);

// The character of one reference, with or without the leading "&" and the
// trailing ";": "&#65;", "&#x41;" / "&#X41;", or an HTML 4.01 entity name
// (case-sensitive). Numbers above U+FFFF give a surrogate pair. An unknown
// name, a malformed number, 0, a surrogate code point or a value above
// U+10FFFF give the empty text.
QString decodeEntity(const QString &reference);

// 32 lower-case hex digits of the MD5 digest of the text's Latin-1 bytes
// (each UTF-16 unit without a Latin-1 form counts as "?").
QString md5Hex(const QString &text);

// "1024 B", "1 KB", "1.50 MB", "2.00 GB": bytes up to 1024 as they are, then
// kilobytes without decimals up to 1 MiB, megabytes with two decimals up to
// 1 GiB, gigabytes above; rounded to the nearest, a "." as decimal point.
// The formats are translatable (context "extlib").
QString formatSize(quint64 bytes);

// The local date as year * 10000 + month * 100 + day (20090731).
int todayNumber();

// Local time minus UTC in minutes, now or at the given instant (seconds
// since the epoch).
int utcOffsetMinutes();
int utcOffsetMinutes(qint64 secondsSinceEpoch);

// Puts the list into random order in place, using rand(). Repeated values
// collapse into one: each draw takes every occurrence of the drawn value.
void shuffleList(QList<int> &list);
