#pragma once

#include "widgets/kQDialog.h"

#include <QDateTime>

class CalendarEntry;

class EventEditor : public kQDialog
{
    Q_OBJECT
public:
    EventEditor(CalendarEntry *entry, QWidget *parent = nullptr);
    EventEditor(bool isTask, const QDateTime &moment, QWidget *parent = nullptr);
};

void showEventEditor(CalendarEntry *entry, QWidget *parent);
void refreshEventEditorCategories();
