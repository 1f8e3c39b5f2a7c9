#include "widgets/kQTreeWidgetItem.h"

#include <QHeaderView>
#include <QTextDocument>
#include <QTreeWidget>

QVariant kQTreeWidgetItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return text(column);
    case Qt::ToolTipRole: {
        // The cell's text can come from outside (subjects, senders, names a
        // server sent): a tool tip that looked like markup would be rendered
        // as rich text, so it is always shown as plain text.
        const QString tip = text(column);
        return tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    }
    case Qt::DecorationRole:
        return icon(column);
    case Qt::EditRole:
        return editData(column);
    case Qt::FontRole:
        return font(column);
    case Qt::TextAlignmentRole:
        return alignment(column);
    case Qt::BackgroundRole:
        return background(column);
    case Qt::ForegroundRole:
        return foreground(column);
    default:
        return storedData(column, role);
    }
}

bool kQTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->header()->sortIndicatorSection() : 0;
    const bool ascending = !tree || tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    return compare(static_cast<const kQTreeWidgetItem &>(other), column, ascending) < 0;
}

QVariant kQTreeWidgetItem::editData(int column) const
{
    return text(column);
}

QString kQTreeWidgetItem::text(int column) const
{
    return storedData(column, Qt::DisplayRole).toString();
}

QIcon kQTreeWidgetItem::icon(int column) const
{
    return storedData(column, Qt::DecorationRole).value<QIcon>();
}

QString kQTreeWidgetItem::toolTip(int column) const
{
    return storedData(column, Qt::DisplayRole).toString();
}

QString kQTreeWidgetItem::statusTip(int column) const
{
    return storedData(column, Qt::DisplayRole).toString();
}

QString kQTreeWidgetItem::whatsThis(int column) const
{
    return storedData(column, Qt::WhatsThisRole).toString();
}

QFont kQTreeWidgetItem::font(int column) const
{
    return storedData(column, Qt::FontRole).value<QFont>();
}

int kQTreeWidgetItem::alignment(int column) const
{
    return storedData(column, Qt::TextAlignmentRole).toInt();
}

QBrush kQTreeWidgetItem::background(int column) const
{
    return storedData(column, Qt::BackgroundRole).value<QBrush>();
}

QBrush kQTreeWidgetItem::foreground(int column) const
{
    return storedData(column, Qt::ForegroundRole).value<QBrush>();
}

int kQTreeWidgetItem::checkState(int column) const
{
    return storedData(column, Qt::CheckStateRole).toInt();
}

QSize kQTreeWidgetItem::sizeHint(int column) const
{
    const QVariant value = storedData(column, Qt::SizeHintRole);
    return value.canConvert<QSize>() ? value.toSize() : QSize();
}

QString kQTreeWidgetItem::sortText(int column, bool ascending) const
{
    Q_UNUSED(ascending);
    return QTreeWidgetItem::text(column);
}

int kQTreeWidgetItem::compare(const kQTreeWidgetItem &other, int column, bool ascending) const
{
    return QString::localeAwareCompare(sortText(column, ascending),
                                       other.sortText(column, ascending));
}

void kQTreeWidgetItem::repaint()
{
    // Nothing is stored in the row, so the view must be told to ask again.
    // QTreeWidgetItem::emitDataChanged tells it nothing for a row that
    // stores no value (its columnCount() is 0), which is exactly a row that
    // computes every cell, and covers only the stored columns of the
    // others: the change is announced for every column of the view.
    QTreeWidget *tree = treeWidget();
    if (!tree || tree->columnCount() <= 0)
        return;
    const QModelIndex first = tree->indexFromItem(this, 0);
    const QModelIndex last = tree->indexFromItem(this, tree->columnCount() - 1);
    if (first.isValid() && last.isValid())
        emit tree->model()->dataChanged(first, last);
}

kQCheckableTreeWidgetItem::kQCheckableTreeWidgetItem(QTreeWidget *tree) : kQTreeWidgetItem(tree)
{
    setFlags(flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
}

void kQCheckableTreeWidgetItem::setChecked(bool checked)
{
    setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool kQCheckableTreeWidgetItem::isChecked() const
{
    return QTreeWidgetItem::checkState(0) != Qt::Unchecked;
}
