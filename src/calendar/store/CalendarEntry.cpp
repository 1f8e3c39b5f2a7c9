/*
 * Keeps the calendar's entries in one shared state and tells the rest of the program when they
 * change. A registered entry puts itself into the list when it is built and takes itself out when
 * it is destroyed. Setters mark the state as changed but refresh nothing: after editing, the
 * caller runs calendarChanged, which calls the hooks and checks the alarms. Destroying a
 * registered entry does that by itself, so several deletions belong inside a CalendarChangeBatch,
 * which folds their refreshes into one. The queries at the end build sorted occurrence lists that
 * point at the entries without owning them.
 */
#include "calendar/store/CalendarEntry.h"

#include "calendar/CalendarStore.h"
#include "calendar/store/CalendarTime.h"

#include "store/Group.h"

#include <algorithm>

namespace {

struct EntryState
{
    // Plain pointers: removing one from the list does not delete the entry.
    QList<CalendarEntry *> entries;
    quint32 lastId = 0;
    bool changed = false;
    int batchDepth = 0;
    // Set when calendarChanged is called inside a batch; the outermost batch then makes up for it.
    bool refreshPending = false;
    CalendarRefreshHooks hooks;
};

EntryState &entryState()
{
    static EntryState entryState;
    return entryState;
}

quint32 nextEntryId()
{
    // Incremented first, so a counter at 0 gives 1 and leaves 0 to mean "no id yet".
    return ++entryState().lastId;
}

} // namespace

CalendarEntry::CalendarEntry(Unregistered, quint32 flags) : m_flags(flags) { }

// A nonzero id is kept as given and does not move the counter; 0 asks for a new one.
CalendarEntry::CalendarEntry(quint32 id, quint32 flags) : m_flags(flags)
{
    m_id = id;
    addToCalendar();
}

// The id and the registration are not copied: the copy joins the calendar as an entry of its own,
// even when the original is unregistered.
CalendarEntry::CalendarEntry(const CalendarEntry &other)
    : m_start(other.m_start),
      m_end(other.m_end),
      m_alarm(other.m_alarm),
      m_flags(other.m_flags),
      m_subject(other.m_subject),
      m_notes(other.m_notes),
      m_location(other.m_location),
      m_groupId(other.m_groupId),
      m_articleNumber(other.m_articleNumber),
      m_contact(other.m_contact),
      m_recurrence(other.m_recurrence),
      m_recurrenceDuration(other.m_recurrenceDuration),
      m_reminder(other.m_reminder),
      m_completed(other.m_completed),
      m_category(other.m_category),
      m_priority(other.m_priority),
      m_rule(other.m_rule),
      m_duration(other.m_duration)
{
    addToCalendar();
}

// The caller owns the result. Changing or destroying it neither marks the calendar as changed nor
// refreshes it.
std::unique_ptr<CalendarEntry> CalendarEntry::unregistered(quint32 flags)
{
    return std::unique_ptr<CalendarEntry>(new CalendarEntry(Unregistered(), flags));
}

CalendarEntry::~CalendarEntry()
{
    if (!m_registered)
        return;
    // Searched from the end: clearing the list destroys the last entry
    // first, so emptying it costs one step per entry.
    QList<CalendarEntry *> &entries = entryState().entries;
    const qsizetype index = entries.lastIndexOf(this);
    if (index >= 0)
        entries.removeAt(index);
    setEntriesChanged(true);
    // Comes after the removal, so hooks that walk the list no longer meet this entry.
    calendarChanged();
}

void CalendarEntry::addToCalendar()
{
    // A second call must not list the entry twice, since the destructor removes one position.
    if (m_registered)
        return;
    if (m_id == 0)
        m_id = nextEntryId();
    m_registered = true;
    entryState().entries.append(this);
    setEntriesChanged(true);
}

void CalendarEntry::changed()
{
    if (m_registered)
        setEntriesChanged(true);
}

void CalendarEntry::ruleChanged()
{
    // The known last date depends on the dates, flags, rule and duration, so a change to any of
    // them drops it.
    m_lastDateKnown = false;
    changed();
}

void CalendarEntry::setFlag(Flag flag, bool on)
{
    setFlags(on ? m_flags | flag : m_flags & ~quint32(flag));
}

void CalendarEntry::setFlags(quint32 flags)
{
    m_flags = flags;
    // A task counts its recurrence from its due date, an event from its
    // start: the base may have moved.
    ruleChanged();
}

void CalendarEntry::setStart(const QDateTime &wall)
{
    m_start = wall;
    ruleChanged();
}

void CalendarEntry::setEnd(const QDateTime &wall)
{
    m_end = wall;
    ruleChanged();
}

void CalendarEntry::setSubject(const QString &text)
{
    m_subject = text;
    changed();
}

void CalendarEntry::setNotes(const QString &text)
{
    m_notes = text;
    changed();
}

void CalendarEntry::setLocation(const QString &text)
{
    m_location = text;
    changed();
}

Group *CalendarEntry::group() const
{
    return m_groupId ? Group::byId(m_groupId) : nullptr;
}

bool CalendarEntry::hasMessageLink() const
{
    // An article number alone is not enough: the group must still be found.
    return m_articleNumber != 0 && group() != nullptr;
}

void CalendarEntry::setMessageLink(const Group *linked, int articleNumber)
{
    setMessageLink(linked ? linked->id() : 0, articleNumber);
}

void CalendarEntry::setMessageLink(int groupId, int articleNumber)
{
    m_groupId = groupId;
    m_articleNumber = articleNumber;
    changed();
}

void CalendarEntry::setRecurrence(const QString &rule)
{
    m_recurrence = rule;
    // The text and its parsed form are set together so that they cannot disagree.
    m_rule = RecurrenceRule::parse(rule);
    ruleChanged();
}

void CalendarEntry::setRecurrenceDuration(const QString &duration)
{
    m_recurrenceDuration = duration;
    m_duration = RecurrenceDuration::parse(duration);
    ruleChanged();
}

void CalendarEntry::setReminder(const QString &lead)
{
    m_reminder = lead;
    changed();
}

void CalendarEntry::setCompleted(int percent)
{
    // 120 becomes 100 and -5 becomes 0.
    m_completed = qBound(0, percent, 100);
    changed();
}

void CalendarEntry::setCategory(int id)
{
    m_category = id;
    changed();
}

void CalendarEntry::setPriority(int priority)
{
    m_priority = qBound(0, priority, 3);
    changed();
}

// The alarm is computed once and stored. Later calls to setStart, setEnd or setReminder do not
// move it, so it has to be set again after them.
void CalendarEntry::setAlarm(const QDateTime &baseWall, const QString &lead)
{
    m_alarm = alarmBefore(baseWall, lead);
    changed();
}

CalendarOccurrence::CalendarOccurrence(CalendarEntry *entry, const QDate &date, bool ownsEntry)
    : ownsEntry(ownsEntry), entry(entry), date(date)
{ }

CalendarOccurrence::~CalendarOccurrence()
{
    if (ownsEntry)
        delete entry;
}

bool compareOccurrences(const CalendarOccurrence &a, const CalendarOccurrence &b)
{
    // Occurrences of one entry differ only by date. Between entries, all-day ones come first, then
    // the earlier start, then the earlier end.
    if (a.entry == b.entry)
        return a.date < b.date;
    const bool allDayA = a.entry->isAllDay();
    const bool allDayB = b.entry->isAllDay();
    if (allDayA != allDayB)
        return allDayA;
    if (a.entry->start() != b.entry->start())
        return a.entry->start() < b.entry->start();
    return a.entry->end() < b.entry->end();
}

const QList<CalendarEntry *> &calendarEntries()
{
    return entryState().entries;
}

void clearCalendarEntries()
{
    CalendarChangeBatch batch;
    // Ends because each destructor removes its entry from the list.
    while (!entryState().entries.isEmpty())
        delete entryState().entries.constLast();
}

quint32 lastEntryId()
{
    return entryState().lastId;
}

void setLastEntryId(quint32 id)
{
    entryState().lastId = id;
}

bool entriesChanged()
{
    return entryState().changed;
}

void setEntriesChanged(bool changed)
{
    entryState().changed = changed;
}

namespace {

void sortOccurrences(OccurrenceList &list)
{
    // Stable, so entries that compare equal keep their order in the calendar.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::unique_ptr<CalendarOccurrence> &a,
                        const std::unique_ptr<CalendarOccurrence> &b) {
                         return compareOccurrences(*a, *b);
                     });
}

} // namespace

OccurrenceList entriesOnDate(const QDate &date)
{
    OccurrenceList list;
    for (CalendarEntry *entry : entryState().entries) {
        QDate start;
        // The occurrence carries the day reported in start, not the date asked for.
        if (!entry->isTask() && entry->occurrenceCovering(date, &start))
            list.push_back(std::make_unique<CalendarOccurrence>(entry, start, false));
    }
    sortOccurrences(list);
    return list;
}

// Each task appears once, under its own start date; recurrences are not expanded.
OccurrenceList calendarTasks()
{
    OccurrenceList list;
    for (CalendarEntry *entry : entryState().entries) {
        if (entry->isTask())
            list.push_back(
                    std::make_unique<CalendarOccurrence>(entry, entry->start().date(), false));
    }
    sortOccurrences(list);
    return list;
}

bool hasEventsOn(const QDate &date)
{
    QDate start;
    return std::any_of(entryState().entries.cbegin(), entryState().entries.cend(),
                       [&](const CalendarEntry *entry) {
                           return !entry->isTask() && entry->occurrenceCovering(date, &start);
                       });
}

void calendarChanged()
{
    EntryState &s = entryState();
    if (s.batchDepth > 0) {
        s.refreshPending = true;
        return;
    }
    if (s.hooks.views)
        s.hooks.views();
    if (s.hooks.taskPads)
        s.hooks.taskPads();
    checkAlarms(true);
}

CalendarChangeBatch::CalendarChangeBatch()
{
    ++entryState().batchDepth;
}

CalendarChangeBatch::~CalendarChangeBatch()
{
    EntryState &s = entryState();
    // With two nested batches the inner one brings the depth from 2 to 1 and returns; the outer
    // one reaches 0 and refreshes, if anything asked for it.
    if (--s.batchDepth > 0 || !s.refreshPending)
        return;
    // Cleared before the call, so the next batch starts with nothing pending.
    s.refreshPending = false;
    calendarChanged();
}

// Replaces the whole set: to add one hook, copy the current set and fill it in, as TaskPad does.
void setCalendarRefreshHooks(CalendarRefreshHooks hooks)
{
    entryState().hooks = std::move(hooks);
}

const CalendarRefreshHooks &calendarRefreshHooks()
{
    return entryState().hooks;
}
