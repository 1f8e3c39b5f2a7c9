#pragma once

#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// Every row of a tree in pre-order, collapsed branches included, by index.
// The tree's own step to the next row looks its position up among its
// siblings, which is a search: walking a long list with it costs the square
// of its length, so whole-list passes go through this instead.
// Appends the branches of tops (top rows in order, not necessarily in a
// view) to rows in pre-order.
inline void appendBranchesInOrder(const QList<QTreeWidgetItem *> &tops,
                                  QList<QTreeWidgetItem *> &rows)
{
    QList<QTreeWidgetItem *> stack;
    for (qsizetype i = tops.size() - 1; i >= 0; --i)
        stack.append(tops.at(i));
    rows.reserve(rows.size() + stack.size());
    while (!stack.isEmpty()) {
        QTreeWidgetItem *row = stack.takeLast();
        rows.append(row);
        for (int i = row->childCount() - 1; i >= 0; --i)
            stack.append(row->child(i));
    }
}

inline QList<QTreeWidgetItem *> rowsInOrder(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> tops;
    tops.reserve(tree->topLevelItemCount());
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tops.append(tree->topLevelItem(i));
    QList<QTreeWidgetItem *> rows;
    appendBranchesInOrder(tops, rows);
    return rows;
}

// The selected rows in the same order.
inline QList<QTreeWidgetItem *> selectedRowsInOrder(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> selected;
    if (tree->selectedItems().isEmpty())
        return selected;
    for (QTreeWidgetItem *row : rowsInOrder(tree)) {
        if (row->isSelected())
            selected.append(row);
    }
    return selected;
}
