/*
 * Supplies the two column texts of a due-entry row: the subject or a placeholder in column 0, the
 * distance from today or from now to the stored occurrence in column 1, and empty text once the
 * entry is gone.
 */
#include "calendar/dialogs/EventAlarmItem.h"

#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"

#include <QCoreApplication>

EventAlarmItem::EventAlarmItem(QTreeWidget *list, CalendarEntry *entry,
                               const QDateTime &occurrence)
    : kQTreeWidgetItem(list), m_entry(entry), m_occurrence(occurrence)
{
}

QString EventAlarmItem::text(int column) const
{
    const CalendarEntry *entry = m_entry.get();
    if (!entry)
        return QString();
    switch (column) {
    case 0: {
        const QString subject = entry->subject();
        return subject.isEmpty() ? QCoreApplication::translate("EventAlarm", "[no title]")
                                 : subject;
    }
    case 1:
        // For an all-day entry the time part of the occurrence plays no role.
        if (entry->isAllDay())
            return relativeDateFromToday(m_occurrence.date());
        return relativeTimeFromNow(momentOfWall(m_occurrence));
    default:
        return QString();
    }
}
