/*
 * Adds column set-up, walking and selection helpers to QTreeWidget. Columns are built from
 * m_headerLabels, which addColumn() and clearColumns() keep equal in length to the column count.
 * nextItem() and previousItem() step through the rows in opposite directions by way of rowIndex(),
 * and lastItem() gives the starting point for a walk backwards.
 */
#include "widgets/kQTreeWidget.h"

#include <QContextMenuEvent>
#include <QHeaderView>

kQTreeWidget::kQTreeWidget(QWidget *parent) : QTreeWidget(parent) { }

void kQTreeWidget::clearColumns()
{
    m_headerLabels.clear();
    setColumnCount(0);
    setHeaderLabels(m_headerLabels);
}

void kQTreeWidget::addColumn(const QString &label, int width)
{
    m_headerLabels.append(label);
    setColumnCount(int(m_headerLabels.size()));
    setHeaderLabels(m_headerLabels);
    // The width can be set only once the column exists, so this comes after the new column count.
    setColumnWidth(int(m_headerLabels.size()) - 1, width);
}

QTreeWidgetItem *kQTreeWidget::nextItem(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    if (item->childCount() > 0)
        return item->child(0);
    // Climbs until a row has a following sibling. If A holds a1 and a2 and B follows A, then a2
    // has none, so the loop moves up to A and returns B. After the last row the climb runs out of
    // parents and gives null.
    for (QTreeWidgetItem *row = item; row; row = row->parent()) {
        QTreeWidgetItem *parent = row->parent();
        const int index = rowIndex(row);
        const int count = parent ? parent->childCount() : topLevelItemCount();
        // An index of -1 means the model does not know the row; without the check, -1 + 1 would
        // pick the first sibling.
        if (index >= 0 && index + 1 < count)
            return parent ? parent->child(index + 1) : topLevelItem(index + 1);
    }
    return nullptr;
}

int kQTreeWidget::rowIndex(QTreeWidgetItem *item) const
{
    // The model remembers where it last found each row and checks there
    // first, so a walk step by step finds each row at once; asking the
    // parent searches its children from the start every time.
    return indexFromItem(item).row();
}

QTreeWidgetItem *kQTreeWidget::deepestLastDescendant(QTreeWidgetItem *item)
{
    while (item && item->childCount() > 0)
        item = item->child(item->childCount() - 1);
    return item;
}

QTreeWidgetItem *kQTreeWidget::previousItem(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    QTreeWidgetItem *parent = item->parent();
    const int index = rowIndex(item);
    // The row shown before a sibling's successor is the end of that sibling's branch, not the
    // sibling itself. A first child has its parent before it.
    if (index > 0)
        return deepestLastDescendant(parent ? parent->child(index - 1) : topLevelItem(index - 1));
    return parent;
}

QTreeWidgetItem *kQTreeWidget::lastItem() const
{
    const int count = topLevelItemCount();
    return count == 0 ? nullptr : deepestLastDescendant(topLevelItem(count - 1));
}

QTreeWidgetItem *kQTreeWidget::selectedItem() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.size() == 1 ? selected.first() : nullptr;
}

void kQTreeWidget::selectAll(bool select)
{
    if (select)
        selectAll();
    else
        clearSelection();
}

void kQTreeWidget::selectAll()
{
    expandAll();
    QTreeWidget::selectAll();
}

void kQTreeWidget::setSelected(QTreeWidgetItem *item, bool selected)
{
    if (item)
        item->setSelected(selected);
}

void kQTreeWidget::sort()
{
    sortByColumn(sortColumn(), header()->sortIndicatorOrder());
}

void kQTreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The scroll area leaves the event unaccepted, so parents still see it.
    QAbstractScrollArea::contextMenuEvent(event);
    emit contextMenuRequested(itemAt(event->pos()), event->pos());
}
