/*
 * Fills the criteria rows from a list of clauses and reads them back in tree order. Adding or
 * editing a clause goes through an editor that is tracked against its row; when the editor
 * reports, the tracked row is compared with the reported one before the clause is stored or a new
 * row is appended. The button slots hand their work to the base class, with step -1 for up and 1
 * for down.
 */
#include "filterui/FilterCriteriaList.h"

#include "filterui/FilterClauseEditor.h"
#include "filterui/FilterClauseListItem.h"
#include "widgets/kQTreeWidget.h"

FilterCriteriaList::FilterCriteriaList(const QList<FilterClause> &clauses, QWidget *parent)
    : FilterRowList(tr("Criteria that must be satisfied for a match"), 300, 300, parent)
{
    fill(clauses);
}

void FilterCriteriaList::fill(const QList<FilterClause> &clauses)
{
    for (const FilterClause &clause : clauses)
        rowAppended(new FilterClauseListItem(tree(), clause, nextPosition()));
    rowsFilled(true);
}

QList<FilterClause> FilterCriteriaList::clauses() const
{
    QList<FilterClause> list;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        list.append(static_cast<FilterClauseListItem *>(tree()->topLevelItem(i))->clause());
    return list;
}

void FilterCriteriaList::setClauses(const QList<FilterClause> &clauses)
{
    clearRows();
    fill(clauses);
}

QString FilterCriteriaList::removalQuestion(const FilterListRow *row) const
{
    return tr("Please confirm that you wish to remove the clause \"%1\".").arg(row->text(0));
}

void FilterCriteriaList::openEditor(FilterListRow *row)
{
    auto *clauseRow = static_cast<FilterClauseListItem *>(row);
    // A new clause has no row and counts as first while the list is empty. The answer is fixed
    // when the editor opens.
    const bool first = row ? row == firstRow() : firstRow() == nullptr;
    auto *editor = new FilterClauseEditor(clauseRow, this, first,
                                          clauseRow ? clauseRow->clause() : FilterClause());
    // Must come before the editor can report: slotClauseChanged() looks the sender up and drops
    // the report when that fails.
    trackEditor(editor, row);
    connect(editor, &FilterClauseEditor::clauseChanged, this,
            &FilterCriteriaList::slotClauseChanged);
    editor->show();
}

void FilterCriteriaList::slotAddClause()
{
    addItem();
}

void FilterCriteriaList::slotRemoveClause()
{
    removeSelected();
}

void FilterCriteriaList::slotEditClause()
{
    editSelected();
}

void FilterCriteriaList::slotSelectionChanged()
{
    updateButtons();
}

void FilterCriteriaList::slotMoveUp()
{
    moveSelected(-1);
}

void FilterCriteriaList::slotMoveDown()
{
    moveSelected(1);
}

void FilterCriteriaList::slotClauseChanged(FilterClauseListItem *row, FilterClause clause)
{
    FilterListRow *tracked = nullptr;
    // An editor whose row went meanwhile was closed; a late report of it
    // must not reach freed memory.
    if (!editedRow(sender(), &tracked) || tracked != row)
        return;
    if (row) {
        row->setClause(clause);
        return;
    }
    auto *added = new FilterClauseListItem(tree(), clause, nextPosition());
    rowAppended(added);
}
