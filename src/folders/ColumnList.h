#pragma once

#include "widgets/kQTreeWidgetItem.h"

#include <QString>
#include <QWidget>

class ColumnList;
class QPushButton;
class QTreeWidgetItem;
class kQTreeWidget;

// One offered column in the chooser: ticked when the list shows it, with
// its place among the shown columns and the width it goes back with.
class ColumnListItem : public kQCheckableTreeWidgetItem
{
public:
    ColumnListItem(ColumnList *owner, kQTreeWidget *list, int column);

    QString text(int column) const override;
    // Shown columns first in their order, then the others by name; the
    // column and direction asked for are ignored.
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;
    virtual QString columnName() const { return m_name; }

    int column() const { return m_column; }
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    // The column's upper-case letter.
    QChar letter() const;

private:
    ColumnList *m_owner;
    QString m_name;
    int m_position = 0;
    int m_width = 0;
    int m_column = 0;
};

// Chooses the columns of a group's message list, their order and the up
// to three sort keys, on a column string ("S250F150R") and a sort string
// ("rS"). It reads and writes no group: it is given both strings and hands
// back the edited ones.
class ColumnList : public QWidget
{
    Q_OBJECT
public:
    ColumnList(const QString &columns, const QString &sortOrder, QWidget *parent);

    // Ticks the columns of the string in its order; letters the chooser
    // does not offer are passed over.
    void setColumns(const QString &columns);
    // The ticked columns in list order, each with its width when it has one.
    QString columns() const;
    QString sortOrder() const { return m_sortOrder; }

    kQTreeWidget *list() const { return m_list; }
    QPushButton *moveUpButton() const { return m_moveUp; }
    QPushButton *moveDownButton() const { return m_moveDown; }
    QPushButton *ascendingButton() const { return m_ascending; }
    QPushButton *descendingButton() const { return m_descending; }
    QPushButton *noSortButton() const { return m_noSort; }
    // The row of a column number; null when the column is not offered.
    ColumnListItem *rowFor(int column) const;

public slots:
    void slotSelectionChanged();
    void slotClicked(QTreeWidgetItem *row);
    void slotMoveUp();
    void slotMoveDown();
    void slotAscending();
    void slotDescending();
    void slotNoSort();

private:
    ColumnListItem *selectedRow() const;
    void sortRows();
    void removeSortKey(QChar letter);
    void repaintRows();

    kQTreeWidget *m_list = nullptr;
    QPushButton *m_moveUp = nullptr;
    QPushButton *m_moveDown = nullptr;
    QPushButton *m_ascending = nullptr;
    QPushButton *m_descending = nullptr;
    QPushButton *m_noSort = nullptr;
    QList<ColumnListItem *> m_rows;
    QString m_sortOrder;
    int m_lastPosition = 0;
};
