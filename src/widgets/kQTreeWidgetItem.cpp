#include "widgets/kQTreeWidgetItem.h"

kQTreeWidgetItem::kQTreeWidgetItem(QTreeWidget *tree) : QTreeWidgetItem(tree) { }

QString kQTreeWidgetItem::text(int column) const
{
    return QTreeWidgetItem::data(column, Qt::DisplayRole).toString();
}

QIcon kQTreeWidgetItem::icon(int column) const
{
    return QTreeWidgetItem::data(column, Qt::DecorationRole).value<QIcon>();
}

int kQTreeWidgetItem::compare(const kQTreeWidgetItem *other, int column, bool) const
{
    return text(column).toLower().localeAwareCompare(other->text(column).toLower());
}

void kQTreeWidgetItem::repaint()
{
    emitDataChanged();
}

QVariant kQTreeWidgetItem::data(int column, int role) const
{
    if (role == Qt::DisplayRole)
        return text(column);
    if (role == Qt::DecorationRole)
        return icon(column);
    return QTreeWidgetItem::data(column, role);
}

bool kQTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const auto *item = dynamic_cast<const kQTreeWidgetItem *>(&other);
    if (!item)
        return QTreeWidgetItem::operator<(other);
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    const bool ascending = !tree || tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    return compare(item, column, ascending) < 0;
}
