/*
 * Shows the categories as rows, starts their editing and removal, and keeps the rows in step with
 * the category list. Changes arrive through hooks: eventCategoryAdded and eventCategoryRemoved
 * refill the event editors' lists, then pass the category to the window in openManager, if one is
 * open. The add, edit and remove slots therefore touch no rows themselves; they open an
 * EventCategoryEditor or delete a category, and the row follows. The constructor installs the
 * hooks this depends on.
 */
#include "calendar/dialogs/EventCategoryManager.h"

#include "calendar/dialogs/EventCategoryEditor.h"
#include "calendar/dialogs/EventCategoryListItem.h"
#include "calendar/dialogs/EventEditor.h"
#include "events/EventCategory.h"
#include "events/GuardedPointer.h"
#include "widgets/RemovalWalk.h"
#include "widgets/TovrelListView.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <QPushButton>

namespace {

// Set only by showCategoryManager, so the hooks reach the window opened there and no manager
// constructed directly.
QPointer<EventCategoryManager> openManager;

// DisabledConfirmations: remove categories without asking.
constexpr int NoRemoveCategoryQuestion = 0x100000;

enum CategoryMenuId { CategoryMenuProperties = 1, CategoryMenuRemove = 2 };

constexpr int LabelColumn = 1;

// The cast is unchecked and relies on the manager inserting nothing but EventCategoryListItem
// rows.
EventCategoryListItem *rowAt(TovrelListView *list, int index)
{
    return static_cast<EventCategoryListItem *>(list->topLevelItem(index));
}

// The selected rows' categories in list order, held by handles: a question
// of the walk lets other windows remove categories.
QList<GuardedPointer<EventCategory>> selectedCategories(const TovrelListView *list)
{
    QList<GuardedPointer<EventCategory>> categories;
    for (QTreeWidgetItem *item : list->selectedItemsInOrder()) {
        if (EventCategory *category = static_cast<EventCategoryListItem *>(item)->category())
            categories.append(category);
    }
    return categories;
}

} // namespace

EventCategoryManager::EventCategoryManager(QWidget *parent) : kQDialog(parent)
{
    installEventCategoryHooks();
    setWindowTitle(tr("Categories"));
    m_list = ManagerLayout::makeList(this, {tr("Colour"), tr("Category")}, {50, 250});
    m_list->setMinimumWidth(300);
    m_buttons = ManagerLayout::build(this, m_list, tr("&Add"), tr("&Remove"), tr("&Properties"));
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &EventCategoryManager::slotEditCategory);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &EventCategoryManager::slotSelectionChanged);
    // The request's position is dropped, as slotShowMenu opens the menu at the cursor.
    connect(m_list, &kQTreeWidget::contextMenuRequested, this,
            [this](QTreeWidgetItem *item, const QPoint &) { slotShowMenu(item); });
    connect(m_buttons.add, &QPushButton::clicked, this, &EventCategoryManager::slotAddCategory);
    connect(m_buttons.remove, &QPushButton::clicked, this,
            &EventCategoryManager::slotRemoveCategory);
    connect(m_buttons.properties, &QPushButton::clicked, this,
            &EventCategoryManager::slotEditCategory);

    for (EventCategory *category : eventCategoryList())
        new EventCategoryListItem(m_list, category);
    // Filling the list selects nothing, so no selection signal has set the buttons yet.
    slotSelectionChanged();
    // This also gives the list the sort column without which categoryChanged would not sort.
    m_list->sortByColumn(LabelColumn, true);
    // expandedTo takes the larger value of each dimension: a hint of 256 by 192 becomes 300 by
    // 192.
    m_list->setMinimumSize(m_list->sizeHint().expandedTo(QSize(300, 0)));
}

EventCategoryManager::~EventCategoryManager()
{
    // The QPointer would clear itself only once the base destructors run; clearing it here keeps
    // the hooks from reaching a window already partly torn down. The comparison leaves another
    // manager's entry alone.
    if (openManager == this)
        openManager = nullptr;
}

void EventCategoryManager::addCategory(EventCategory *category)
{
    new EventCategoryListItem(m_list, category);
    // The row had no label while it was inserted: place it now.
    categoryChanged();
}

void EventCategoryManager::removeCategory(const EventCategory *category)
{
    // Backwards, because deleting a row shifts the later ones down: with row 1 gone, the old row 2
    // becomes row 1, which has already been checked.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        EventCategoryListItem *row = rowAt(m_list, i);
        // The category is being destroyed: its handle already reads null.
        if (!row->category() || row->category() == category)
            delete row;
    }
    // The deleted row may have been selected, so the buttons are matched to the new count.
    slotSelectionChanged();
}

void EventCategoryManager::categoryChanged()
{
    if (m_list->sortColumn() >= 0)
        m_list->sort();
    // Needed even when no row moves, since a colour edit changes only the swatch.
    m_list->viewport()->update();
}

void EventCategoryManager::slotSelectionChanged()
{
    ManagerLayout::followSelection(m_buttons, m_list->selectedCount());
}

void EventCategoryManager::slotAddCategory()
{
    // The new category's row arrives through eventCategoryAdded.
    (new EventCategoryEditor(nullptr, this))->show();
}

void EventCategoryManager::slotEditCategory()
{
    // Each selected category gets its own editor. show() returns at once and the editors delete
    // themselves on closing, so no pointer is kept.
    for (const GuardedPointer<EventCategory> &category : selectedCategories(m_list)) {
        if (category)
            (new EventCategoryEditor(category.get(), this))->show();
    }
}

void EventCategoryManager::slotRemoveCategory()
{
    // A fixed copy of the selection, because each deletion also drops a row from the list. Deleted
    // categories leave null handles and the indexes stay put: after index 0 is deleted, index 2
    // still names the third category. Both callbacks hold this list by reference, so it must
    // outlive run().
    const QList<GuardedPointer<EventCategory>> categories = selectedCategories(m_list);
    RemovalWalk walk(this, NoRemoveCategoryQuestion, tr("&Remove"), tr("&Don't Remove"));
    walk.find = [&categories](qsizetype index) -> std::optional<RemovalWalk::Record> {
        // Checked at each step, as the category may have gone since the selection was copied;
        // nullopt then reports that there is no record to ask about.
        const EventCategory *category = categories.at(index).get();
        if (!category)
            return std::nullopt;
        RemovalWalk::Record record;
        record.question = tr("Please confirm that you wish to remove the category '%1'.")
                                  .arg(category->label());
        return record;
    };
    walk.remove = [&categories](qsizetype index) {
        // Its row goes through eventCategoryRemoved; entries keep the id,
        // which then names no category.
        delete categories.at(index).get();
    };
    walk.run(categories.size());
}

void EventCategoryManager::slotShowMenu(QTreeWidgetItem *item)
{
    if (!item)
        return;
    m_list->clearSelection();
    item->setSelected(true);
    m_list->setCurrentItem(item);
    // A row can briefly outlast its category; both actions are then disabled.
    const bool hasCategory = static_cast<EventCategoryListItem *>(item)->category() != nullptr;

    kQPopupMenu menu(this);
    menu.addAction(new QAction(tr("&Remove"), &menu), CategoryMenuRemove);
    menu.addAction(new QAction(tr("&Properties"), &menu), CategoryMenuProperties);
    menu.setItemEnabled(CategoryMenuRemove, hasCategory);
    menu.setItemEnabled(CategoryMenuProperties, hasCategory);
    // Both act on the selection, which is this row alone.
    switch (menu.exec(QCursor::pos())) {
    case CategoryMenuProperties:
        slotEditCategory();
        break;
    case CategoryMenuRemove:
        slotRemoveCategory();
        break;
    default:
        break;
    }
}

EventCategoryManager *openCategoryManager()
{
    return openManager;
}

void showCategoryManager(QWidget *parent)
{
    if (!openManager)
        openManager = new EventCategoryManager(parent);
    ManagerLayout::showAgain(openManager);
}

void eventCategoryAdded(EventCategory *category)
{
    refreshEventEditorCategories();
    if (openManager)
        openManager->addCategory(category);
}

// Runs while the category is being destroyed, so the pointer serves for comparison only and must
// not be read through.
void eventCategoryRemoved(EventCategory *category)
{
    refreshEventEditorCategories();
    if (openManager)
        openManager->removeCategory(category);
}

// Unlike the two above, this leaves the event editors' lists alone: whoever changes a label also
// calls refreshEventEditorCategories, as EventCategoryEditor does. The argument is unused because
// the manager sorts and repaints the whole list.
void eventCategoryChanged(EventCategory *)
{
    if (openManager)
        openManager->categoryChanged();
}

void installEventCategoryHooks()
{
    setEventCategoryHooks({eventCategoryAdded, eventCategoryRemoved});
}
