#pragma once

#include "widgets/kQDialog.h"

#include <QDateTime>

class CalendarEntry;

// The editor of one calendar entry, or of a new one.
class EventEditor : public kQDialog
{
    Q_OBJECT
public:
    // An existing entry, or none for a new event now.
    explicit EventEditor(CalendarEntry *entry, QWidget *parent = nullptr);
    // A new event or task at moment.
    EventEditor(bool isTask, const QDateTime &moment, QWidget *parent = nullptr);

private:
    void setUp();

    CalendarEntry *m_entry = nullptr;
    bool m_isTask = false;
};
