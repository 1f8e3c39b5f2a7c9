/*
 * Holds its own copy of one action and composes the sentence anew at each text() call, so
 * setAction needs only to store the action and repaint.
 */
#include "filterui/FilterActionListItem.h"

#include "filters/FilterTables.h"

FilterActionListItem::FilterActionListItem(QTreeWidget *tree, const FilterAction &action,
                                           int position)
    : FilterListRow(tree, position), m_action(action)
{ }

FilterActionListItem::~FilterActionListItem() = default;

QString FilterActionListItem::text(int column) const
{
    return column == 0 ? filterActionDescription(m_action) : QString();
}

void FilterActionListItem::setAction(const FilterAction &action)
{
    m_action = action;
    repaint();
}
