#include "calendar/dialogs/TaskPad.h"

#include "calendar/dialogs/EventEditor.h"
#include "calendar/store/CalendarEntry.h"

namespace {

CalendarEntry *taskOf(const QTreeWidgetItem *row)
{
    const quint32 id = row->data(0, Qt::UserRole).toUInt();
    for (CalendarEntry *entry : calendarEntries()) {
        if (entry->id() == id)
            return entry;
    }
    return nullptr;
}

} // namespace

TaskPad::TaskPad(QWidget *parent) : TovrelListView(parent)
{
    setHeaderLabels({tr("Task"), tr("Due")});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    refresh();
}

void TaskPad::refresh()
{
    clear();
    for (const auto &occurrence : calendarTasks()) {
        auto *row = new QTreeWidgetItem(this);
        row->setText(0, occurrence->entry->subject());
        row->setData(0, Qt::UserRole, occurrence->entry->id());
    }
}

void TaskPad::deleteSelected()
{
    QList<CalendarEntry *> doomed;
    for (QTreeWidgetItem *row : selectedItems()) {
        if (CalendarEntry *task = taskOf(row))
            doomed.append(task);
    }
    qDeleteAll(doomed);
    refresh();
}

void TaskPad::editSelected()
{
    for (QTreeWidgetItem *row : selectedItems()) {
        if (CalendarEntry *task = taskOf(row))
            (new EventEditor(task, this))->show();
    }
}
