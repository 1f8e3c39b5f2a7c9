#include "events/CalendarEntry.h"

#include "events/CalendarStore.h"
#include "events/CalendarTime.h"

#include "store/Group.h"

#include <algorithm>

namespace {

// Which entries can cover which day, so a view asks about a day without
// testing every entry. An entry that happens once and spans a few weeks at
// most is listed under each day it covers; recurring entries and long ones
// are tested for every day, as before. Entries are named by their position
// in the list, so the answer keeps the list's order among equal entries.
struct DayIndex
{
    bool valid = false;
    // (Julian day, position), sorted.
    std::vector<std::pair<qint64, qsizetype>> days;
    std::vector<qsizetype> tested;
};

struct EntryState
{
    QList<CalendarEntry *> entries;
    DayIndex dayIndex;
    quint32 lastId = 0;
    bool changed = false;
    int batchDepth = 0;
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
    return ++entryState().lastId;
}

} // namespace

CalendarEntry::CalendarEntry(Unregistered, quint32 flags) : m_flags(flags) { }

CalendarEntry::CalendarEntry(quint32 id, quint32 flags) : m_flags(flags)
{
    m_id = id;
    addToCalendar();
}

CalendarEntry::CalendarEntry(quint32 id, Fields &&fields)
    : m_id(id),
      m_start(std::move(fields.start)),
      m_end(std::move(fields.end)),
      m_alarm(std::move(fields.alarm)),
      m_flags(fields.flags),
      m_subject(std::move(fields.subject)),
      m_notes(std::move(fields.notes)),
      m_location(std::move(fields.location)),
      m_groupId(fields.groupId),
      m_articleNumber(fields.articleNumber),
      m_recurrence(std::move(fields.recurrence)),
      m_recurrenceDuration(std::move(fields.recurrenceDuration)),
      m_reminder(std::move(fields.reminder)),
      m_completed(qBound(0, fields.completed, 100)),
      m_category(fields.category),
      m_priority(qBound(0, fields.priority, 3)),
      m_rule(RecurrenceRule::parse(m_recurrence)),
      m_duration(RecurrenceDuration::parse(m_recurrenceDuration))
{
    addToCalendar();
}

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

std::unique_ptr<CalendarEntry> CalendarEntry::unregistered(quint32 flags)
{
    return std::unique_ptr<CalendarEntry>(new CalendarEntry(Unregistered(), flags));
}

CalendarEntry::~CalendarEntry()
{
    // First: the refreshes below must find no handle to a dying entry.
    if (m_guardCell)
        *m_guardCell = nullptr;
    if (!m_registered)
        return;
    // Searched from the end: clearing the list destroys the last entry
    // first, so emptying it costs one step per entry.
    QList<CalendarEntry *> &entries = entryState().entries;
    const qsizetype index = entries.lastIndexOf(this);
    if (index >= 0)
        entries.removeAt(index);
    entryState().dayIndex.valid = false;
    setEntriesChanged(true);
    calendarChanged();
}

void CalendarEntry::addToCalendar()
{
    if (m_registered)
        return;
    if (m_id == 0)
        m_id = nextEntryId();
    m_registered = true;
    entryState().entries.append(this);
    entryState().dayIndex.valid = false;
    setEntriesChanged(true);
}

std::shared_ptr<CalendarEntry *> CalendarEntry::guardCell()
{
    if (!m_guardCell)
        m_guardCell = std::make_shared<CalendarEntry *>(this);
    return m_guardCell;
}

void CalendarEntry::changed()
{
    if (m_registered)
        setEntriesChanged(true);
}

void CalendarEntry::ruleChanged()
{
    m_lastDateKnown = false;
    m_datesKnown = false;
    if (m_registered)
        entryState().dayIndex.valid = false;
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

void CalendarEntry::setSubject(QString text)
{
    m_subject = std::move(text);
    changed();
}

void CalendarEntry::setNotes(QString text)
{
    m_notes = std::move(text);
    changed();
}

void CalendarEntry::setLocation(QString text)
{
    m_location = std::move(text);
    changed();
}

Group *CalendarEntry::group() const
{
    return m_groupId ? Group::byId(m_groupId) : nullptr;
}

bool CalendarEntry::hasMessageLink() const
{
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

void CalendarEntry::setRecurrence(QString rule)
{
    m_recurrence = std::move(rule);
    m_rule = RecurrenceRule::parse(m_recurrence);
    ruleChanged();
}

void CalendarEntry::setRecurrenceDuration(QString duration)
{
    m_recurrenceDuration = std::move(duration);
    m_duration = RecurrenceDuration::parse(m_recurrenceDuration);
    ruleChanged();
}

void CalendarEntry::setReminder(QString lead)
{
    m_reminder = std::move(lead);
    changed();
}

void CalendarEntry::setCompleted(int percent)
{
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

namespace {

// What occurrences are ordered by, read out of the entry once.
struct OccurrenceOrder
{
    explicit OccurrenceOrder(const CalendarOccurrence &occurrence)
        : entry(occurrence.entry),
          date(occurrence.date),
          allDay(occurrence.entry->isAllDay()),
          start(occurrence.entry->start()),
          end(occurrence.entry->end())
    { }

    const CalendarEntry *entry;
    QDate date;
    bool allDay;
    QDateTime start;
    QDateTime end;
};

bool precedes(const OccurrenceOrder &a, const OccurrenceOrder &b)
{
    if (a.entry == b.entry)
        return a.date < b.date;
    if (a.allDay != b.allDay)
        return a.allDay;
    if (a.start != b.start)
        return a.start < b.start;
    return a.end < b.end;
}

} // namespace

bool compareOccurrences(const CalendarOccurrence &a, const CalendarOccurrence &b)
{
    return precedes(OccurrenceOrder(a), OccurrenceOrder(b));
}

const QList<CalendarEntry *> &calendarEntries()
{
    return entryState().entries;
}

void clearCalendarEntries()
{
    EntryState &s = entryState();
    if (s.entries.isEmpty())
        return;
    // The change is marked once and the views refresh once all are gone:
    // each entry leaving on its own would search the list, take itself out
    // and mark the change and the refresh again.
    CalendarChangeBatch batch;
    s.dayIndex.valid = false;
    setEntriesChanged(true);
    calendarChanged();
    // An entry no longer registered leaves the list alone when destroyed,
    // and destroying one runs nothing that reads the list, so the list is
    // emptied once all are gone. It keeps its room for the next load.
    for (qsizetype i = s.entries.size(); i-- > 0;) {
        CalendarEntry *entry = s.entries.at(i);
        entry->m_registered = false;
        delete entry;
    }
    s.entries.clear();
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

// A busy day lists hundreds of occurrences: each is read once for its
// order, not at every one of the sort's comparisons.
void sortOccurrences(OccurrenceList &list)
{
    std::vector<std::pair<OccurrenceOrder, std::unique_ptr<CalendarOccurrence>>> keyed;
    keyed.reserve(list.size());
    for (std::unique_ptr<CalendarOccurrence> &occurrence : list) {
        OccurrenceOrder order(*occurrence);
        keyed.emplace_back(std::move(order), std::move(occurrence));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return precedes(a.first, b.first); });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        list[i] = std::move(keyed[i].second);
}


// Longer one-time entries are tested for every day rather than listed
// under each of their days: an all-day entry may span decades.
constexpr qint64 IndexedSpanDays = 62;

const DayIndex &dayIndex()
{
    EntryState &s = entryState();
    DayIndex &index = s.dayIndex;
    if (index.valid)
        return index;
    index.days.clear();
    index.tested.clear();
    for (qsizetype position = 0; position < s.entries.size(); ++position) {
        const CalendarEntry &entry = *s.entries.at(position);
        if (entry.isTask() || !entry.start().date().isValid())
            continue;
        const qint64 first = entry.start().date().toJulianDay();
        const qint64 last = first + entry.coveredSpan();
        if (entry.recurs() || last - first > IndexedSpanDays) {
            index.tested.push_back(position);
            continue;
        }
        for (qint64 day = first; day <= last; ++day)
            index.days.emplace_back(day, position);
    }
    std::sort(index.days.begin(), index.days.end());
    index.valid = true;
    return index;
}

// Positions of the entries that may cover date, in list order.
template<typename Visit>
bool visitCandidates(const QDate &date, Visit visit)
{
    const DayIndex &index = dayIndex();
    const qint64 day = date.toJulianDay();
    auto listed = std::lower_bound(index.days.cbegin(), index.days.cend(),
                                   std::pair<qint64, qsizetype>(day, 0));
    auto tested = index.tested.cbegin();
    // Both runs are in list order; merged, so is the whole.
    while (true) {
        const bool haveListed = listed != index.days.cend() && listed->first == day;
        const bool haveTested = tested != index.tested.cend();
        if (!haveListed && !haveTested)
            return false;
        if (haveListed && (!haveTested || listed->second < *tested)) {
            if (visit(listed->second))
                return true;
            ++listed;
        } else {
            if (visit(*tested))
                return true;
            ++tested;
        }
    }
}

} // namespace

OccurrenceList entriesOnDate(const QDate &date)
{
    OccurrenceList list;
    if (!date.isValid())
        return list;
    const QList<CalendarEntry *> &entries = entryState().entries;
    visitCandidates(date, [&](qsizetype position) {
        CalendarEntry *entry = entries.at(position);
        QDate start;
        if (entry->occurrenceCovering(date, &start))
            list.push_back(std::make_unique<CalendarOccurrence>(entry, start, false));
        return false;
    });
    sortOccurrences(list);
    return list;
}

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
    if (!date.isValid())
        return false;
    const QList<CalendarEntry *> &entries = entryState().entries;
    return visitCandidates(date, [&](qsizetype position) {
        return entries.at(position)->occurrenceCovering(date, nullptr);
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
    if (--s.batchDepth > 0 || !s.refreshPending)
        return;
    s.refreshPending = false;
    calendarChanged();
}

void setCalendarRefreshHooks(CalendarRefreshHooks hooks)
{
    entryState().hooks = std::move(hooks);
}

const CalendarRefreshHooks &calendarRefreshHooks()
{
    return entryState().hooks;
}
