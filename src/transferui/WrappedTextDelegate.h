#pragma once

#include <QStyledItemDelegate>

class QTreeView;

// Draws a tree's cells with their text wrapped at word breaks and makes
// each row as tall as its longest wrapped cell needs. A tree alone asks
// for a row's height without telling how wide the column is, so wrapped
// text would be cut after its first line.
class WrappedTextDelegate : public QStyledItemDelegate
{
public:
    // The delegate of tree; the tree takes its rows' heights again when a
    // column is resized.
    explicit WrappedTextDelegate(QTreeView *tree);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QTreeView *m_tree;
};
