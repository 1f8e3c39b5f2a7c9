/*
 * Turns a stored clause into the sentence its row shows, built anew from the clause and the row's
 * place whenever the text is asked for.
 */
#include "filterui/FilterClauseListItem.h"

#include "filters/FilterTables.h"

#include <QTreeWidget>

FilterClauseListItem::FilterClauseListItem(QTreeWidget *tree, const FilterClause &clause,
                                           int position)
    : FilterListRow(tree, position), m_clause(clause)
{ }

FilterClauseListItem::~FilterClauseListItem() = default;

QString FilterClauseListItem::text(int column) const
{
    if (column != 0)
        return QString();
    const QTreeWidget *tree = treeWidget();
    // True for the top row alone; a row outside a tree does not count as first.
    const bool first = tree && tree->topLevelItem(0) == this;
    return filterClauseDescription(m_clause, first);
}

void FilterClauseListItem::setClause(const FilterClause &clause)
{
    m_clause = clause;
    repaint();
}
