// The day layout of CalendarGrid: which lane each occurrence of a date takes,
// the birthdays added as pseudo-entries, the bounds of the cache, and the
// labels fitted into the drawn rectangles.

#include "calendar/views/CalendarGrid.h"

#include "contacts/Contact.h"
#include "events/EventCategory.h"

#include <QFontMetrics>

using namespace Qt::Literals::StringLiterals;

namespace {

// Dates kept either side of the shown range: the days a bar runs on from
// and a few steps of the keys or the wheel. Everything further is laid out
// again when it comes back into view.
constexpr int kLayoutMargin = 62;

} // namespace

int CalendarGrid::firstFreeLane(const DayLayout &day)
{
    int lane = 0;
    while (lane < int(day.lanes.size()) && day.lanes[lane])
        ++lane;
    return lane;
}

void CalendarGrid::placeInLane(DayLayout &day, int lane, CalendarOccurrence *occurrence)
{
    if (lane >= int(day.lanes.size()))
        day.lanes.resize(lane + 1, nullptr);
    day.lanes[lane] = occurrence;
    day.highestLane = qMax(day.highestLane, lane);
}

bool CalendarGrid::laneHolds(const QDate &date, int lane, const CalendarEntry *entry) const
{
    const auto it = m_days.find(date);
    if (it == m_days.end() || lane > it->second.highestLane)
        return false;
    const CalendarOccurrence *occurrence = it->second.lanes[lane];
    return occurrence && occurrence->entry == entry;
}

void CalendarGrid::placeBirthdays(DayLayout &day, const QList<Birthday> &birthdays)
{
    const EventCategory *first = categoryById(1);
    for (const Birthday &birthday : birthdays) {
        // Made for display only: never registered, so neither making nor
        // discarding it marks the calendar changed.
        std::unique_ptr<CalendarEntry> entry = CalendarEntry::unregistered(CalendarEntry::AllDayFlag);
        if (first)
            entry->setCategory(int(first->id()));
        auto occurrence = std::make_unique<CalendarOccurrence>(entry.release(), QDate(), true);
        m_birthdays.insert(occurrence->entry, birthday);
        placeInLane(day, firstFreeLane(day), occurrence.get());
        day.owned.push_back(std::move(occurrence));
    }
}

void CalendarGrid::layoutDay(const QDate &date)
{
    if (!date.isValid() || m_days.count(date))
        return;
    OccurrenceList occurrences = entriesOnDate(date);
    // The contact's name and birth date are copied now: the pseudo-entry
    // keeps only the contact's id, so a contact deleted while its birthday
    // is shown is never touched.
    QList<Birthday> birthdays;
    for (const Contact *contact : contactsWithBirthday(date))
        birthdays.append(Birthday{contact->id(), contact->displayName(false), contact->birthdate(), date});

    DayLayout day;
    bool birthdaysPlaced = false;
    for (std::unique_ptr<CalendarOccurrence> &owned : occurrences) {
        CalendarOccurrence *occurrence = owned.get();
        const bool allDay = occurrence->entry->isAllDay();
        // Birthdays come after the all-day entries and before the timed ones.
        if (!allDay && !birthdaysPlaced) {
            placeBirthdays(day, birthdays);
            birthdaysPlaced = true;
        }
        int lane = -1;
        if (allDay && isContinuingDay(date) && occurrence->date != date) {
            // A bar keeps the lane it had the day before, so that it can be
            // drawn in one piece across the row.
            const QDate before = date.addDays(-1);
            layoutDay(before);
            const auto it = m_days.find(before);
            if (it != m_days.end()) {
                const DayLayout &previous = it->second;
                for (int l = 0; l <= previous.highestLane; ++l) {
                    if (previous.lanes[l] && previous.lanes[l]->entry == occurrence->entry) {
                        if (l >= int(day.lanes.size()) || !day.lanes[l])
                            lane = l;
                        break;
                    }
                }
            }
        }
        if (lane < 0)
            lane = firstFreeLane(day);
        day.owned.push_back(std::move(owned));
        placeInLane(day, lane, occurrence);
    }
    if (!birthdaysPlaced)
        placeBirthdays(day, birthdays);
    m_days.emplace(date, std::move(day));
}

int CalendarGrid::highestLane(const QDate &date) const
{
    const auto it = m_days.find(date);
    return it == m_days.end() ? -2 : it->second.highestLane;
}

CalendarOccurrence *CalendarGrid::laneOccurrence(const QDate &date, int lane) const
{
    const auto it = m_days.find(date);
    if (it == m_days.end() || lane < 0 || lane > it->second.highestLane)
        return nullptr;
    return it->second.lanes[lane];
}

quint32 CalendarGrid::birthdayContactId(const CalendarEntry *entry) const
{
    const auto it = m_birthdays.constFind(entry);
    return it == m_birthdays.cend() ? 0 : it->contactId;
}

QColor CalendarGrid::entryColour(const CalendarEntry &entry)
{
    if (const EventCategory *category = categoryById(quint32(entry.category())))
        return category->colour();
    return QColor(Qt::black);
}

void CalendarGrid::trimLayout()
{
    const auto [first, last] = visibleRange();
    const QDate keepFrom = first.addDays(-kLayoutMargin);
    const QDate keepTo = last.addDays(kLayoutMargin);
    auto it = m_days.begin();
    while (it != m_days.end() && it->first < keepFrom)
        it = dropDay(it);
    it = m_days.upper_bound(keepTo);
    while (it != m_days.end())
        it = dropDay(it);
}

std::map<QDate, CalendarGrid::DayLayout>::iterator
CalendarGrid::dropDay(std::map<QDate, DayLayout>::iterator it)
{
    // A selected birthday keeps its day: the selection points into it.
    if (m_selection.birthday && m_birthdays.value(m_selection.entry).shownOn == it->first)
        return std::next(it);
    for (const std::unique_ptr<CalendarOccurrence> &owned : it->second.owned)
        if (owned->ownsEntry)
            m_birthdays.remove(owned->entry);
    return m_days.erase(it);
}

// Labels --------------------------------------------------------------------

QString CalendarGrid::fitted(const QString &text, int width) const
{
    const QFontMetrics metrics(m_gridFont);
    const QString dots = u"..."_s;
    if (metrics.horizontalAdvance(dots) > width)
        return text; // drawing clips it
    // The longest beginning that still fits with the dots; found by halving
    // rather than one character at a time, which long subjects make slow.
    qsizetype fits = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (metrics.horizontalAdvance(text.left(middle) + dots) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    if (fits > 0 && text.at(fits - 1).isHighSurrogate())
        --fits;
    return text.left(fits) + dots;
}

QString CalendarGrid::entryLabel(const CalendarOccurrence &occurrence, const QDate &cellDate,
                                 const QRect &rect, bool full) const
{
    const QFontMetrics metrics(m_gridFont);
    const int width = rect.width();
    const auto accepted = [&](const QString &text) {
        return full || metrics.horizontalAdvance(text) <= width;
    };
    const CalendarEntry &entry = *occurrence.entry;
    QString text;
    if (occurrence.ownsEntry) {
        const Birthday birthday = m_birthdays.value(occurrence.entry);
        text = birthday.name;
        // No age before the year of birth.
        if (birthday.birthDate.isValid() && cellDate.year() >= birthday.birthDate.year()) {
            const QString withAge =
                    text + tr(" (%1)").arg(cellDate.year() - birthday.birthDate.year());
            if (accepted(withAge))
                text = withAge;
        }
    } else {
        text = entry.subject();
        if (!entry.isAllDay()) {
            const QDate lastDay =
                    occurrence.date.addDays(entry.start().date().daysTo(entry.end().date()));
            const QString startText = occurrence.date == cellDate
                                              ? entry.start().toString(u"hh:mm"_s)
                                              : tr("00:00");
            const QString endText = occurrence.date == lastDay || lastDay == cellDate
                                            ? entry.end().toString(u"hh:mm "_s)
                                            : tr("00:00 ");
            const QString both = startText + u'-' + endText + text;
            text = entry.start() != entry.end() && accepted(both) ? both
                                                                  : startText + u' ' + text;
        }
        if (!entry.location().isEmpty()) {
            const QString withPlace = text + tr(" (%1)").arg(entry.location());
            if (accepted(withPlace))
                text = withPlace;
        }
    }
    if (full || metrics.horizontalAdvance(text) <= width)
        return text;
    return fitted(text, width);
}

const QString &CalendarGrid::paintedLabel(DayLayout &day, int lane, const QDate &cellDate,
                                          const QRect &rect)
{
    if (lane >= int(day.labels.size()))
        day.labels.resize(lane + 1);
    PaintedLabel &label = day.labels[lane];
    const CalendarOccurrence &occurrence = *day.lanes[lane];
    const CalendarEntry &entry = *occurrence.entry;
    // Compared as stored: one instant kept as UTC and as local time prints
    // two different times.
    const auto sameTime = [](const QDateTime &a, const QDateTime &b) {
        return a.timeSpec() == b.timeSpec() && a == b;
    };
    if (label.width == rect.width() && label.allDay == entry.isAllDay()
        && label.subject == entry.subject() && label.location == entry.location()
        && sameTime(label.start, entry.start()) && sameTime(label.end, entry.end()))
        return label.text;
    label.width = rect.width();
    label.allDay = entry.isAllDay();
    label.subject = entry.subject();
    label.location = entry.location();
    label.start = entry.start();
    label.end = entry.end();
    label.text = entryLabel(occurrence, cellDate, rect, false);
    return label.text;
}
