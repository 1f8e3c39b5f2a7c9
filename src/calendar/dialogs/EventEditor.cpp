#include "calendar/dialogs/EventEditor.h"

EventEditor::EventEditor(CalendarEntry *, QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

EventEditor::EventEditor(bool, const QDateTime &, QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}
