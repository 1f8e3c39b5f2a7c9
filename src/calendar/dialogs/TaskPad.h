#pragma once

#include "widgets/TovrelListView.h"

#include <QList>
#include <QSet>

class CalendarEntry;
class TaskPadItem;

// The calendar's list of tasks: one row per task (TaskPadItem) with a box
// that marks it done. Double-click opens the task's editor; the context
// menu offers a new task, deleting and the task's properties. A new pad
// sorts by due moment (the key past its two visible columns); a header
// click sorts by that column, and every refresh sorts ascending again.
//
// Every open pad is rebuilt after each change of the calendar, at the next
// turn of the event loop rather than at once: the change may come from a
// slot of one of its own rows (ticking a recurring task creates its next
// occurrence), and many changes in one go rebuild it once.
class TaskPad : public TovrelListView
{
    Q_OBJECT
public:
    explicit TaskPad(QWidget *parent = nullptr);
    ~TaskPad() override;

    // Rebuilds the rows now.
    void refresh();
    // Rebuilds them at the next turn of the event loop, once however often
    // asked before.
    void scheduleRefresh();
    bool isRefreshPending() const { return m_refreshPending; }

    // Deletes the selected tasks, asking about each unless told not to.
    void deleteSelected();
    // One editor per selected task.
    void editSelected();

    // The sort key: 0 and 1 the visible columns, TaskPadItem::DueKey the
    // due moment.
    int sortKey() const { return sortColumn(); }

public slots:
    void slotDoubleClicked(QTreeWidgetItem *item);
    void slotContextMenuRequested(QTreeWidgetItem *item);
    void testCheckState(QTreeWidgetItem *item, int column);

private:
    TaskPadItem *registeredRow(QTreeWidgetItem *item) const;
    QWidget *editorParent();

    // The rows made by the last refresh whose box changes count; a row's
    // box is set before it is registered, so filling changes no task.
    QSet<const QTreeWidgetItem *> m_items;
    bool m_refreshPending = false;
};

// Every existing pad, in the order they were made.
const QList<TaskPad *> &openTaskPads();
// Every pad rebuilds at the next turn of the event loop.
void refreshTaskPads();
