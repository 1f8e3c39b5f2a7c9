#include "transferui/WrappedTextDelegate.h"

#include <QHeaderView>
#include <QTreeView>

WrappedTextDelegate::WrappedTextDelegate(QTreeView *tree) : QStyledItemDelegate(tree), m_tree(tree)
{
    tree->setWordWrap(true);
    tree->setUniformRowHeights(false);
    tree->setTextElideMode(Qt::ElideNone);
    tree->setItemDelegate(this);
    connect(tree->header(), &QHeaderView::sectionResized, tree,
            [tree] { tree->doItemsLayout(); });
}

QSize WrappedTextDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QStyleOptionViewItem sized = option;
    // The style wraps within the option's rectangle, which the tree leaves
    // empty when it asks for a row's height.
    sized.rect.setWidth(m_tree->header()->sectionSize(index.column()));
    if (sized.rect.height() <= 0)
        sized.rect.setHeight(1);
    return QStyledItemDelegate::sizeHint(sized, index);
}
