#pragma once

#include "widgets/kQDialog.h"

#include <QDateTime>

class CalendarEntry;

// The editor of one calendar entry, opened without a modal loop; it deletes
// itself when closed.
class EventEditor : public kQDialog
{
    Q_OBJECT
public:
    // An existing entry, or a new event when entry is null.
    EventEditor(CalendarEntry *entry, QWidget *parent);
    // A new event or task at the moment.
    EventEditor(bool isTask, const QDateTime &moment, QWidget *parent);
};
