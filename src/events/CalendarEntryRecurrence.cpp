// The recurrence questions of CalendarEntry: which dates an entry occurs
// on, which occurrence covers a day, and the next occurrence of a task.

#include "events/CalendarEntry.h"

#include "events/CalendarTime.h"

namespace {

// Days a task's next occurrence may lie ahead: about ten years.
constexpr qint64 NextOccurrenceHorizon = 3653;
// Beyond this year a count of occurrences is as good as no end.
constexpr int LastCountedYear = 9999;

} // namespace

const CalendarEntry::Dates &CalendarEntry::dates() const
{
    if (m_datesKnown)
        return m_dates;
    m_dates.first = m_start.date();
    m_dates.base = isTask() && m_end.isValid() ? m_end.date() : m_dates.first;
    qint64 span = 0;
    if (m_end.isValid() && m_end > m_start)
        span = m_dates.first.daysTo(m_end.date());
    // A timed entry that ends at midnight does not reach into the day that
    // midnight begins.
    if (span > 0 && !isAllDay() && m_end.time() == QTime(0, 0))
        --span;
    m_dates.span = span;
    m_datesKnown = true;
    return m_dates;
}

QDate CalendarEntry::recurrenceBase() const
{
    return dates().base;
}

std::optional<QDate> CalendarEntry::lastOccurrenceDate() const
{
    if (m_lastDateKnown)
        return m_lastDate;
    m_lastDateKnown = true;
    m_lastDate.reset();
    const QDate base = recurrenceBase();
    switch (m_duration.kind) {
    case RecurrenceDuration::Kind::Unbounded:
        break;
    case RecurrenceDuration::Kind::Until:
        m_lastDate = m_duration.until;
        break;
    case RecurrenceDuration::Kind::Count: {
        if (!base.isValid())
            break;
        // The first occurrence is the base date itself; each further one
        // is found with the same bounded step the views use.
        QDate last = base;
        if (m_rule.kind() == RecurrenceRule::Kind::Daily) {
            last = base.addDays(qint64(m_duration.count - 1) * qint64(m_rule.interval()));
        } else {
            for (quint32 i = 1; i < m_duration.count; ++i) {
                const std::optional<QDate> next = m_rule.earliestAfter(base, last);
                if (!next)
                    break;
                last = *next;
                if (last.year() > LastCountedYear)
                    return m_lastDate; // no end within reach
            }
        }
        m_lastDate = last;
        break;
    }
    }
    return m_lastDate;
}

bool CalendarEntry::occursOn(const QDate &date) const
{
    if (!m_rule.matches(recurrenceBase(), date))
        return false;
    const std::optional<QDate> last = lastOccurrenceDate();
    return !last || date <= *last;
}

qint64 CalendarEntry::coveredSpan() const
{
    return dates().span;
}

bool CalendarEntry::covers(const QDate &occurrenceStart, const QDate &date) const
{
    return date >= occurrenceStart && occurrenceStart.daysTo(date) <= coveredSpan();
}

bool CalendarEntry::occurrenceCovering(const QDate &date, QDate *occurrenceStart) const
{
    const QDate first = dates().first;
    if (!first.isValid() || !date.isValid() || date < first)
        return false;
    if (covers(first, date)) {
        if (occurrenceStart)
            *occurrenceStart = first;
        return true;
    }
    if (!m_rule.recurs())
        return false;
    // Every occurrence spans the same days, so the nearest start on or
    // before date is the only one that can reach it.
    const QDate base = recurrenceBase();
    QDate latest = date;
    const std::optional<QDate> last = lastOccurrenceDate();
    if (last)
        latest = qMin(latest, *last);
    const std::optional<QDate> nearest = m_rule.latestOnOrBefore(base, latest);
    if (!nearest || *nearest <= first || !covers(*nearest, date))
        return false;
    if (occurrenceStart)
        *occurrenceStart = *nearest;
    return true;
}

CalendarEntry *CalendarEntry::createNextOccurrence(bool force)
{
    if (m_recurrence.isEmpty())
        return nullptr;
    if (!force && hasFlag(NextOccurrenceFlag))
        return nullptr;
    const QDate base = recurrenceBase();
    if (!base.isValid())
        return nullptr;
    const QDate due = m_end.isValid() ? m_end.date() : base;
    const QDate from = qMax(calendarToday(), due);
    const std::optional<QDate> next = m_rule.earliestAfter(base, from);
    if (!next || from.daysTo(*next) > NextOccurrenceHorizon)
        return nullptr;
    const std::optional<QDate> last = lastOccurrenceDate();
    if (last && *next > *last)
        return nullptr;

    auto *copy = new CalendarEntry(*this);
    QDateTime now = wallOfMoment(calendarNow());
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    copy->setStart(now);
    const QDateTime dueAt = wallClock(*next, m_end.isValid() ? m_end.time() : QTime(0, 0));
    copy->setEnd(dueAt);
    copy->setAlarm(dueAt, copy->reminder());
    copy->setCompleted(0);
    if (m_duration.kind == RecurrenceDuration::Kind::Count) {
        // The copy counts from its own due date: it is one of the
        // occurrences this task still had.
        quint32 index = 1;
        for (QDate d = base; d < *next; ++index) {
            const std::optional<QDate> step = m_rule.earliestAfter(base, d);
            if (!step)
                break;
            d = *step;
        }
        copy->setRecurrenceDuration(QLatin1Char('A')
                                    + QString::number(m_duration.count - (index - 1)));
    }
    setFlag(NextOccurrenceFlag, true);
    calendarChanged();
    return copy;
}
