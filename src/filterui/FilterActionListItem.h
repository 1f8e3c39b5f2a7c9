#pragma once

#include "filterui/FilterListRow.h"
#include "filters/FilterSettings.h"

// One action of a filter's action list, read as a sentence.
class FilterActionListItem : public FilterListRow
{
public:
    FilterActionListItem(QTreeWidget *tree, const FilterAction &action, int position);
    ~FilterActionListItem() override;

    QString text(int column) const override;

    FilterAction action() const { return m_action; }
    void setAction(const FilterAction &action);

private:
    FilterAction m_action;
};
