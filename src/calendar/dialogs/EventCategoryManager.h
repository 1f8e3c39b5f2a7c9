#pragma once

#include "widgets/ManagerLayout.h"
#include "widgets/kQDialog.h"

class EventCategory;
class QPushButton;
class QTreeWidgetItem;
class TovrelListView;

// The single "Categories" window: every calendar category with its colour
// and label, "&Add", "&Remove" and "&Properties" (the last two also in a
// context menu). It is opened from an event editor, with that editor as
// parent, deletes itself when closed, and follows the categories made and
// destroyed anywhere while it is open.
class EventCategoryManager : public kQDialog
{
    Q_OBJECT
public:
    explicit EventCategoryManager(QWidget *parent = nullptr);
    ~EventCategoryManager() override;

    TovrelListView *list() const { return m_list; }
    QPushButton *addButton() const { return m_buttons.add; }
    QPushButton *removeButton() const { return m_buttons.remove; }
    QPushButton *propertiesButton() const { return m_buttons.properties; }

    void addCategory(EventCategory *category);
    // Deletes the row of the category.
    void removeCategory(const EventCategory *category);
    // A category's label changed: its row moves to its place.
    void categoryChanged();

public slots:
    void slotAddCategory();
    void slotEditCategory();
    void slotRemoveCategory();
    void slotSelectionChanged();
    void slotShowMenu(QTreeWidgetItem *item);

private:
    TovrelListView *m_list = nullptr;
    ManagerLayout::Buttons m_buttons;
};

// The open manager, or null.
EventCategoryManager *openCategoryManager();
// Shows the manager, building it with that parent when none is open; an
// open one is only shown again.
void showCategoryManager(QWidget *parent);

// What the category list tells: the event editors' category lists are
// refilled and the open manager adds or drops the row.
void eventCategoryAdded(EventCategory *category);
void eventCategoryRemoved(EventCategory *category);
// A category's label or colour was edited.
void eventCategoryChanged(EventCategory *category);
// Makes the category list call the two above.
void installEventCategoryHooks();
