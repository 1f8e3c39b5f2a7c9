#pragma once

#include "widgets/kQDialog.h"

// "Categories": the one window that lists, adds, changes and removes the
// calendar's categories. It deletes itself when closed.
class EventCategoryManager : public kQDialog
{
    Q_OBJECT
public:
    explicit EventCategoryManager(QWidget *parent = nullptr);
};

// Shows the manager, building it with that parent when none is open; an
// open one is only shown again.
void showCategoryManager(QWidget *parent);
