/*
 * Shows the filters as rows on a tab for each occasion and on a last tab for them all, and runs
 * the commands on the current tab's selected rows. Rows hold pointers to filters, so the free
 * functions at the end pass additions, removals and changes on to the one open window, found
 * through theFilterManager. A move exchanges the ordering numbers of filters and then sorts the
 * tabs by them. A removal deletes the filter itself and leaves its rows to the removal notice.
 * slotSelectionChanged must run after changes to rows or selection, because it alone sets which
 * buttons are enabled.
 */
#include "filterui/FilterManager.h"

#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filterui/FilterApplyDialog.h"
#include "filterui/FilterEditor.h"
#include "filterui/FilterManagerListItem.h"
#include "filterui/FilterWizard.h"
#include "widgets/MsgBox.h"
#include "widgets/kQTreeWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// Becomes null when the window is destroyed, which is how the functions below tell that no manager
// is open.
QPointer<FilterManager> theFilterManager;

// The same bit of Cfg::DisabledConfirmations as NoRowRemovalQuestion in FilterRowList.cpp; the two
// values must stay equal for one answer to silence both questions.
constexpr int NoManagerRemovalQuestion = 0x80;

// The occasion bit of each tab but "All".
constexpr quint32 FilterManagerTabBits[FilterManager::AllTab]
        = {FilterSettings::FilterReceivingMail, FilterSettings::FilterReceivingNews,
           FilterSettings::FilterSendingMail,   FilterSettings::FilterSendingNews,
           FilterSettings::FilterOpeningGroups, FilterSettings::FilterTidying};

// Compares pointers only and does not read the filter. Null means that the filter has no row on
// this tab, which callers treat as a normal case.
FilterManagerListItem *managerRowOf(QTreeWidget *list, const Filter *filter)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        auto *row = static_cast<FilterManagerListItem *>(list->topLevelItem(i));
        if (row->filter() == filter)
            return row;
    }
    return nullptr;
}

bool askFilterManagerPlaces(QWidget *parent, const QString &title, int *places)
{
    bool ok = false;
    // Starts at 10 and accepts 0 up to INT_MAX, so the caller can negate the number without
    // overflow. On Cancel getInt still returns a number, so only ok decides whether places is
    // written.
    const int value = QInputDialog::getInt(
            parent, title, QCoreApplication::translate("FilterManager", "Number of places"), 10, 0,
            INT_MAX, 1, &ok);
    if (ok)
        *places = value;
    return ok;
}

} // namespace

// Returns a reference to one shared function object, so assigning to it replaces the question for
// both move commands.
FilterManager::PlacesPrompt &FilterManager::placesPrompt()
{
    static PlacesPrompt prompt = askFilterManagerPlaces;
    return prompt;
}

FilterManager::FilterManager(QWidget *parent) : kQDialog(parent)
{
    // Closing destroys the window, so the next showFilterManager builds a new one from the current
    // filters.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Filters"));
    auto *layout = new QVBoxLayout(this);
    auto *upper = new QHBoxLayout;
    layout->addLayout(upper, 1);
    m_tabs = new QTabWidget(this);
    const QString labels[TabCount] = {tr("Mail"), tr("News"), tr("Sent Mail"), tr("Sent News"),
                                      tr("Open"), tr("Tidy"), tr("All")};
    for (int tab = 0; tab < TabCount; ++tab) {
        auto *list = new kQTreeWidget(m_tabs);
        list->addColumn(tr("Filter"), 150);
        list->addColumn(tr("Description"), 200);
        list->setAllColumnsShowFocus(true);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Rows stay in the order they were added until sortItems is called; a click on a header
        // does not rearrange them.
        list->setSortingEnabled(false);
        list->setMinimumWidth(500);
        m_lists[tab] = list;
        m_tabs->addTab(list, labels[tab]);
        connect(list, &QTreeWidget::itemSelectionChanged, this,
                &FilterManager::slotSelectionChanged);
        connect(list, &QTreeWidget::itemDoubleClicked, this, &FilterManager::slotEditFilter);
    }
    // Connected only after the tabs exist: adding the first tab already emits currentChanged, and
    // the slot would then index m_buttons while it is still empty.
    connect(m_tabs, &QTabWidget::currentChanged, this, &FilterManager::slotSelectionChanged);
    upper->addWidget(m_tabs, 1);

    auto *buttons = new QVBoxLayout;
    // slotSelectionChanged addresses the buttons by their index in this table, so a command added,
    // dropped or moved here needs the same change there.
    const QList<QPair<QString, void (FilterManager::*)()>> commands
            = {{tr("&Add"), &FilterManager::slotAddFilter},
               {tr("&Remove"), &FilterManager::slotRemoveFilter},
               {tr("&Properties"), &FilterManager::slotEditFilter},
               {tr("&Clone"), &FilterManager::slotCloneFilter},
               {tr("Use &Now"), &FilterManager::slotApplyFilter},
               {tr("Move Up &By..."), &FilterManager::slotMoveUpBy},
               {tr("Move &Up"), &FilterManager::slotMoveUp},
               {tr("Move &Down"), &FilterManager::slotMoveDown},
               {tr("Move Down B&y..."), &FilterManager::slotMoveDownBy}};
    for (const auto &[text, slot] : commands) {
        auto *button = new QPushButton(text, this);
        // Keeps Enter in the dialog from pressing whichever command button would otherwise act as
        // the default.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        m_buttons.append(button);
    }
    buttons->addStretch(1);
    upper->addLayout(buttons);
    addCloseButtonRow(layout);

    for (Filter *filter : filterList())
        addFilterRows(filter);
    // No selection exists yet, so this leaves only "&Add" enabled among the command buttons.
    slotSelectionChanged();
    resize(720, 420);
}

// Clears the pointer before the base classes delete the child widgets, so a filter notice arriving
// during that time finds no manager and does nothing.
FilterManager::~FilterManager()
{
    if (theFilterManager == this)
        theFilterManager = nullptr;
}

kQTreeWidget *FilterManager::currentList() const
{
    // QTabWidget reports -1 when it has no current tab; the clamp turns that into the first list.
    return m_lists[std::clamp(m_tabs->currentIndex(), 0, TabCount - 1)];
}

// The text must match exactly, with its ampersand and in the current translation: "&Add" finds a
// button, "Add" gives null.
QPushButton *FilterManager::button(const QString &text) const
{
    for (QPushButton *button : m_buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

int FilterManager::wizardOccasion() const
{
    // Indexed by tab, but the numbers do not run in tab order: News gives 3 and Sent Mail gives 2.
    // "All" has no occasion of its own and gives 1, like Mail.
    static constexpr int Occasions[TabCount] = {1, 3, 2, 4, 5, 6, 1};
    return Occasions[std::clamp(m_tabs->currentIndex(), 0, TabCount - 1)];
}

void FilterManager::addFilterRows(Filter *filter)
{
    // Each row is owned by the tree it is constructed in. It goes to the end of the list and no
    // sort follows, so the constructor relies on the order of filterList().
    for (int tab = 0; tab < AllTab; ++tab) {
        if (filter->hasFlag(FilterManagerTabBits[tab]))
            new FilterManagerListItem(m_lists[tab], filter);
    }
    new FilterManagerListItem(m_lists[AllTab], filter);
}

void FilterManager::removeFilterRows(Filter *filter)
{
    // A tab without the filter yields null, and deleting null does nothing.
    for (kQTreeWidget *list : m_lists)
        delete managerRowOf(list, filter);
    slotSelectionChanged();
}

void FilterManager::updateFilterRows(Filter *filter)
{
    // "All" is left out because its row does not depend on the occasions. A row that is still
    // wanted is kept, and with it its selection.
    for (int tab = 0; tab < AllTab; ++tab) {
        FilterManagerListItem *row = managerRowOf(m_lists[tab], filter);
        const bool wanted = filter->hasFlag(FilterManagerTabBits[tab]);
        if (row && !wanted) {
            delete row;
        } else if (!row && wanted) {
            new FilterManagerListItem(m_lists[tab], filter);
            // The new row was appended at the end, while the filter's ordering may place it
            // further up.
            m_lists[tab]->sortItems(0, Qt::AscendingOrder);
        }
    }
    // Rows read name, description and icon from the filter when drawn, so a repaint is enough to
    // show the edits.
    for (kQTreeWidget *list : m_lists)
        list->viewport()->update();
    slotSelectionChanged();
}

void FilterManager::slotSelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = currentList()->selectedItems();
    const qsizetype n = selected.size();
    // One ordinary filter in the selection is enough to enable Remove. With a list's filter and an
    // ordinary one selected, slotRemoveFilter skips the first and deletes the second.
    bool removable = false;
    for (QTreeWidgetItem *row : selected) {
        if (!FilterManagerListItem::isListFilter(
                    static_cast<FilterManagerListItem *>(row)->filter()))
            removable = true;
    }
    m_buttons.at(0)->setEnabled(true);
    m_buttons.at(1)->setEnabled(n >= 1 && removable);
    // Indexes 2 to 4 are Properties, Clone and Use Now, which need exactly one row; 5 to 8 are the
    // four moves, which take a whole selection.
    for (int i = 2; i <= 4; ++i)
        m_buttons.at(i)->setEnabled(n == 1);
    for (int i = 5; i <= 8; ++i)
        m_buttons.at(i)->setEnabled(n >= 1);
}

// Walks the rows in screen order, because selectedItems() promises no order and the exchanges in
// moveSelectedRows depend on it: bottom first for moves up, top first for moves down.
QList<FilterManagerListItem *> FilterManager::selectedRows(kQTreeWidget *list,
                                                           bool fromBottom) const
{
    QList<FilterManagerListItem *> rows;
    if (fromBottom) {
        for (QTreeWidgetItem *row = list->lastItem(); row; row = list->previousItem(row)) {
            if (row->isSelected())
                rows.append(static_cast<FilterManagerListItem *>(row));
        }
    } else {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->isSelected())
                rows.append(static_cast<FilterManagerListItem *>(list->topLevelItem(i)));
        }
    }
    return rows;
}

void FilterManager::moveSelectedRows(kQTreeWidget *list, const QList<FilterManagerListItem *> &rows,
                                     int n)
{
    // Without the check for no rows, a large n would run through all its passes for nothing, since
    // only a missing neighbour ends the loop early.
    if (n == 0 || rows.isEmpty())
        return;
    // Widened first, because the lowest int has no positive counterpart in an int.
    const qint64 passes = n < 0 ? -qint64(n) : qint64(n);
    // Each pass moves the block one place. Asked for 10 places with three rows above the block,
    // three passes move it and the fourth returns.
    for (qint64 pass = 0; pass < passes; ++pass) {
        // The pairs are complete before a number changes, so a pass that meets the end leaves no
        // half-moved block.
        QList<QPair<Filter *, Filter *>> pairs;
        for (FilterManagerListItem *row : rows) {
            QTreeWidgetItem *neighbour = n < 0 ? list->previousItem(row) : list->nextItem(row);
            if (!neighbour)
                return; // the block reached an end: this pass changes nothing
            pairs.append(qMakePair(row->filter(),
                                   static_cast<FilterManagerListItem *>(neighbour)->filter()));
        }
        // Orderings A1 B2 C3 D4 with C and D moving up: the pairs are D-C, then C-B. The first
        // makes D3 C4, the second C2 B4, which sorts as A C D B. Taken top first, the block would
        // not stay together.
        for (const auto &[mine, theirs] : std::as_const(pairs)) {
            // The neighbour is the next row on this tab, so filters not shown here are jumped
            // over: orderings 1, 2, 3 with the middle filter absent become 3, 2, 1, and the middle
            // one keeps its place.
            const int ordering = mine->ordering();
            mine->setOrdering(theirs->ordering());
            theirs->setOrdering(ordering);
            sortFilters();
            setFiltersDirty(true);
        }
        // Every tab follows the new order at once, not only this one.
        for (kQTreeWidget *each : m_lists)
            each->sortItems(0, Qt::AscendingOrder);
    }
}

void FilterManager::slotAddFilter()
{
    auto *wizard = new FilterWizard(wizardOccasion(), this);
    wizard->show();
}

void FilterManager::slotEditFilter()
{
    for (FilterManagerListItem *row : selectedRows(currentList(), false)) {
        auto *editor = new FilterEditor(this, row->filter());
        editor->show();
    }
}

void FilterManager::slotCloneFilter()
{
    for (FilterManagerListItem *row : selectedRows(currentList(), false)) {
        // Works on a copy, so the original keeps its name. The editor gets settings and no filter,
        // and a clone comes into being only when that dialog is applied.
        FilterSettings settings = row->filter()->settings();
        settings.setName(tr("Clone of '%1'").arg(row->filter()->name()));
        auto *editor = new FilterEditor(this);
        editor->loadSettings(settings);
        editor->show();
    }
}

void FilterManager::slotApplyFilter()
{
    for (FilterManagerListItem *row : selectedRows(currentList(), false)) {
        auto *dialog = new FilterApplyDialog(row->filter(), this);
        dialog->show();
    }
}

void FilterManager::slotRemoveFilter()
{
    bool ask = !(configInt(Cfg::DisabledConfirmations) & NoManagerRemovalQuestion);
    // By id: a question's answer may let other windows remove filters.
    QList<int> chosen;
    for (FilterManagerListItem *row : selectedRows(currentList(), false))
        chosen.append(row->filter()->id());
    for (int id : std::as_const(chosen)) {
        Filter *filter = findFilterById(id);
        // The filter may have gone during an earlier question, and a mailing list's own filter is
        // skipped even when it was selected along with others.
        if (!filter || FilterManagerListItem::isListFilter(filter))
            continue;
        if (ask) {
            bool checked = false;
            const int answer
                    = MsgBox::ask3(this,
                                   tr("Please confirm that you wish to remove the filter '%1'.")
                                           .arg(filter->name()),
                                   tr("&Remove"), tr("&All Selected"), tr("&Don't Remove"),
                                   tr("Don't ask me this again"), &checked, 3);
            // The choice is stored whichever button was pressed. Together with "Remove" it also
            // lets the rest of this selection go without further questions.
            if (checked) {
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | NoManagerRemovalQuestion);
                ask = false;
            }
            if (answer != 1 && answer != 2) {
                // A refusal is never turned into silent removals of the
                // rest of the selection.
                if (checked)
                    break;
                continue;
            }
            // "All Selected" ends the questions for this run only; the stored setting is
            // unchanged.
            if (answer == 2)
                ask = false;
            // Looked up again because the pointer fetched before the question may be stale by now.
            filter = findFilterById(id);
            if (!filter)
                continue;
        }
        delete filter;
    }
    slotSelectionChanged();
}

void FilterManager::slotMoveUp()
{
    kQTreeWidget *list = currentList();
    moveSelectedRows(list, selectedRows(list, true), -1);
}

void FilterManager::slotMoveDown()
{
    kQTreeWidget *list = currentList();
    moveSelectedRows(list, selectedRows(list, false), 1);
}

void FilterManager::slotMoveUpBy()
{
    int places = 0;
    if (!placesPrompt()(this, tr("Move Filters Up"), &places))
        return;
    // The rows are collected after the question has closed, so none of them can have been deleted
    // while it was open.
    kQTreeWidget *list = currentList();
    moveSelectedRows(list, selectedRows(list, true), -places);
}

void FilterManager::slotMoveDownBy()
{
    int places = 0;
    if (!placesPrompt()(this, tr("Move Filters Down"), &places))
        return;
    kQTreeWidget *list = currentList();
    moveSelectedRows(list, selectedRows(list, false), places);
}

void FilterManager::closeChildWindows()
{
    // Closing a properties dialog is its Cancel: nothing is applied.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            child->close();
    }
}

// The child windows close first, while the manager they belong to is still intact.
void FilterManager::done(int result)
{
    closeChildWindows();
    kQDialog::done(result);
}

void showFilterManager(QWidget *parent)
{
    // The parent matters only when a window is made; an existing window keeps the one it has.
    if (!theFilterManager)
        theFilterManager = new FilterManager(parent);
    // Shown again, not raised or activated.
    if (theFilterManager->isMinimized())
        theFilterManager->showNormal();
    else
        theFilterManager->show();
}

FilterManager *filterManagerWindow()
{
    return theFilterManager;
}

// With no window open nothing needs recording, since a later one builds its rows from
// filterList().
void filterManagerFilterAdded(Filter *filter)
{
    if (theFilterManager)
        theFilterManager->addFilterRows(filter);
}

void filterManagerFilterRemoved(Filter *filter)
{
    if (theFilterManager)
        theFilterManager->removeFilterRows(filter);
}

void filterManagerFilterChanged(Filter *filter)
{
    if (theFilterManager)
        theFilterManager->updateFilterRows(filter);
}

void installFilterManagerNotifications()
{
    // Starts from the services already installed, so that setting these two leaves the other
    // entries as they were.
    FilterServices services = filterServices();
    services.filterAdded = filterManagerFilterAdded;
    services.filterRemoved = filterManagerFilterRemoved;
    setFilterServices(services);
}
