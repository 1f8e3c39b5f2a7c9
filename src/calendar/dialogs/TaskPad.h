#pragma once

#include "widgets/TovrelListView.h"

// The list of calendar tasks beside a calendar view.
class TaskPad : public TovrelListView
{
    Q_OBJECT
public:
    explicit TaskPad(QWidget *parent = nullptr);

    // Rebuilds the rows from the calendar's tasks.
    void refresh();
    // Deletes the tasks of the selected rows.
    void deleteSelected();
    // Opens an editor for each selected row's task.
    void editSelected();
};
