#pragma once

#include "widgets/kQTreeWidgetItem.h"

class Filter;

// One filter's row on a tab of the filter manager. It reads the filter's
// name, description and state whenever it is drawn, so edits made in a
// properties dialog show without a notice. The manager deletes the row
// before the filter goes, so the pointer never dangles.
class FilterManagerListItem : public kQTreeWidgetItem
{
public:
    FilterManagerListItem(QTreeWidget *tree, Filter *filter);
    ~FilterManagerListItem() override;

    QString text(int column) const override;
    QIcon icon(int column) const override;
    // By the filters' ordering, whatever the column and direction.
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

    Filter *filter() const { return m_filter; }

    // A mailing list's own filter: it is removed with its list only.
    static bool isListFilter(const Filter *filter);

private:
    Filter *m_filter;
};
