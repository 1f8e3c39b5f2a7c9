/*
 * Keeps a filter's actions as rows and opens an editor to add or change one. Rows enter through
 * rowAppended, both at construction and when an editor reports a new action, and actions() reads
 * them back in the order shown. The button slots only pass on to FilterRowList.
 */
#include "filterui/FilterActionList.h"

#include "filterui/FilterActionEditor.h"
#include "filterui/FilterActionListItem.h"
#include "widgets/kQTreeWidget.h"

FilterActionList::FilterActionList(const QList<FilterAction> &actions, QWidget *parent)
    : FilterRowList(tr("Actions to perform if the filter is matched"), 200, 0, parent)
{
    for (const FilterAction &action : actions)
        rowAppended(new FilterActionListItem(tree(), action, nextPosition()));
    rowsFilled(true);
}

QList<FilterAction> FilterActionList::actions() const
{
    QList<FilterAction> list;
    // The cast relies on the tree holding nothing but FilterActionListItem rows at its top level.
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        list.append(static_cast<FilterActionListItem *>(tree()->topLevelItem(i))->action());
    return list;
}

QString FilterActionList::removalQuestion(const FilterListRow *row) const
{
    return tr("Please confirm that you wish to remove the action \"%1\".").arg(row->text(0));
}

void FilterActionList::openEditor(FilterListRow *row)
{
    auto *actionRow = static_cast<FilterActionListItem *>(row);
    auto *editor = new FilterActionEditor(actionRow, this);
    // Tracked before it is shown, with a null row for a new action, because slotActionChanged
    // drops a report whose sender editedRow does not know.
    trackEditor(editor, row);
    connect(editor, &FilterActionEditor::actionChanged, this, &FilterActionList::slotActionChanged);
    editor->show();
}

void FilterActionList::slotAddAction()
{
    addItem();
}

void FilterActionList::slotRemoveAction()
{
    removeSelected();
}

void FilterActionList::slotEditAction()
{
    editSelected();
}

void FilterActionList::slotSelectionChanged()
{
    updateButtons();
}

void FilterActionList::slotMoveUp()
{
    moveSelected(-1);
}

void FilterActionList::slotMoveDown()
{
    moveSelected(1);
}

void FilterActionList::slotActionChanged(FilterActionListItem *row, FilterAction action)
{
    // The two row pointers are compared before either is used.
    FilterListRow *tracked = nullptr;
    // An editor whose row went meanwhile was closed; a late report of it
    // must not reach freed memory.
    if (!editedRow(sender(), &tracked) || tracked != row)
        return;
    if (row) {
        row->setAction(action);
        return;
    }
    rowAppended(new FilterActionListItem(tree(), action, nextPosition()));
}
