#pragma once

#include <QIcon>
#include <QString>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// An item whose shown text and icon come from virtual accessors, so an item
// class can compute them from the record it stands for (and show a changed
// record after repaint()), and whose sort order comes from a virtual
// compare.
class kQTreeWidgetItem : public QTreeWidgetItem
{
public:
    explicit kQTreeWidgetItem(QTreeWidget *tree);

    // The base gives what was set with setText and setIcon.
    virtual QString text(int column) const;
    virtual QIcon icon(int column) const;
    // Below 0 when this item sorts before other in column; the base compares
    // the texts lower-cased, locale-aware.
    virtual int compare(const kQTreeWidgetItem *other, int column, bool ascending) const;

    // Asks the tree to draw the item's row again.
    void repaint();

    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem &other) const override;
};
