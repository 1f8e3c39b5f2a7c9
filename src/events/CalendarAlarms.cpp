#include "events/CalendarAlarms.h"

#include "app/QuitState.h"
#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "events/RecurrenceRule.h"

namespace {

struct AlarmState
{
    QDateTime next; // wall-clock reading
    QDateTime nextMoment; // the same as a real moment, for the timer's one comparison
};

AlarmState &alarmState()
{
    static AlarmState alarmState;
    return alarmState;
}

// Occurrences looked at by one search. Each step of the rule is bounded
// and the searches start near their answer, so a handful is the rule; the
// limit only stops a lead out of all proportion to the rule's period.
constexpr int OccurrenceStepLimit = 400;
// Leads of months and years are calendar steps, not fixed spans: a search
// that starts from their span in seconds starts this many days earlier.
constexpr qint64 LeadMarginDays = 4;

bool isRecurringEvent(const CalendarEntry &entry)
{
    return entry.recurs() && !entry.isTask();
}

// The real time a reminder lead reaches back from wall.
qint64 leadSeconds(const QDateTime &wall, const QString &lead)
{
    const QDateTime before = alarmBefore(wall, lead);
    if (!before.isValid())
        return 0;
    return qMax<qint64>(0, momentOfWall(before).secsTo(momentOfWall(wall)));
}

// The first occurrence after the one reminded of whose reminder still lies
// ahead of now; null when the rule or its duration has none.
QDateTime followingOccurrence(const CalendarEntry &entry, const QDateTime &occurrence,
                              const QDateTime &now)
{
    if (!isRecurringEvent(entry) || !occurrence.isValid())
        return {};
    const RecurrenceRule rule = RecurrenceRule::parse(entry.recurrence());
    const QDate base = entry.recurrenceBase();
    const QTime time = entry.start().time();
    const QString lead = entry.reminder();
    // An occurrence starting before now plus the lead reminds in the past:
    // after a week switched off, a daily event reminds of what comes, not
    // of each day missed.
    const QDateTime nowWall = wallOfMoment(now);
    const QDate ahead = nowWall.addSecs(leadSeconds(nowWall, lead)).date();
    QDate from = qMax(occurrence.date(), ahead.addDays(-LeadMarginDays));
    const std::optional<QDate> last = entry.lastOccurrenceDate();
    for (int step = 0; step < OccurrenceStepLimit; ++step) {
        const std::optional<QDate> next = rule.earliestAfter(base, from);
        if (!next || (last && *next > *last))
            return {};
        const QDateTime start = wallClock(*next, time);
        if (momentOfWall(alarmBefore(start, lead)) > now)
            return start;
        from = *next;
    }
    return {};
}

} // namespace

QDateTime occurrenceToRemindOf(const CalendarEntry &entry)
{
    const QDateTime first = entry.isTask() ? entry.end() : entry.start();
    if (!isRecurringEvent(entry))
        return first;
    const QDateTime now = calendarNow().toUTC();
    if (momentOfWall(alarmBefore(first, entry.reminder())) > now)
        return first;
    return followingOccurrence(entry, first, now);
}

QDateTime nextAlarm()
{
    return alarmState().next;
}

void recomputeNextAlarm()
{
    QDateTime next;
    for (const CalendarEntry *entry : calendarEntries()) {
        const QDateTime alarm = entry->alarm();
        if (alarm.isValid() && (!next.isValid() || alarm < next))
            next = alarm;
    }
    AlarmState &s = alarmState();
    s.next = next;
    s.nextMoment = momentOfWall(next);
}

QList<DueAlarm> takeDueAlarms()
{
    const AlarmState &s = alarmState();
    const QDateTime now = calendarNow().toUTC();
    if (!s.next.isValid() || s.nextMoment > now)
        return {};
    QList<DueAlarm> due;
    for (CalendarEntry *entry : calendarEntries()) {
        // Tens of thousands missed while the program was not running take
        // seconds: a quit asked for meanwhile is not kept waiting. The
        // alarms not yet taken stay, and fall due at the next start.
        if (isQuitRequested())
            break;
        const QDateTime alarm = entry->alarm();
        if (!alarm.isValid() || momentOfWall(alarm) > now)
            continue;
        const QDateTime occurrence = occurrenceOfAlarm(*entry, alarm);
        const QDateTime following = followingOccurrence(*entry, occurrence, now);
        // Either way the entries are marked changed: a fired alarm is saved
        // gone (or moved) and does not come back after a restart.
        if (following.isValid())
            entry->setAlarm(following, entry->reminder());
        else
            entry->setAlarm(QDateTime(), QString());
        due.append(DueAlarm{entry, occurrence});
    }
    recomputeNextAlarm();
    return due;
}

QDateTime occurrenceOfAlarm(const CalendarEntry &entry, const QDateTime &alarm)
{
    const QDateTime first = entry.isTask() ? entry.end() : entry.start();
    if (!isRecurringEvent(entry) || !alarm.isValid() || !first.isValid())
        return first;
    const RecurrenceRule rule = RecurrenceRule::parse(entry.recurrence());
    const QDate base = entry.recurrenceBase();
    const QTime time = entry.start().time();
    const QString lead = entry.reminder();
    // No occurrence starting later than the alarm plus the lead reminds on
    // or before it; the search steps back from there.
    const QDateTime alarmDay = wallClock(alarm.date(), time);
    QDate latest = alarm.date().addDays(leadSeconds(alarmDay, lead) / 86400 + LeadMarginDays);
    if (const std::optional<QDate> last = entry.lastOccurrenceDate())
        latest = qMin(latest, *last);
    std::optional<QDate> candidate = rule.latestOnOrBefore(base, latest);
    for (int step = 0; candidate && *candidate > base && step < OccurrenceStepLimit; ++step) {
        const QDateTime start = wallClock(*candidate, time);
        if (alarmBefore(start, lead) <= alarm)
            return start;
        candidate = rule.latestOnOrBefore(base, candidate->addDays(-1));
    }
    return first;
}

QDateTime postponedAlarm(const QDateTime &occurrence, const QString &lead)
{
    const QDateTime now = calendarNow().toUTC();
    const QDateTime before = alarmBefore(occurrence, lead);
    if (before.isValid() && momentOfWall(before) > now)
        return before;
    const QDateTime nowWall = wallOfMoment(now);
    return wallOfMoment(now.addSecs(leadSeconds(nowWall, lead)));
}

void remindAgain(CalendarEntry *entry, const QDateTime &occurrence, const QString &lead)
{
    if (!entry)
        return;
    entry->setReminder(lead);
    // An empty lead sets the alarm to the moment given.
    entry->setAlarm(postponedAlarm(occurrence, lead), QString());
}
