/*
 * Shows the mailing lists in a single window and passes the user's actions to the wizard, the
 * editors or the lists themselves. Rows hold list pointers and are kept current by observer
 * callbacks and by the free functions at the end, which lead to the same addList, updateList and
 * removeList. Actions work on ids taken from the selection and look each list up again just before
 * use.
 */
#include "settings/ListManager.h"

#include "accounts/MailingList.h"
#include "settings/ListEditor.h"
#include "settings/ListManagerListItem.h"
#include "settings/ListWizard.h"
#include "widgets/RemovalWalk.h"
#include "widgets/TovrelListView.h"

#include <QPointer>
#include <QPushButton>

namespace {

QPointer<ListManager> openListManager;

// DisabledConfirmations: remove mailing lists without asking.
constexpr int noRemoveListQuestion = 0x400;

} // namespace

ListManager::ListManager(QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(tr("Mailing Lists"));
    m_list = ManagerLayout::makeList(this, {tr("Mailing list"), tr("E-mail address")}, {150, 200});
    m_buttons = ManagerLayout::build(this, m_list, tr("&Add"), tr("&Remove"), tr("&Properties"),
                                     {tr("&Subscribe"), tr("&Unsubscribe")});
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ListManager::slotEditList);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ListManager::slotSelectionChanged);
    connect(m_buttons.add, &QPushButton::clicked, this, &ListManager::slotAddList);
    connect(m_buttons.remove, &QPushButton::clicked, this, &ListManager::slotRemoveList);
    connect(m_buttons.properties, &QPushButton::clicked, this, &ListManager::slotEditList);
    connect(subscribeButton(), &QPushButton::clicked, this, &ListManager::slotSubscribe);
    connect(unsubscribeButton(), &QPushButton::clicked, this, &ListManager::slotUnsubscribe);

    // Column -1 turns sorting off, so addList skips its sort for each row while the window fills;
    // column 0 then sorts them once.
    m_list->sortByColumn(-1, true);
    for (MailingList *list : mailingLists())
        addList(list);
    m_list->sortByColumn(0, true);
    m_list->setMinimumSize(m_list->sizeHint());
    // Sets the buttons' starting state, as no change of selection need have happened yet.
    slotSelectionChanged();
    addMailingListObserver(this);
}

ListManager::~ListManager()
{
    removeMailingListObserver(this);
    // A QPointer clears itself only when the base class is destroyed. Clearing it here keeps the
    // free functions from reaching a window that is already partly torn down.
    if (openListManager == this)
        openListManager = nullptr;
}

void ListManager::addList(MailingList *list)
{
    // The same list can be reported twice, by the observer and by listManagerListAdded; the second
    // report finds the row and adds nothing.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (static_cast<ListManagerListItem *>(m_list->topLevelItem(i))->list() == list)
            return;
    }
    new ListManagerListItem(m_list, list);
    // The row had no name while it was inserted: place it now.
    if (m_list->sortColumn() >= 0)
        m_list->sort();
}

void ListManager::updateList(const MailingList *list)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto *row = static_cast<ListManagerListItem *>(m_list->topLevelItem(i));
        if (row->list() == list)
            row->repaint();
    }
    // A changed name can move the row, so the order is restored after the repaint.
    if (m_list->sortColumn() >= 0)
        m_list->sort();
}

void ListManager::removeList(const MailingList *list)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto *row = static_cast<ListManagerListItem *>(m_list->topLevelItem(i));
        if (row->list() == list) {
            // Deleting the item also takes it out of the tree. It has to go with the list, since
            // selectedListIds reads the id through the row's list pointer.
            delete row;
            slotSelectionChanged();
            return;
        }
    }
}

// The window hears of the lists itself while it exists; the free
// functions below reach the open one from code that tells it directly.
void ListManager::mailingListAdded(MailingList *list)
{
    addList(list);
}

void ListManager::mailingListUpdated(MailingList *list)
{
    updateList(list);
}

void ListManager::mailingListRemoved(MailingList *list)
{
    removeList(list);
}

// An id stays usable after its list has gone, so callers that look it up again get null instead of
// a dangling pointer.
QList<int> ListManager::selectedListIds() const
{
    QList<int> ids;
    for (QTreeWidgetItem *item : m_list->selectedItemsInOrder())
        ids.append(static_cast<ListManagerListItem *>(item)->list()->id());
    return ids;
}

void ListManager::slotSelectionChanged()
{
    ManagerLayout::followSelection(m_buttons, m_list->selectedCount());
}

void ListManager::slotAddList()
{
    // The new list's row arrives through listManagerListAdded.
    (new ListWizard(this))->show();
}

void ListManager::slotEditList()
{
    // The ids are collected once, before the first editor opens; each selected list gets an editor
    // of its own, and none waits for another.
    for (int id : selectedListIds()) {
        if (MailingList *list = MailingList::findById(id))
            (new ListEditor(list, this))->show();
    }
}

void ListManager::slotRemoveList()
{
    const QList<int> ids = selectedListIds();
    RemovalWalk walk(this, noRemoveListQuestion, tr("&Remove"), tr("&Don't Remove"));
    // Looked up afresh for each index: a list that has gone in the meantime yields no record. ids
    // is declared before walk and so outlives the lambdas that capture it by reference.
    walk.find = [&ids](qsizetype index) -> std::optional<RemovalWalk::Record> {
        const MailingList *list = MailingList::findById(ids.at(index));
        if (!list)
            return std::nullopt;
        RemovalWalk::Record record;
        record.question = tr("Please confirm that you wish to remove the mailing list '%1'.")
                                  .arg(list->name());
        return record;
    };
    walk.remove = [&ids](qsizetype index) {
        // Its filter and its own folder go with it; its row goes through
        // listManagerListDeleted. A group it merely used stays.
        MailingList::findById(ids.at(index))->remove();
    };
    walk.run(ids.size());
}

void ListManager::slotSubscribe()
{
    for (int id : selectedListIds()) {
        if (const MailingList *list = MailingList::findById(id))
            (void)list->subscribe(this);
    }
}

void ListManager::slotUnsubscribe()
{
    for (int id : selectedListIds()) {
        if (const MailingList *list = MailingList::findById(id))
            (void)list->unsubscribe(this);
    }
}

void showListManager(QWidget *parent)
{
    // The parent counts only when a window is created; an open window keeps the parent it was made
    // with.
    if (!openListManager)
        openListManager = new ListManager(parent);
    ManagerLayout::showAgain(openListManager);
}

ListManager *listManagerWindow()
{
    return openListManager;
}

// With no window open the news is dropped, as the next window reads mailingLists() when it is
// built.
void listManagerListAdded(MailingList *list)
{
    if (openListManager)
        openListManager->addList(list);
}

void listManagerListUpdated(MailingList *list)
{
    if (openListManager)
        openListManager->updateList(list);
}

void listManagerListDeleted(MailingList *list)
{
    if (openListManager)
        openListManager->removeList(list);
}
