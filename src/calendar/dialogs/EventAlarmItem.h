#pragma once

#include "events/GuardedPointer.h"
#include "widgets/kQTreeWidgetItem.h"

#include <QDateTime>

class CalendarEntry;

// One row of "Due Events": the entry's title ("[no title]" when empty) and
// how far off the occurrence it reminds of is, read whenever the row is
// drawn. The entry is held through a guarded handle: a row whose entry was
// deleted elsewhere shows nothing and acts on nothing until the dialog
// drops it.
class EventAlarmItem : public kQTreeWidgetItem
{
public:
    EventAlarmItem(QTreeWidget *list, CalendarEntry *entry, const QDateTime &occurrence);

    // Null once the entry is deleted.
    CalendarEntry *entry() const { return m_entry.get(); }
    // The wall-clock start (due moment of a task) of the occurrence.
    QDateTime occurrence() const { return m_occurrence; }
    void setOccurrence(const QDateTime &occurrence) { m_occurrence = occurrence; }

    QString text(int column) const override;

private:
    GuardedPointer<CalendarEntry> m_entry;
    QDateTime m_occurrence;
};
