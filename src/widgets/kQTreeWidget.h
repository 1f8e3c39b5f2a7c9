#pragma once

#include <QStringList>
#include <QTreeWidget>

// Base of every tree and list view of the program. It keeps its header
// labels so that columns can be added one at a time with a width, tells of
// context-menu requests with the row under the mouse, and walks its rows in
// pre-order regardless of which branches are expanded.
class kQTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit kQTreeWidget(QWidget *parent = nullptr);

    // Empties the header labels and the columns.
    void clearColumns();
    // Appends a column headed label and makes it width pixels wide.
    void addColumn(const QString &label, int width);

    // Pre-order over every row, collapsed branches included; null past the
    // ends and for a null row.
    QTreeWidgetItem *nextItem(QTreeWidgetItem *item) const;
    QTreeWidgetItem *previousItem(QTreeWidgetItem *item) const;
    QTreeWidgetItem *lastItem() const;
    // The selected row when exactly one is selected, else null.
    QTreeWidgetItem *selectedItem() const;

    // Deepest last descendant of item (item itself when it has no children).
    static QTreeWidgetItem *deepestLastDescendant(QTreeWidgetItem *item);

signals:
    // The row under the mouse (null over empty space) and the position in
    // viewport coordinates.
    void contextMenuRequested(QTreeWidgetItem *item, const QPoint &position);

public slots:
    // False clears the selection; true selects every row, expanding every
    // branch first so rows inside collapsed branches are selected too.
    void selectAll(bool select);
    void selectAll() override;
    // A null row is ignored.
    void setSelected(QTreeWidgetItem *item, bool selected);
    // Sorts again by the current sort column and direction.
    void sort();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The row's position among its siblings (top-level rows included).
    int rowIndex(QTreeWidgetItem *item) const;

    QStringList m_headerLabels;
};
