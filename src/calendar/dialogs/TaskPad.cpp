#include "calendar/dialogs/TaskPad.h"

#include "app/Config.h"
#include "calendar/dialogs/EventEditor.h"
#include "calendar/dialogs/TaskPadItem.h"
#include "events/CalendarEntry.h"
#include "events/CalendarTime.h"
#include "events/GuardedPointer.h"
#include "widgets/RemovalWalk.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>

namespace {

QList<TaskPad *> &taskPads()
{
    static QList<TaskPad *> pads;
    return pads;
}

// DisabledConfirmations: delete tasks (and the grids' events) without
// asking.
constexpr int NoDeleteEntryQuestion = 0x80000;

enum TaskMenuId { TaskMenuProperties = 1, TaskMenuDelete = 2, TaskMenuNewTask = 3 };

} // namespace

TaskPad::TaskPad(QWidget *parent) : TovrelListView(parent)
{
    addColumn(tr("Task"), 150);
    addColumn(tr("Due"), 50);
    // The due key is a column of its own that is never shown, so the view
    // sorts by it like by any other.
    addColumn(QString(), 0);
    header()->hideSection(TaskPadItem::DueKey);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);

    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { slotDoubleClicked(item); });
    connect(this, &kQTreeWidget::contextMenuRequested, this,
            [this](QTreeWidgetItem *item, const QPoint &) { slotContextMenuRequested(item); });
    connect(this, &QTreeWidget::itemChanged, this, &TaskPad::testCheckState);

    taskPads().append(this);
    CalendarRefreshHooks hooks = calendarRefreshHooks();
    if (!hooks.taskPads) {
        hooks.taskPads = refreshTaskPads;
        setCalendarRefreshHooks(hooks);
    }
    refresh();
}

TaskPad::~TaskPad()
{
    taskPads().removeOne(this);
}

void TaskPad::refresh()
{
    m_refreshPending = false;
    const int key = isSortingEnabled() && sortColumn() >= 0 ? sortColumn()
                                                            : int(TaskPadItem::DueKey);
    // Rows go in unsorted: each would be placed before its task is known.
    setSortingEnabled(false);
    m_items.clear();
    clear();
    const OccurrenceList tasks = calendarTasks();
    for (const std::unique_ptr<CalendarOccurrence> &occurrence : tasks) {
        auto *row = new TaskPadItem(this, occurrence->entry);
        row->setChecked(TaskPadItem::isDone(*occurrence->entry));
        m_items.insert(row);
    }
    // A descending order the user chose is not kept.
    header()->setSortIndicator(key, Qt::AscendingOrder);
    setSortingEnabled(true);
}

void TaskPad::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_refreshPending)
                    refresh();
            },
            Qt::QueuedConnection);
}

TaskPadItem *TaskPad::registeredRow(QTreeWidgetItem *item) const
{
    return m_items.contains(item) ? static_cast<TaskPadItem *>(item) : nullptr;
}

QWidget *TaskPad::editorParent()
{
    // The calendar window rather than the pad: switching the view kind
    // destroys the pad, and an editor must not go with it.
    return window();
}

void TaskPad::testCheckState(QTreeWidgetItem *item, int column)
{
    if (column != 0)
        return;
    TaskPadItem *row = registeredRow(item);
    CalendarEntry *task = row ? row->task() : nullptr;
    if (!task)
        return;
    const bool ticked = row->isChecked();
    if (ticked == TaskPadItem::isDone(*task))
        return;
    task->setCompleted(ticked ? 100 : 0);
    row->repaint();
    // Once per task: unticking and ticking again makes no second copy.
    // The copy refreshes the pads, which wait for the event loop, so this
    // row outlives its own signal.
    if (ticked)
        task->createNextOccurrence(false);
}

void TaskPad::slotDoubleClicked(QTreeWidgetItem *item)
{
    TaskPadItem *row = registeredRow(item);
    if (CalendarEntry *task = row ? row->task() : nullptr)
        (new EventEditor(task, editorParent()))->show();
}

void TaskPad::slotContextMenuRequested(QTreeWidgetItem *item)
{
    // The menu acts on the row under the pointer: it becomes the selection,
    // so "&Delete" never takes rows selected before.
    GuardedPointer<CalendarEntry> task;
    if (TaskPadItem *row = registeredRow(item)) {
        clearSelection();
        row->setSelected(true);
        setCurrentItem(row);
        task = row->task();
    }

    kQPopupMenu menu(this);
    menu.addAction(new QAction(tr("&New Task..."), &menu), TaskMenuNewTask);
    menu.addSeparator();
    menu.addAction(new QAction(tr("&Delete"), &menu), TaskMenuDelete);
    menu.addAction(new QAction(tr("&Properties..."), &menu), TaskMenuProperties);
    menu.setItemEnabled(TaskMenuDelete, bool(task));
    menu.setItemEnabled(TaskMenuProperties, bool(task));
    // The menu's event loop may refresh the pad: only the handle is used
    // after it.
    switch (menu.exec(QCursor::pos())) {
    case TaskMenuProperties:
        if (task)
            (new EventEditor(task.get(), editorParent()))->show();
        break;
    case TaskMenuDelete:
        deleteSelected();
        break;
    case TaskMenuNewTask:
        (new EventEditor(true, wallOfMoment(calendarNow()), editorParent()))->show();
        break;
    default:
        break;
    }
}

void TaskPad::deleteSelected()
{
    QList<GuardedPointer<CalendarEntry>> tasks;
    for (QTreeWidgetItem *item : selectedItemsInOrder()) {
        TaskPadItem *row = registeredRow(item);
        if (CalendarEntry *task = row ? row->task() : nullptr)
            tasks.append(task);
    }
    QList<GuardedPointer<CalendarEntry>> chosen;
    RemovalWalk walk(this, NoDeleteEntryQuestion, tr("&Delete"), tr("Do&n't Delete"));
    walk.find = [&tasks](qsizetype index) -> std::optional<RemovalWalk::Record> {
        const CalendarEntry *task = tasks.at(index).get();
        if (!task)
            return std::nullopt;
        RemovalWalk::Record record;
        record.question = tr("Please confirm that you wish to delete the task '%1'.")
                                  .arg(task->subject());
        return record;
    };
    walk.remove = [&tasks, &chosen](qsizetype index) { chosen.append(tasks.at(index)); };
    walk.run(tasks.size());
    // After the questions, in one go: the views and pads refresh once.
    CalendarChangeBatch batch;
    for (const GuardedPointer<CalendarEntry> &task : chosen)
        delete task.get();
}

void TaskPad::editSelected()
{
    for (QTreeWidgetItem *item : selectedItemsInOrder()) {
        TaskPadItem *row = registeredRow(item);
        if (CalendarEntry *task = row ? row->task() : nullptr)
            (new EventEditor(task, editorParent()))->show();
    }
}

const QList<TaskPad *> &openTaskPads()
{
    return taskPads();
}

void refreshTaskPads()
{
    for (TaskPad *pad : taskPads())
        pad->scheduleRefresh();
}
