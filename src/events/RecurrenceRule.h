#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The recurrence rule of a calendar entry, parsed once from its text:
//
//   "D<n>"                 every n days
//   "W<n>D<seven 0/1>"     every n weeks (seven-day blocks counted from the
//                          base date) on the weekdays marked 1, Monday first
//   "M<n>"                 every n months on the base date's day of month
//   "O<nth>/<day>/<n>"     every n months on the nth (0 first .. 3 fourth,
//                          4 last) day of a kind: 0..6 Monday..Sunday,
//                          7 any of Monday to Friday, 8 Saturday or Sunday
//
// A rule that cannot occur (a count of 0 or one that does not fit 32 bits,
// no weekday marked, an unknown letter, an nth or day out of range) parses
// as Never, so every question about it is answered without any search.
// Every answer costs a bounded amount of work: at most one rule period is
// looked at, whatever the distance from the base date.
class RecurrenceRule
{
public:
    enum class Kind { None, Never, Daily, Weekly, Monthly, Ordinal };

    RecurrenceRule() = default;
    static RecurrenceRule parse(const QString &text);

    Kind kind() const { return m_kind; }
    // True for an entry that happens more than once.
    bool recurs() const { return m_kind != Kind::None && m_kind != Kind::Never; }
    // Days, weeks or months between occurrences.
    quint32 interval() const { return m_interval; }

    // Whether the rule puts an occurrence on date, counting from base.
    // Dates before base never match.
    bool matches(const QDate &base, const QDate &date) const;
    // The latest date on or before date that matches, not before base.
    std::optional<QDate> latestOnOrBefore(const QDate &base, const QDate &date) const;
    // The earliest date after date that matches.
    std::optional<QDate> earliestAfter(const QDate &base, const QDate &date) const;

    // The date an ordinal rule ("O") picks in a month: the nth (0..3, or 4
    // for the last) day of the kind day (0..6 Monday..Sunday, 7 Monday to
    // Friday, 8 Saturday or Sunday); invalid for an nth or day out of range.
    static QDate ordinalDate(int year, int month, int nth, int day);

private:
    // Months from base's month to date's month.
    static qint64 monthsBetween(const QDate &base, const QDate &date);
    QDate monthlyDate(const QDate &base, qint64 months) const;
    bool weekdayMarked(const QDate &date) const;

    Kind m_kind = Kind::None;
    quint32 m_interval = 0; // days, weeks or months between occurrences
    quint8 m_weekdays = 0; // bit 0 Monday .. bit 6 Sunday
    int m_nth = 0;
    int m_day = 0;
};

// The recurrence duration: "N" (no end), "A<count>" (that many occurrences,
// the first one included) or "B<yyyyMMdd>" (none starting after that date).
// A text that does not parse sets no end, so an odd file never hides
// occurrences.
struct RecurrenceDuration
{
    enum class Kind { Unbounded, Count, Until };

    static RecurrenceDuration parse(const QString &text);

    Kind kind = Kind::Unbounded;
    quint32 count = 0;
    QDate until;
};
