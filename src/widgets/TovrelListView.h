#pragma once

#include "widgets/kQTreeWidget.h"

class QDropEvent;

// Base of the program's own list views (folder tree, message list, contacts,
// tasks). One drop protocol for all of them: the derived view answers
// canDrop() and takes the drop in dropped(); a drag starts from the press
// point with a picture of the dragged rows and never removes rows itself.
// A list without the focus shows its selection in the inactive colours.
class TovrelListView : public kQTreeWidget
{
    Q_OBJECT
public:
    explicit TovrelListView(QWidget *parent = nullptr);

    // Drops accepted, drag-drop mode, no drop indicator, branches opening
    // under a hovering drag after 1000 ms; off: none of it.
    void setDragDropEnabled(bool on);
    bool isDragDropEnabled() const { return m_dragDropEnabled; }
    void setMiddleClickEnabled(bool on) { m_middleClickEnabled = on; }

    // Collapsed branches included.
    int selectedCount() const;
    // onlyOne: the one selected row, null when none or several; otherwise
    // the first selected row in tree order.
    QTreeWidgetItem *selectedItem(bool onlyOne) const;
    QList<QTreeWidgetItem *> selectedItemsInOrder() const;
    // Leaves only the innermost selected row of each branch selected.
    void deselectAncestors();
    // Keeps the first selected row in view; column -1 leaves the rows as
    // they are and clears the sort indicator.
    void sortByColumn(int column, bool ascending);

    // A drag holding a private format (app/OwnMimeData.h) is refused unless
    // this process started it or made its data; canDrop is not even asked.
    static bool isAcceptableSource(const QDropEvent *event);

    QSize sizeHint() const override;

signals:
    void middleClicked(QTreeWidgetItem *item);

protected:
    // May the drag be dropped on item (null: on the view as a whole)?
    virtual bool canDrop(QDropEvent *event, QTreeWidgetItem *item);
    // Takes an accepted drop; item is the row under the cursor or null.
    virtual void dropped(QDropEvent *event, QTreeWidgetItem *item);

    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

    QPoint pressPosition() const { return m_pressPosition; }

private:
    bool mayDrop(QDropEvent *event, QTreeWidgetItem *item, bool viewFirst);
    void repaintSelected();

    bool m_dragDropEnabled = false;
    QPoint m_pressPosition; // content coordinates of the last press
    bool m_middleClickEnabled = false;
};
