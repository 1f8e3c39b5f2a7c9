#pragma once

#include "events/RecurrenceRule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Contact;
class Group;

// One event or task of the calendar. Entries built with the constructors
// join the process-wide list calendarEntries() and are owned by it: they
// leave it only through their destructor. An entry built unregistered (the
// editor's draft, a birthday pseudo-entry) joins it through addToCalendar
// or never. Every setter of a registered or unregistered entry marks the
// entries changed, so the next save writes "Events".
//
// start, end and alarm are wall-clock readings (see CalendarTime.h).
class CalendarEntry
{
public:
    enum Flag : quint32 {
        AllDayFlag = 1,
        TaskFlag = 2,
        // A recurring task whose next occurrence was already created.
        NextOccurrenceFlag = 4,
    };

    // Registers the entry; id 0 takes the next id.
    CalendarEntry(quint32 id, quint32 flags);

    // Every field "Events" keeps of an entry, gathered while its record is
    // read so that the entry is built and registered in one step instead of
    // through a setter apiece, each of which marks the change again.
    struct Fields
    {
        quint32 flags = 0;
        QDateTime start;
        QDateTime end;
        QDateTime alarm;
        QString subject;
        QString notes;
        QString location;
        QString recurrence;
        QString recurrenceDuration;
        QString reminder;
        int groupId = 0;
        int articleNumber = 0;
        int completed = 0;
        int category = 0;
        int priority = 0;
    };
    // Registers an entry holding fields, as setting them one by one on a
    // new entry would leave it (the percentage and the priority bounded,
    // the rules parsed, the alarm taken as it is), and marks the entries
    // changed once; id 0 takes the next id. The texts are moved out of
    // fields.
    CalendarEntry(quint32 id, Fields &&fields);

    // Every field of other, the links included, under the next id;
    // registered.
    CalendarEntry(const CalendarEntry &other);
    CalendarEntry &operator=(const CalendarEntry &) = delete;
    // An entry that is never registered unless addToCalendar is called.
    static std::unique_ptr<CalendarEntry> unregistered(quint32 flags);
    // Leaves the list (when in it) and refreshes the calendar's views.
    ~CalendarEntry();

    // Registers an unregistered entry; id 0 takes the next id. The list
    // owns it from then on.
    void addToCalendar();
    bool isRegistered() const { return m_registered; }

    // The cell GuardedPointer handles share: it holds this entry until the
    // destructor empties it.
    std::shared_ptr<CalendarEntry *> guardCell();

    quint32 id() const { return m_id; }
    quint32 flags() const { return m_flags; }
    bool hasFlag(Flag flag) const { return m_flags & flag; }
    void setFlag(Flag flag, bool on);
    void setFlags(quint32 flags);
    bool isTask() const { return hasFlag(TaskFlag); }
    bool isAllDay() const { return hasFlag(AllDayFlag); }

    // The fields are handed out by reference and taken by value: writing
    // or reading a large calendar touches every field of every entry, and a
    // copy of a text costs two atomic counts apiece. A reference stays good
    // until the field is set again or the entry is gone.
    const QDateTime &start() const { return m_start; }
    const QDateTime &end() const { return m_end; }
    const QDateTime &alarm() const { return m_alarm; }
    void setStart(const QDateTime &wall);
    void setEnd(const QDateTime &wall);

    const QString &subject() const { return m_subject; }
    const QString &notes() const { return m_notes; }
    const QString &location() const { return m_location; }
    void setSubject(QString text);
    void setNotes(QString text);
    void setLocation(QString text);

    // The linked stored message: held by the group's id, so a deleted
    // folder leaves nothing dangling; group() finds it again or null.
    Group *group() const;
    int groupId() const { return m_groupId; }
    int articleNumber() const { return m_articleNumber; }
    // True while the group exists and the article number is non-zero.
    bool hasMessageLink() const;
    void setMessageLink(const Group *group, int articleNumber);
    void setMessageLink(int groupId, int articleNumber);

    // The contact of a birthday pseudo-entry; never saved.
    Contact *contact() const { return m_contact; }
    void setContact(Contact *contact) { m_contact = contact; }

    const QString &recurrence() const { return m_recurrence; }
    const QString &recurrenceDuration() const { return m_recurrenceDuration; }
    const QString &reminder() const { return m_reminder; }
    void setRecurrence(QString rule);
    void setRecurrenceDuration(QString duration);
    void setReminder(QString lead);

    int completed() const { return m_completed; }
    int category() const { return m_category; }
    int priority() const { return m_priority; }
    void setCompleted(int percent);
    void setCategory(int id);
    void setPriority(int priority);

    // The alarm becomes base moved back by the lead (CalendarTime.h
    // alarmBefore); a null base clears it. Always marks the entries changed.
    void setAlarm(const QDateTime &baseWall, const QString &lead);

    // True when the rule repeats the entry.
    bool recurs() const { return m_rule.recurs(); }
    // Days after its start day that one occurrence reaches into.
    qint64 coveredSpan() const;

    // The date recurrence counts from: the due date of a task, the start
    // date of an event.
    QDate recurrenceBase() const;
    // Whether the rule puts an occurrence on date, within the recurrence
    // duration.
    bool occursOn(const QDate &date) const;
    // Whether an occurrence covers date; its start date in *occurrenceStart.
    // An occurrence starting on day s covers s to s plus the span in days
    // from start to end, the last day not when a timed entry ends exactly
    // at midnight. Only the nearest start on or before date can cover it,
    // so the cost is one rule period whatever the span.
    bool occurrenceCovering(const QDate &date, QDate *occurrenceStart) const;
    // For a recurring task: registers a copy due at the next occurrence
    // after today (or after the due date when later), at most ten years
    // ahead; the task gets NextOccurrenceFlag. Without force, a task that
    // has the flag already makes no copy. The new copy, or null.
    CalendarEntry *createNextOccurrence(bool force);

    // The last date an occurrence may start on under the duration, or
    // nothing for no end. Found once per change of the fields it rests on.
    std::optional<QDate> lastOccurrenceDate() const;

private:
    // Takes every entry out of the list at once.
    friend void clearCalendarEntries();

    struct Unregistered
    { };
    CalendarEntry(Unregistered, quint32 flags);
    void changed();
    void ruleChanged();
    bool covers(const QDate &occurrenceStart, const QDate &date) const;

    quint32 m_id = 0;
    QDateTime m_start;
    QDateTime m_end;
    QDateTime m_alarm;
    quint32 m_flags = 0;
    QString m_subject;
    QString m_notes;
    QString m_location;
    int m_groupId = 0;
    int m_articleNumber = 0;
    Contact *m_contact = nullptr;
    QString m_recurrence;
    QString m_recurrenceDuration;
    QString m_reminder;
    int m_completed = 0;
    int m_category = 0;
    int m_priority = 0;
    bool m_registered = false;
    std::shared_ptr<CalendarEntry *> m_guardCell; // made on first request, never copied

    // Derived from the texts above; rebuilt when they change.
    RecurrenceRule m_rule;
    RecurrenceDuration m_duration;
    mutable bool m_lastDateKnown = false;
    mutable std::optional<QDate> m_lastDate;
    // The dates occurrenceCovering asks of every entry for every day shown:
    // found once per change of the start, the end or the flags, since
    // reading a date out of a QDateTime is far from free.
    struct Dates
    {
        QDate first; // the start's date
        QDate base; // recurrenceBase
        qint64 span = 0; // coveredSpan
    };
    const Dates &dates() const;
    mutable bool m_datesKnown = false;
    mutable Dates m_dates;
};

// One appearance of an entry in a list built for the views: the start date
// of the occurrence covering the asked day (a task's start date). An
// occurrence that owns its entry (a birthday pseudo-entry) deletes it.
class CalendarOccurrence
{
public:
    CalendarOccurrence(CalendarEntry *entry, const QDate &date, bool ownsEntry);
    ~CalendarOccurrence();
    CalendarOccurrence(const CalendarOccurrence &) = delete;
    CalendarOccurrence &operator=(const CalendarOccurrence &) = delete;

    bool ownsEntry;
    CalendarEntry *entry;
    QDate date;
};

using OccurrenceList = std::vector<std::unique_ptr<CalendarOccurrence>>;

// True when a goes before b in the views' lists.
bool compareOccurrences(const CalendarOccurrence &a, const CalendarOccurrence &b);

// Every registered entry, in the order of registration.
const QList<CalendarEntry *> &calendarEntries();
// Destroys every entry, refreshing the views once.
void clearCalendarEntries();

quint32 lastEntryId();
void setLastEntryId(quint32 id);
bool entriesChanged();
void setEntriesChanged(bool changed);

// The events (no tasks) that cover date, sorted.
OccurrenceList entriesOnDate(const QDate &date);
// Every task once, at its start date, sorted.
OccurrenceList calendarTasks();
// True when some event covers date.
bool hasEventsOn(const QDate &date);

// After a change made through a dialog: refreshes every calendar view and
// task pad and recomputes the next alarm. Inside a CalendarChangeBatch it
// runs once, when the outermost batch ends.
void calendarChanged();

// Gathers the refreshes of many changes (loading, clearing) into one.
class CalendarChangeBatch
{
public:
    CalendarChangeBatch();
    ~CalendarChangeBatch();
    CalendarChangeBatch(const CalendarChangeBatch &) = delete;
    CalendarChangeBatch &operator=(const CalendarChangeBatch &) = delete;
};

// What calendarChanged refreshes, installed by the windows that exist
// (the views, the task pads); empty functions are skipped.
struct CalendarRefreshHooks
{
    std::function<void()> views;
    std::function<void()> taskPads;
};
void setCalendarRefreshHooks(CalendarRefreshHooks hooks);
const CalendarRefreshHooks &calendarRefreshHooks();
