#include "message/DateParsing.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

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

// Digits are matched as ASCII digits only: other scripts' digits would
// match \d but could not be read as numbers.
// The word quantifiers are possessive: what follows them can never be a word
// character, so giving back characters could not help a match, and on a
// megabyte of garbage the search stays linear.
const QRegularExpression &dateForm(int form)
{
    static const QRegularExpression forms[] = {
            QRegularExpression(QStringLiteral("([0-9]{1,2})(?:st|nd|rd|th)? (\\w++) ([0-9]{2,4})")),
            QRegularExpression(QStringLiteral("([0-9]{4})[-/.]([0-9]{1,2})[-/.]([0-9]{1,2})")),
            QRegularExpression(QStringLiteral("([0-9]{1,2})[-/.]([0-9]{1,2})[-/.]([0-9]{1,4})")),
            QRegularExpression(QStringLiteral("([0-9]{1,2})-(\\w{3})-([0-9]{2,4})")),
    };
    return forms[form];
}

// Month from a name: the position of its first three characters in the
// packed table; a name not found counts as January.
int monthFromName(const QString &name)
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

int referenceYear()
{
    static const int year = QDate::currentDate().year();
    return year;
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

} // namespace

time_t parseDate(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QString s = text.simplified().toLower();

    int day = 0;
    int month = 0;
    int year = 0;
    bool found = false;
    for (int form = 0; form < 4 && !found; ++form) {
        const QRegularExpressionMatch match = dateForm(form).match(s);
        if (!match.hasMatch())
            continue;
        found = true;
        switch (form) {
        case 0:
            day = match.captured(1).toInt();
            month = match.captured(2).toInt();
            if (month == 0)
                month = monthFromName(match.captured(2));
            year = match.captured(3).toInt();
            break;
        case 1:
            year = match.captured(1).toInt();
            month = match.captured(2).toInt();
            day = match.captured(3).toInt();
            break;
        case 2:
            month = match.captured(1).toInt();
            day = match.captured(2).toInt();
            year = match.captured(3).toInt();
            break;
        default:
            day = match.captured(1).toInt();
            month = monthFromName(match.captured(2));
            year = match.captured(3).toInt();
            break;
        }
    }
    if (!found)
        return 0;
    // A "month" above 12 can only be the day of a day-first numeric date.
    if (month > 12)
        std::swap(day, month);

    static const QRegularExpression timePattern(
            QStringLiteral("([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?"));
    const QRegularExpressionMatch time = timePattern.match(s);
    if (!time.hasMatch())
        return 0;
    int hours = time.captured(1).toInt();
    const int minutes = time.captured(2).toInt();
    const int seconds = time.captured(3).toInt();
    if (hours < 12 && s.contains(QLatin1String("pm")))
        hours += 12;

    int zone = 0;
    static const QRegularExpression offsetPattern(QStringLiteral(" ([+-])([0-9]{1,4})"));
    const QRegularExpressionMatch offset = offsetPattern.match(s);
    if (offset.hasMatch()) {
        const QString digits = offset.captured(2);
        const int n = digits.toInt();
        zone = digits.size() <= 2 ? n * 60 : (n / 100) * 60 + n % 100;
        if (offset.captured(1) == QLatin1String("-"))
            zone = -zone;
    } else {
        zone = zoneFromName(s);
    }

    // Only a year written short is ambiguous: it gets the fifty-year window.
    // A full four-digit year means itself, so mail from 1970 stays in 1970.
    const bool shortYear = year < 1000;
    if (year < 1900)
        year += 1900;
    const int thisYear = referenceYear();
    while (shortYear && thisYear - year > 50)
        year += 100;

    // Out-of-range fields roll over the way mktime normalises them: month 0
    // is December of the year before, day 0 the last day of the month before,
    // seconds 75 the next minute.
    const qint64 monthIndex = qint64(month) - 1;
    const qint64 fullYear = year + floorDiv(monthIndex, 12);
    const int normalisedMonth = int(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    const qint64 days = daysFromCivil(fullYear, normalisedMonth) + day - 1;
    const qint64 result = days * 86400 + qint64(hours) * 3600 + qint64(minutes) * 60 + seconds
            - qint64(zone) * 60;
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
    return formatDisplayDateTime(QDateTime::fromSecsSinceEpoch(quint32(value)));
}

QString formatLongDate(time_t value)
{
    return formatLongDateTime(QDateTime::fromSecsSinceEpoch(quint32(value)));
}
