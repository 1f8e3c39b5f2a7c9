#include "calendar/dialogs/TaskPadItem.h"

#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"

#include <QCoreApplication>
#include <QTreeWidget>

namespace {

// The moment a task is due for sorting: an all-day task at the end of its
// due day, whatever time of day its field holds.
QDateTime dueKey(const CalendarEntry &task)
{
    const QDateTime end = task.end();
    if (!end.isValid() || !task.isAllDay())
        return end;
    return wallClock(end.date().addDays(1), QTime(0, 0));
}

} // namespace

TaskPadItem::TaskPadItem(QTreeWidget *pad, CalendarEntry *task)
    : kQCheckableTreeWidgetItem(pad), m_task(task)
{
}

bool TaskPadItem::isDone(const CalendarEntry &task)
{
    return task.completed() >= 100;
}

bool TaskPadItem::isOverdue(const CalendarEntry &task)
{
    const QDateTime end = task.end();
    if (isDone(task) || !end.isValid())
        return false;
    if (task.isAllDay())
        return end.date() < calendarToday();
    return momentOfWall(end) < calendarNow();
}

QString TaskPadItem::text(int column) const
{
    const CalendarEntry *task = m_task.get();
    if (!task)
        return QString();
    switch (column) {
    case 0: {
        const QString subject = task->subject();
        return subject.isEmpty() ? QCoreApplication::translate("TaskPad", "[no title]") : subject;
    }
    case 1:
        if (!task->end().isValid())
            return QString();
        if (task->isAllDay())
            return relativeDateFromToday(task->end().date());
        return relativeTimeFromNow(momentOfWall(task->end()));
    default:
        return QString();
    }
}

QFont TaskPadItem::font(int column) const
{
    const CalendarEntry *task = m_task.get();
    if (!task || !isDone(*task) || !treeWidget())
        return kQTreeWidgetItem::font(column);
    QFont struck = treeWidget()->font();
    struck.setStrikeOut(true);
    return struck;
}

QBrush TaskPadItem::foreground(int column) const
{
    const CalendarEntry *task = m_task.get();
    if (task && isOverdue(*task))
        return QBrush(QColor(Qt::red), Qt::SolidPattern);
    return kQTreeWidgetItem::foreground(column);
}

int TaskPadItem::compare(const kQTreeWidgetItem &other, int column, bool ascending) const
{
    const CalendarEntry *mine = m_task.get();
    const CalendarEntry *theirs = static_cast<const TaskPadItem &>(other).task();
    // Rows of deleted tasks wait at the end for the refresh that drops them.
    if (!mine || !theirs) {
        const int order = (mine ? 0 : 1) - (theirs ? 0 : 1);
        return ascending ? order : -order;
    }
    const bool myDone = isDone(*mine);
    if (myDone != isDone(*theirs)) {
        // Done tasks go last whichever way the user sorts: the view
        // reverses the order for a descending sort, so this does too.
        const int order = myDone ? 1 : -1;
        return ascending ? order : -order;
    }
    if (column != DueKey)
        return kQTreeWidgetItem::compare(other, column, ascending);
    const QDateTime myDue = dueKey(*mine);
    const QDateTime theirDue = dueKey(*theirs);
    // A task without a due moment after every dated one.
    if (myDue.isValid() != theirDue.isValid())
        return myDue.isValid() ? -1 : 1;
    if (myDue == theirDue)
        return 0;
    return myDue < theirDue ? -1 : 1;
}
