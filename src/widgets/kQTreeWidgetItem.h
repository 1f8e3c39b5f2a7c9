#pragma once

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <QTreeWidgetItem>
#include <QVariant>

// Row base of every tree and list. A row stores nothing it shows: the view's
// data requests reach per-column virtual operations that row classes answer
// from the model object they stand for, so a change in the model shows at
// the next repaint. Sorting goes through one compare().
//
// The defaults return what QTreeWidgetItem itself stores for the column and
// role (setText, setIcon, setData), read past the overridden data().
class kQTreeWidgetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem &other) const override;

    virtual QVariant editData(int column) const;
    virtual QString text(int column) const;
    virtual QIcon icon(int column) const;
    virtual QString toolTip(int column) const;
    virtual QString statusTip(int column) const;
    virtual QString whatsThis(int column) const;
    virtual QFont font(int column) const;
    virtual int alignment(int column) const;
    virtual QBrush background(int column) const;
    virtual QBrush foreground(int column) const;
    virtual int checkState(int column) const;
    virtual QSize sizeHint(int column) const;
    // The displayed text of the column; ascending is there for rows that
    // sort differently by direction.
    virtual QString sortText(int column, bool ascending) const;
    // Negative, zero or positive as this row sorts before, with or after
    // other in that column and direction: locale-aware by sortText.
    virtual int compare(const kQTreeWidgetItem &other, int column, bool ascending) const;

    // The view redraws every cell of this row.
    void repaint();

protected:
    QVariant storedData(int column, int role) const { return QTreeWidgetItem::data(column, role); }
};

// A row whose first column the user can tick.
class kQCheckableTreeWidgetItem : public kQTreeWidgetItem
{
public:
    explicit kQCheckableTreeWidgetItem(QTreeWidget *tree);

    void setChecked(bool checked);
    // True for a partially checked box as well.
    bool isChecked() const;
};
