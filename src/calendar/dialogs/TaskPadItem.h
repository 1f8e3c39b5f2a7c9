#pragma once

#include "events/GuardedPointer.h"
#include "widgets/kQTreeWidgetItem.h"

class CalendarEntry;

// One task of a task pad: a box ticked while the task is done, its title
// ("[no title]" when empty) and how far off its due moment is. Everything
// is read from the task whenever the row is drawn or sorted: a done task is
// struck out, an open one past due is red. The task is held through a
// guarded handle; a row whose task was deleted shows nothing and acts on
// nothing until the pad's next refresh drops it.
class TaskPadItem : public kQCheckableTreeWidgetItem
{
public:
    // The sort key past the visible columns: the due moment.
    static constexpr int DueKey = 2;

    TaskPadItem(QTreeWidget *pad, CalendarEntry *task);

    // Null once the task is deleted.
    CalendarEntry *task() const { return m_task.get(); }

    QString text(int column) const override;
    QFont font(int column) const override;
    QBrush foreground(int column) const override;
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

    static bool isDone(const CalendarEntry &task);
    static bool isOverdue(const CalendarEntry &task);

private:
    GuardedPointer<CalendarEntry> m_task;
};
