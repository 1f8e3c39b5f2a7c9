/*
 * Turns recurrence rule and duration texts into plain values and answers date questions by
 * arithmetic from a base date. The rule parser picks a branch by the first letter and stores a
 * kind with its numbers; the query methods then switch on that kind. Testing one date is a direct
 * calculation, while the searches jump to the period around the date and step from there. The base
 * date is not stored, so related calls must pass the same one. The queries divide by the interval
 * without a check, because parsing gives no recurring kind an interval of 0.
 */
#include "events/RecurrenceRule.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// A run of decimal digits that fits 32 bits; nothing else.
std::optional<quint32> ruleCount(QStringView digits)
{
    // Ten digits hold the largest 32-bit value, 4294967295, and keep the 64-bit sum below from
    // overflowing. Leading zeros count towards the ten, so a 5 padded to eleven digits is refused.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    if (value > 0xffffffffu)
        return std::nullopt;
    return quint32(value);
}

bool isWeekendDate(const QDate &date)
{
    return date.dayOfWeek() >= 6;
}

bool isDayOfKind(const QDate &date, int day)
{
    if (day <= 6)
        return date.dayOfWeek() == day + 1;
    return day == 8 ? isWeekendDate(date) : !isWeekendDate(date);
}

// Where a run of ASCII digits starting at from ends.
qsizetype ruleDigitsEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && text.at(from) >= u'0' && text.at(from) <= u'9')
        ++from;
    return from;
}

} // namespace

RecurrenceRule RecurrenceRule::parse(const QString &text)
{
    RecurrenceRule rule;
    if (text.isEmpty())
        return rule;
    // From here a text counts as a rule that never occurs until a branch has accepted all its
    // numbers. Only the empty text keeps None.
    rule.m_kind = Kind::Never;
    const QChar letter = text.front();
    const QStringView view(text);
    if (letter == u'D' || letter == u'M') {
        const std::optional<quint32> n = ruleCount(view.mid(1));
        if (n && *n > 0) {
            rule.m_kind = letter == u'D' ? Kind::Daily : Kind::Monthly;
            rule.m_interval = *n;
        }
    } else if (letter == u'W') {
        // A rule exactly as the editor writes it is taken apart directly;
        // any other text goes through the pattern, which also finds a rule
        // further in. A calendar file holds thousands of rules.
        QStringView count, days;
        const qsizetype countEnd = ruleDigitsEnd(view, 1);
        if (countEnd > 1 && view.size() == countEnd + 8 && view.at(countEnd) == u'D'
            && std::all_of(view.begin() + countEnd + 1, view.end(),
                           [](QChar c) { return c == u'0' || c == u'1'; })) {
            count = view.sliced(1, countEnd - 1);
            days = view.sliced(countEnd + 1);
        } else {
            static const QRegularExpression pattern(QStringLiteral("W(\\d+)D([01]{7})"));
            const QRegularExpressionMatch match = pattern.match(text);
            if (!match.hasMatch())
                return rule;
            count = match.capturedView(1);
            days = match.capturedView(2);
        }
        const std::optional<quint32> n = ruleCount(count);
        quint8 mask = 0;
        // Bit 0 is Monday: 1010000 sets bits 0 and 2, a mask of 5 for Monday and Wednesday.
        for (int i = 0; i < 7; ++i) {
            if (days.at(i) == u'1')
                mask |= quint8(1u << i);
        }
        // A mask of 0 has to be refused, since the searches count on finding a marked day in any
        // full week.
        if (n && *n > 0 && mask) {
            rule.m_kind = Kind::Weekly;
            rule.m_interval = *n;
            rule.m_weekdays = mask;
        }
    } else if (letter == u'O') {
        QStringView parts[3];
        const qsizetype nthEnd = ruleDigitsEnd(view, 1);
        const qsizetype dayEnd = ruleDigitsEnd(view, nthEnd + 1);
        const qsizetype countEnd = ruleDigitsEnd(view, dayEnd + 1);
        // The size test comes before the at() calls. For "O2", nthEnd is 2 and dayEnd is 3, past
        // the size of 2, so the condition fails before a character beyond the end is read.
        if (nthEnd > 1 && dayEnd < view.size() && view.at(nthEnd) == u'/'
            && dayEnd > nthEnd + 1 && view.at(dayEnd) == u'/' && countEnd > dayEnd + 1
            && countEnd == view.size()) {
            parts[0] = view.sliced(1, nthEnd - 1);
            parts[1] = view.sliced(nthEnd + 1, dayEnd - nthEnd - 1);
            parts[2] = view.sliced(dayEnd + 1);
        } else {
            static const QRegularExpression pattern(QStringLiteral("O(\\d+)/(\\d+)/(\\d+)"));
            const QRegularExpressionMatch match = pattern.match(text);
            if (!match.hasMatch())
                return rule;
            for (int i = 0; i < 3; ++i)
                parts[i] = match.capturedView(i + 1);
        }
        const std::optional<quint32> nth = ruleCount(parts[0]);
        const std::optional<quint32> day = ruleCount(parts[1]);
        const std::optional<quint32> n = ruleCount(parts[2]);
        if (nth && day && n && *nth <= 4 && *day <= 8 && *n > 0) {
            rule.m_kind = Kind::Ordinal;
            rule.m_nth = int(*nth);
            rule.m_day = int(*day);
            rule.m_interval = *n;
        }
    }
    return rule;
}

qint64 RecurrenceRule::monthsBetween(const QDate &base, const QDate &date)
{
    return 12 * qint64(date.year() - base.year()) + (date.month() - base.month());
}

// The base date's day of month, months calendar months after base's month;
// invalid when that month is too short.
QDate RecurrenceRule::monthlyDate(const QDate &base, qint64 months) const
{
    // Months are counted from 0 in January so that the division carries into the year: November
    // plus 3 gives 10 + 3 = 13, February of the next year.
    const qint64 total = base.month() - 1 + months;
    const qint64 year = base.year() + total / 12;
    if (year > 999999)
        return {};
    return QDate(int(year), int(total % 12) + 1, base.day());
}

bool RecurrenceRule::weekdayMarked(const QDate &date) const
{
    return m_weekdays & (1u << (date.dayOfWeek() - 1));
}

QDate RecurrenceRule::ordinalDate(int year, int month, int nth, int day)
{
    if (nth < 0 || nth > 4 || day < 0 || day > 8)
        return {};
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    const int length = first.daysInMonth();
    if (day <= 6) {
        // Adding 7 keeps the remainder from going negative. June 2024 starts on a Saturday, so for
        // Monday (0 - 5 + 7) % 7 = 2 and the first Monday is the 3rd; the last is 3 + 7 * ((30 -
        // 3) / 7) = 24. An nth of 0 to 3 lands on the 28th at the latest, so it exists in every
        // month.
        const int firstDay = 1 + (day - (first.dayOfWeek() - 1) + 7) % 7;
        const int dom = nth < 4 ? firstDay + 7 * nth : firstDay + 7 * ((length - firstDay) / 7);
        return QDate(year, month, dom);
    }
    // Weekdays and weekend days: at most 31 to look at, and every month has
    // at least four of each kind (eight weekend days), so nth 0..3 exist.
    QDate found;
    int seen = 0;
    for (int dom = 1; dom <= length; ++dom) {
        const QDate date(year, month, dom);
        if (!isDayOfKind(date, day))
            continue;
        found = date;
        if (nth < 4 && seen++ == nth)
            return date;
    }
    return nth == 4 ? found : QDate();
}

bool RecurrenceRule::matches(const QDate &base, const QDate &date) const
{
    if (!base.isValid() || !date.isValid() || date < base)
        return false;
    const qint64 days = base.daysTo(date);
    switch (m_kind) {
    case Kind::None:
    case Kind::Never:
        return false;
    case Kind::Daily:
        return days % m_interval == 0;
    case Kind::Weekly:
        // Weeks run from the base date, not from Monday. With base Wednesday 5 June 2024 and a
        // Monday rule every 2 weeks, 10 June matches (5 / 7 = 0), 17 June does not (12 / 7 = 1)
        // and 24 June does (19 / 7 = 2).
        return (days / 7) % m_interval == 0 && weekdayMarked(date);
    case Kind::Monthly:
        return date.day() == base.day() && monthsBetween(base, date) % m_interval == 0;
    case Kind::Ordinal:
        return monthsBetween(base, date) % m_interval == 0
                && ordinalDate(date.year(), date.month(), m_nth, m_day) == date;
    }
    return false;
}

std::optional<QDate> RecurrenceRule::latestOnOrBefore(const QDate &base, const QDate &date) const
{
    if (!recurs() || !base.isValid() || !date.isValid() || date < base)
        return std::nullopt;
    const qint64 days = base.daysTo(date);
    switch (m_kind) {
    case Kind::Daily:
        // Steps back by the remainder: 10 days after base with an interval of 3 gives day 9. The
        // result cannot fall before base, as days is not negative here.
        return date.addDays(-(days % m_interval));
    case Kind::Weekly: {
        // Occurrences lie only in the first seven days of each block of
        // 7n days, and every block has at least one: the answer is in this
        // block's first week or in the previous block's.
        const qint64 period = 7 * qint64(m_interval);
        // With a 2-week rule and a date 16 days after base, block 1 starts on day 14: days 16 to
        // 14 are tried first, then days 6 to 0 of block 0. A negative block would lie before base,
        // so the search ends there.
        qint64 block = days / period;
        for (int tries = 0; tries < 2 && block >= 0; ++tries, --block) {
            const QDate blockStart = base.addDays(block * period);
            QDate day = tries == 0 ? qMin(date, blockStart.addDays(6)) : blockStart.addDays(6);
            for (; day >= blockStart; day = day.addDays(-1)) {
                if (weekdayMarked(day))
                    return day;
            }
        }
        return std::nullopt;
    }
    case Kind::Monthly:
    case Kind::Ordinal: {
        const qint64 months = monthsBetween(base, date);
        // A monthly rule on the 29th to 31st skips short months, so a few
        // periods may hold none (29 February: up to eight years apart);
        // an ordinal rule has one in every period.
        qint64 k = months - months % m_interval;
        // k starts on the multiple of the interval at or below the date's month. From 31 January
        // 2024, a rule for every month asked about 15 April tries k = 3 (there is no 31 April),
        // then k = 2, and returns 31 March.
        for (int tries = 0; tries < 64 && k >= 0; ++tries, k -= m_interval) {
            QDate candidate;
            if (m_kind == Kind::Monthly) {
                candidate = monthlyDate(base, k);
            } else {
                const qint64 total = base.month() - 1 + k;
                candidate = ordinalDate(int(base.year() + total / 12), int(total % 12) + 1, m_nth,
                                        m_day);
            }
            // A candidate later in the date's own month sends the search one period back. One
            // before base ends it, since earlier periods lie before base as well; this happens
            // when an ordinal day falls earlier in the base month than base itself.
            if (candidate.isValid() && candidate <= date)
                return candidate >= base ? std::optional<QDate>(candidate) : std::nullopt;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QDate> RecurrenceRule::earliestAfter(const QDate &base, const QDate &date) const
{
    if (!recurs() || !base.isValid() || !date.isValid())
        return std::nullopt;
    // Starting no earlier than base makes a date before base yield the first occurrence of all.
    const QDate from = qMax(date.addDays(1), base);
    const qint64 days = base.daysTo(from);
    switch (m_kind) {
    case Kind::Daily:
        // The outer remainder turns a full interval into 0, so a from that is itself an occurrence
        // is kept: 9 days with an interval of 3 adds 0, 10 days adds 2.
        return from.addDays((m_interval - days % m_interval) % m_interval);
    case Kind::Weekly: {
        const qint64 period = 7 * qint64(m_interval);
        const qint64 block = days / period;
        for (qint64 b = block; b <= block + 1; ++b) {
            const QDate blockStart = base.addDays(b * period);
            for (QDate day = qMax(from, blockStart); day <= blockStart.addDays(6);
                 day = day.addDays(1)) {
                if (weekdayMarked(day))
                    return day;
            }
        }
        return std::nullopt;
    }
    case Kind::Monthly:
    case Kind::Ordinal: {
        const qint64 months = monthsBetween(base, from);
        qint64 k = months + (m_interval - months % m_interval) % m_interval;
        for (int tries = 0; tries < 64; ++tries, k += m_interval) {
            QDate candidate;
            if (m_kind == Kind::Monthly) {
                candidate = monthlyDate(base, k);
            } else {
                const qint64 total = base.month() - 1 + k;
                // Needed here and not in latestOnOrBefore, because k grows with each try and the
                // year could leave the range of int; going backwards it cannot pass the year of
                // date.
                if (base.year() + total / 12 > 999999)
                    return std::nullopt;
                candidate = ordinalDate(int(base.year() + total / 12), int(total % 12) + 1, m_nth,
                                        m_day);
            }
            if (candidate.isValid() && candidate >= from)
                return candidate;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

RecurrenceDuration RecurrenceDuration::parse(const QString &text)
{
    RecurrenceDuration duration;
    if (text.startsWith(u'A')) {
        const std::optional<quint32> count = ruleCount(QStringView(text).mid(1));
        if (count && *count > 0) {
            duration.kind = Kind::Count;
            duration.count = *count;
        }
    } else if (text.startsWith(u'B') && text.size() == 9) {
        // The eight digits "yyyyMMdd" taken from the number they make:
        // QDate::fromString would build a parser for each of the thousands
        // of entries a calendar file may hold.
        const std::optional<quint32> digits = ruleCount(QStringView(text).mid(1));
        // 20240229 splits into 2024, 2 and 29. A number that is no real date, such as 20240230,
        // gives an invalid QDate and so no end.
        const QDate until = digits ? QDate(int(*digits / 10000), int(*digits / 100 % 100),
                                           int(*digits % 100))
                                   : QDate();
        if (until.isValid()) {
            duration.kind = Kind::Until;
            duration.until = until;
        }
    }
    return duration;
}
