#pragma once

#include "widgets/kQTreeWidgetItem.h"

// A row of a filter's clause or action list. Rows sort by their position
// number alone, whatever the column or direction: moving a row is
// exchanging position numbers and sorting again, so a moved row keeps its
// selection.
class FilterListRow : public kQTreeWidgetItem
{
public:
    FilterListRow(QTreeWidget *tree, int position);
    ~FilterListRow() override;

    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }

    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

private:
    int m_position;
};
