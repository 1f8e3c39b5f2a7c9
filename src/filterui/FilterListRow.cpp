/*
 * Compares two rows by subtracting their position numbers, so 2 against 5 gives -3 and sorts
 * first.
 */
#include "filterui/FilterListRow.h"

FilterListRow::FilterListRow(QTreeWidget *tree, int position)
    : kQTreeWidgetItem(tree), m_position(position)
{ }

FilterListRow::~FilterListRow() = default;

int FilterListRow::compare(const kQTreeWidgetItem &other, int, bool) const
{
    return m_position - static_cast<const FilterListRow &>(other).m_position;
}
