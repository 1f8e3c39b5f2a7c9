#pragma once

#include <QString>

#include <ctime>

class QDateTime;

// Dates of messages. Time values are seconds since 1970-01-01 00:00 UTC;
// 0 stands for "no date". Weekday and month names in the RFC 822 and mbox
// forms are the fixed English ones, never translated.

// The instant a date text names, in UTC; 0 when the text holds no date
// together with a time of day. Tolerant of what mailers write: RFC 822
// dates, ordinal days ("2nd"), ISO, American and dashed numeric dates,
// month names, numeric zones ("+0530", "+05:30") and a few zone names.
// Four-digit years stand as written, also before 1970 (a negative result);
// shorter ones follow RFC 5322: 00 to 49 are 2000 to 2049, 50 to 99 are
// 1950 to 1999, three digits count from 1900. A text without a zone, or
// with a numeric zone no place has (hours over 23, minutes over 59), counts
// as UTC. The result does not depend on the local time zone. Any input is
// safe, however long or malformed.
time_t parseDate(const QString &text);

// "Sun, 13 Dec 2026 12:05:09 +0100": the date-time's own wall-clock fields
// and its own offset from UTC, so the text names the same instant.
QString formatRfc822Date(const QDateTime &dateTime);
// formatRfc822Date of the present local date and time.
QString currentRfc822Date();

// "Sun Dec 13 12:05:09 2026": the separator line form of mbox files.
QString formatMboxDate(const QDateTime &dateTime);

// "13 Dec 2026 12:05" and "13 December 2026 12:05", month names in the
// user's language.
QString formatDisplayDateTime(const QDateTime &dateTime);
QString formatLongDateTime(const QDateTime &dateTime);

// The display forms of a time value in local time; times before 1970 are
// shown as the dates they are. Both give the empty text for 0, "no date".
QString formatDisplayDate(time_t value);
QString formatLongDate(time_t value);
