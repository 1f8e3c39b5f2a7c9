#include "message/DateParsing.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <array>

namespace {

const char *const weekdayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const monthNames[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ZoneName
{
    const char *name;
    int minutesEast;
};

// North American zones and BST as mailers write them without a numeric
// offset, then the central European pair, which is the commonest named zone
// in mail from Europe.
constexpr ZoneName zoneNames[] = {
        {"est", -300}, {"edt", -240}, {"cst", -360}, {"cdt", -300}, {"mst", -420}, {"mdt", -360},
        {"pst", -480}, {"pdt", -420}, {"bst", 60},   {"cet", 60},   {"cest", 120},
};

enum DateForm {
    DayMonthYear, // "2 Jan 2007", "2nd January 07"
    IsoNumeric, // "2007-01-02"
    AmericanNumeric, // "01/02/2007", day first when the month would pass 12
    DashedMonthName, // "02-jan-07"
    MonthDayYear, // "Nov 01 2002", "April 03, 2002"
    Asctime, // "Nov  1 01:50:58 2002", the form of mbox separator lines
    DateFormCount
};

// Digits are matched as ASCII digits only: other scripts' digits would
// match \d but could not be read as numbers. A number never starts or ends
// inside a longer run of digits, a year is never followed by a colon (that
// is an hour), and a month name is letters only, short or in full: a form
// matches only where its pieces really are, so "Nov 01 2002" can never be
// read as day 1 of month 2002. Every quantifier is bounded, so on a
// megabyte of garbage the search stays linear.
const QRegularExpression &dateForm(int form)
{
    static const std::array<QRegularExpression, DateFormCount> forms = [] {
        const QString month = QStringLiteral(
                "(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?"
                "|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?(?![a-z])");
        const QString day = QStringLiteral("([0-9]{1,2})(?:st|nd|rd|th)?");
        const QString year = QStringLiteral("([0-9]{2,4})(?![0-9:])");
        const QString time = QStringLiteral("[0-9]{1,2}:[0-9]{1,2}(?::[0-9]{1,2})?");
        return std::array<QRegularExpression, DateFormCount>{
                QRegularExpression(QStringLiteral("(?<![0-9])") + day + QLatin1Char(' ') + month
                                   + QStringLiteral(",? ") + year),
                QRegularExpression(QStringLiteral(
                        "(?<![0-9])([0-9]{4})[-/.]([0-9]{1,2})[-/.]([0-9]{1,2})(?![0-9])")),
                QRegularExpression(QStringLiteral(
                        "(?<![0-9])([0-9]{1,2})[-/.]([0-9]{1,2})[-/.]([0-9]{1,4})(?![0-9])")),
                QRegularExpression(QStringLiteral("(?<![0-9])([0-9]{1,2})-") + month
                                   + QLatin1Char('-') + year),
                QRegularExpression(QStringLiteral("(?<![a-z])") + month + QStringLiteral(",? ")
                                   + day + QStringLiteral(",? ") + year),
                // A zone may stand between the time and the year.
                QRegularExpression(QStringLiteral("(?<![a-z])") + month
                                   + QStringLiteral(" ([0-9]{1,2}) ") + time
                                   + QStringLiteral("(?: [a-z]{1,5}| [+-][0-9]{4})? "
                                                    "([0-9]{4})(?![0-9])")),
        };
    }();
    return forms[form];
}

// Month from a name the forms accepted: the position of its first three
// letters in the packed table.
int monthFromName(QStringView name)
{
    static const QString table = QStringLiteral("janfebmaraprmayjunjulaugsepoctnovdec");
    const qsizetype position = table.indexOf(name.left(3));
    return int(position < 0 ? 0 : position / 3) + 1;
}

bool isLetter(QChar c)
{
    return c.isLetter();
}

// Zone names count only as whole words: as parts of other words they would
// turn "CEST" into US Eastern time and a "(west)" comment into a zone.
int zoneFromName(const QString &s)
{
    for (const ZoneName &zone : zoneNames) {
        const QLatin1String name(zone.name);
        qsizetype from = 0;
        while (true) {
            const qsizetype at = s.indexOf(name, from);
            if (at < 0)
                break;
            const qsizetype end = at + name.size();
            const bool startsWord = at == 0 || !isLetter(s.at(at - 1));
            const bool endsWord = end == s.size() || !isLetter(s.at(end));
            if (startsWord && endsWord)
                return zone.minutesEast;
            from = at + 1;
        }
    }
    return 0;
}

// 'a' or 'p' when "am"/"pm" (also "a.m."/"p.m.") stands as a word at
// position at of s, after at most one blank; 0 otherwise.
char meridiemAfter(QStringView s, qsizetype at)
{
    if (at < s.size() && s.at(at) == QLatin1Char(' '))
        ++at;
    if (at >= s.size() || (s.at(at) != QLatin1Char('a') && s.at(at) != QLatin1Char('p')))
        return 0;
    const char which = char(s.at(at).unicode());
    qsizetype next = at + 1;
    if (next < s.size() && s.at(next) == QLatin1Char('.'))
        ++next;
    if (next >= s.size() || s.at(next) != QLatin1Char('m'))
        return 0;
    ++next;
    if (next < s.size() && s.at(next) == QLatin1Char('.'))
        ++next;
    return next == s.size() || !isLetter(s.at(next)) ? which : 0;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days from 1970-01-01 to the first day of the month in the proleptic
// Gregorian calendar (month 1 to 12).
qint64 daysFromCivil(qint64 year, int month)
{
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Minutes east of UTC of a numeric zone. No zone on Earth is a day or more
// away from UTC, and an hour has no sixtieth minute: such a zone ("-3000",
// "+9999") is a mangled field, and moving the date by it would misdate the
// message by more than a day, so it counts as no zone at all.
int zoneOffset(bool west, int hours, int minutes)
{
    if (hours > 23 || minutes > 59)
        return 0;
    return (west ? -1 : 1) * (hours * 60 + minutes);
}

// The fields of a date text, before the year is completed and the rollover.
struct DateFields
{
    int day = 0;
    int month = 0;
    int year = 0;
    int yearDigits = 4; // how the year was written: 1 to 4 digits
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int zone = 0; // minutes east of UTC
};

// Reads exactly "[Www, ]D[D] Mon YYYY HH:MM:SS +HHMM", single blanks, in
// any case, optionally followed by a blank and anything at all (a zone
// comment): the form nearly every mailer writes. The general reading below
// gives the same fields for such a text, since nothing before the day
// holds a digit, nothing before the time a colon and nothing before the
// offset a sign; it runs several expressions over a simplified copy, which
// costs far more than this walk. False leaves every other text to it.
bool readCommonDate(QStringView text, DateFields &fields)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c; };
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto twoDigits = [&](int &value) {
        if (end - p < 2 || !digit(p[0]) || !digit(p[1]))
            return false;
        value = (p[0] - u'0') * 10 + (p[1] - u'0');
        p += 2;
        return true;
    };
    const auto expect = [&](char16_t c) {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    };
    // Three letters matching one of the names of a table of three-letter
    // names; its position, or -1.
    const auto name = [&](const char *const *names, int count) {
        if (end - p < 3)
            return -1;
        for (int n = 0; n < count; ++n) {
            if (lower(p[0]) == names[n][0] + 0x20 && lower(p[1]) == names[n][1]
                && lower(p[2]) == names[n][2]) {
                p += 3;
                return n;
            }
        }
        return -1;
    };
    if (p != end && !digit(*p)) {
        if (name(weekdayNames, 7) < 0 || !expect(u',') || !expect(u' '))
            return false;
    }
    if (p == end || !digit(*p))
        return false;
    fields.day = *p++ - u'0';
    if (p != end && digit(*p))
        fields.day = fields.day * 10 + (*p++ - u'0');
    if (!expect(u' '))
        return false;
    const int month = name(monthNames, 12);
    if (month < 0 || !expect(u' '))
        return false;
    fields.month = month + 1;
    int century = 0;
    int yearInCentury = 0;
    if (!twoDigits(century) || !twoDigits(yearInCentury) || !expect(u' '))
        return false;
    fields.year = century * 100 + yearInCentury;
    if (!twoDigits(fields.hours) || !expect(u':') || !twoDigits(fields.minutes) || !expect(u':')
        || !twoDigits(fields.seconds) || !expect(u' '))
        return false;
    if (p == end || (*p != u'+' && *p != u'-'))
        return false;
    const bool west = *p++ == u'-';
    int zoneHours = 0;
    int zoneMinutes = 0;
    if (!twoDigits(zoneHours) || !twoDigits(zoneMinutes) || (p != end && *p != u' '))
        return false;
    fields.zone = zoneOffset(west, zoneHours, zoneMinutes);
    return true;
}

// Any text the forms above accept, read by expressions.
bool readAnyDate(const QString &text, DateFields &fields)
{
    const QString s = text.simplified().toLower();
    int &day = fields.day;
    int &month = fields.month;
    int &year = fields.year;
    QRegularExpressionMatch match;
    int form = 0;
    while (form < DateFormCount && !(match = dateForm(form).match(s)).hasMatch())
        ++form;
    if (form == DateFormCount)
        return false;
    const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    int yearGroup = 3;
    switch (form) {
    case DayMonthYear:
    case DashedMonthName:
        day = number(1);
        month = monthFromName(match.capturedView(2));
        break;
    case IsoNumeric:
        yearGroup = 1;
        month = number(2);
        day = number(3);
        break;
    case AmericanNumeric:
        month = number(1);
        day = number(2);
        break;
    default: // MonthDayYear, Asctime
        month = monthFromName(match.capturedView(1));
        day = number(2);
        break;
    }
    year = number(yearGroup);
    fields.yearDigits = int(match.capturedLength(yearGroup));
    // A numeric "month" above 12 can only be the day of a day-first date.
    if (month > 12)
        std::swap(day, month);

    static const QRegularExpression timePattern(
            QStringLiteral("(?<![0-9])([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?"));
    const QRegularExpressionMatch time = timePattern.match(s);
    if (!time.hasMatch())
        return false;
    int &hours = fields.hours;
    hours = time.capturedView(1).toInt();
    fields.minutes = time.capturedView(2).toInt();
    fields.seconds = time.capturedView(3).toInt();
    // "am" or "pm" counts only as the word right after the time ("3:04pm",
    // "3:04 PM"): elsewhere the letters are part of a comment or a host
    // name. 12 AM is midnight and 12 PM noon.
    switch (meridiemAfter(s, time.capturedEnd(0))) {
    case 'a':
        if (hours == 12)
            hours = 0;
        break;
    case 'p':
        if (hours < 12)
            hours += 12;
        break;
    default:
        break;
    }

    // "+0530", "+530", "+5" and "+05:30" (ISO 8601, as some gateways write
    // it) are all five and a half or five hours east.
    static const QRegularExpression offsetPattern(
            QStringLiteral(" ([+-])([0-9]{1,4})(?::([0-9]{2})(?![0-9]))?"));
    const QRegularExpressionMatch offset = offsetPattern.match(s);
    if (offset.hasMatch()) {
        const QStringView digits = offset.capturedView(2);
        const int n = digits.toInt();
        int zoneHours = n;
        int zoneMinutes = 0;
        if (digits.size() > 2) {
            zoneHours = n / 100;
            zoneMinutes = n % 100;
        } else if (offset.capturedLength(3) > 0) {
            zoneMinutes = offset.capturedView(3).toInt();
        }
        fields.zone = zoneOffset(offset.capturedView(1) == u"-", zoneHours, zoneMinutes);
    } else {
        fields.zone = zoneFromName(s);
    }
    return true;
}

} // namespace

time_t parseDate(const QString &text)
{
    if (text.isEmpty())
        return 0;
    DateFields fields;
    if (!readCommonDate(text, fields) && !readAnyDate(text, fields))
        return 0;
    // RFC 5322 section 4.3: a year of one or two digits below 50 is in this
    // century, 50 and up in the last one, and a three-digit year (written
    // by software that took the years since 1900 for the year) counts from
    // 1900. A year of four digits means itself, however long ago it was.
    int year = fields.year;
    if (fields.yearDigits <= 2)
        year += year < 50 ? 2000 : 1900;
    else if (fields.yearDigits == 3)
        year += 1900;

    // Out-of-range fields roll over the way mktime normalises them: month 0
    // is December of the year before, day 0 the last day of the month before,
    // seconds 75 the next minute.
    const qint64 monthIndex = qint64(fields.month) - 1;
    const qint64 fullYear = year + floorDiv(monthIndex, 12);
    const int normalisedMonth = int(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    const qint64 days = daysFromCivil(fullYear, normalisedMonth) + fields.day - 1;
    const qint64 result = days * 86400 + qint64(fields.hours) * 3600 + qint64(fields.minutes) * 60
            + fields.seconds - qint64(fields.zone) * 60;
    return time_t(result);
}

QString formatRfc822Date(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const int offset = dateTime.offsetFromUtc() / 60;
    const int absolute = qAbs(offset);
    return QString::asprintf("%s, %d %s %02d %02d:%02d:%02d %c%02d%02d",
                             weekdayNames[date.dayOfWeek() - 1], date.day(),
                             monthNames[date.month() - 1], date.year(), time.hour(), time.minute(),
                             time.second(), offset >= 0 ? '+' : '-', absolute / 60, absolute % 60);
}

QString currentRfc822Date()
{
    return formatRfc822Date(QDateTime::currentDateTime());
}

QString formatMboxDate(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    return QString::asprintf("%s %s %02d %02d:%02d:%02d %d", weekdayNames[date.dayOfWeek() - 1],
                             monthNames[date.month() - 1], date.day(), time.hour(), time.minute(),
                             time.second(), date.year());
}

QString formatDisplayDateTime(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime, QStringLiteral("d MMM yyyy hh:mm"));
}

QString formatLongDateTime(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime, QStringLiteral("d MMMM yyyy hh:mm"));
}

QString formatDisplayDate(time_t value)
{
    if (value == 0)
        return QString();
    return formatDisplayDateTime(QDateTime::fromSecsSinceEpoch(qint64(value)));
}

QString formatLongDate(time_t value)
{
    if (value == 0)
        return QString();
    return formatLongDateTime(QDateTime::fromSecsSinceEpoch(qint64(value)));
}
