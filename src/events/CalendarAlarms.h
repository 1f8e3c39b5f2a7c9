#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class CalendarEntry;

// The calendar's reminders. Every entry may carry an alarm (a wall-clock
// reading, see CalendarTime.h), set from its start, or a task's due moment,
// and its reminder lead. The timer asks every few seconds whether alarms
// fell due; the earliest alarm of all entries is kept so that asking costs
// one comparison while none is due. The entries' own alarm fields are the
// truth; the earliest one is recomputed after loading, after every change
// made through a dialog and after alarms fired.

// One entry whose alarm fell due, with the wall-clock start (a task's due
// moment) of the occurrence it reminded of: a recurring event reminds of
// one of its occurrences, not of its first.
struct DueAlarm
{
    CalendarEntry *entry = nullptr;
    QDateTime occurrence;
};

// The earliest alarm of all entries as a wall-clock reading; null when no
// entry has one.
QDateTime nextAlarm();
// A full pass over the entries.
void recomputeNextAlarm();

// Takes the alarms due at calendarNow(), in list order: a one-time entry
// and a task lose theirs (cleared alarms are saved, so they do not come
// back after a restart); a recurring event's moves to its next occurrence
// whose reminder still lies ahead. Then recomputes the earliest alarm.
// Nothing is due, and nothing is looked at, before the earliest alarm.
QList<DueAlarm> takeDueAlarms();

// The occurrence an alarm moment of the entry reminds of: the start (due
// moment) of a one-time entry or task; for a recurring event the latest
// occurrence whose reminder falls on or before alarm, its first occurrence
// when none does.
QDateTime occurrenceOfAlarm(const CalendarEntry &entry, const QDateTime &alarm);

// The occurrence a reminder set now counts back from: the entry's start (a
// task's due moment); for a recurring event whose first reminder already
// lies behind calendarNow(), the first later occurrence whose reminder is
// still ahead, null when the rule has none left. A weekly meeting begun
// last month and given a reminder today reminds of next week's, not at
// once of the first.
QDateTime occurrenceToRemindOf(const CalendarEntry &entry);

// The alarm that "remind me again" with lead sets for an occurrence: the
// lead before it while that lies ahead of calendarNow(), else the lead from
// now, so an entry put off never falls due at once again.
QDateTime postponedAlarm(const QDateTime &occurrence, const QString &lead);
// The entry takes lead as its reminder and postponedAlarm as its alarm.
void remindAgain(CalendarEntry *entry, const QDateTime &occurrence, const QString &lead);
