#pragma once

#include "filterui/FilterListRow.h"
#include "filters/FilterSettings.h"

// One clause of a filter's criteria list, read as a sentence. The top row
// always opens with "Match if", whatever conjunction it holds: the first
// clause of a filter joins nothing.
class FilterClauseListItem : public FilterListRow
{
public:
    FilterClauseListItem(QTreeWidget *tree, const FilterClause &clause, int position);
    ~FilterClauseListItem() override;

    QString text(int column) const override;

    FilterClause clause() const { return m_clause; }
    void setClause(const FilterClause &clause);

private:
    FilterClause m_clause;
};
