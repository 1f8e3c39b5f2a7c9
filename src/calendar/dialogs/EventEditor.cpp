#include "calendar/dialogs/EventEditor.h"

#include "calendar/store/CalendarEntry.h"

#include <QVBoxLayout>

EventEditor::EventEditor(CalendarEntry *entry, QWidget *parent)
    : kQDialog(parent), m_entry(entry), m_isTask(entry && entry->isTask())
{
    setUp();
}

EventEditor::EventEditor(bool isTask, const QDateTime &, QWidget *parent)
    : kQDialog(parent), m_isTask(isTask)
{
    setUp();
}

void EventEditor::setUp()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_isTask ? tr("Task Properties") : tr("Event Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    addOkCancelRow(layout);
}
