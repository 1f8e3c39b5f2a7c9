/*
 * A tree list that adds selection queries in list order, middle-click reporting, selection colours
 * that follow the focus, and drag and drop. With drag and drop on, incoming drags go through
 * mayDrop, which checks the source and the proposed action, then puts canDrop to the row under the
 * pointer and to the view as a whole (a null item); a permitted drop ends in dropped. Here canDrop
 * refuses and dropped does nothing, so accepting drops takes overriding versions of both. Outgoing
 * drags start in startDrag, which uses the press position stored by mousePressEvent.
 */
#include "widgets/TovrelListView.h"

#include "app/OwnMimeData.h"
#include "widgets/TovrelListViewItem.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TovrelListView::TovrelListView(QWidget *parent) : kQTreeWidget(parent)
{
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setExpandsOnDoubleClick(false);
    setDragDropEnabled(false);
}

void TovrelListView::setDragDropEnabled(bool on)
{
    m_dragDropEnabled = on;
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
    // Milliseconds a drag must rest on a closed branch before it opens; a negative delay turns
    // this off.
    setAutoExpandDelay(on ? 1000 : -1);
}

int TovrelListView::selectedCount() const
{
    // selectedItems lists rows, not cells: a row selected across three columns counts once.
    return int(selectedItems().size());
}

// The tree's own step to the next row looks the row up among its siblings,
// a search through them: walking a long list that way costs the square of
// its length. These walks go down by index instead, with a stack of the
// rows still to visit.
QList<QTreeWidgetItem *> TovrelListView::selectedItemsInOrder() const
{
    QList<QTreeWidgetItem *> rows;
    const qsizetype selected = selectedItems().size();
    if (selected == 0)
        return rows;
    rows.reserve(selected);
    QList<QTreeWidgetItem *> stack;
    // Pushed last to first so that the first row is popped first; a popped row's children then
    // land above its later siblings. For A (with child A1) and B the visits run A, A1, B.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    // Ends once as many rows are found as were counted, sparing the rest of the tree.
    while (!stack.isEmpty() && rows.size() < selected) {
        QTreeWidgetItem *row = stack.takeLast();
        if (row->isSelected())
            rows.append(row);
        for (int i = row->childCount() - 1; i >= 0; --i)
            stack.append(row->child(i));
    }
    return rows;
}

// With onlyOne the parent class decides. Otherwise the result is the first selected row in list
// order, or null; the walk is needed only from two rows up, because selectedItems promises no such
// order.
QTreeWidgetItem *TovrelListView::selectedItem(bool onlyOne) const
{
    if (onlyOne)
        return kQTreeWidget::selectedItem();
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (selected.size() <= 1)
        return selected.value(0, nullptr);
    QList<QTreeWidgetItem *> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *row = stack.takeLast();
        if (row->isSelected())
            return row;
        for (int i = row->childCount() - 1; i >= 0; --i)
            stack.append(row->child(i));
    }
    return nullptr;
}

void TovrelListView::deselectAncestors()
{
    // A copy, so deselecting inside the loop does not disturb it. If A, its child A1 and A1's
    // child A2 are all selected, only A2 stays selected.
    const QList<QTreeWidgetItem *> selected = selectedItems();
    for (QTreeWidgetItem *row : selected) {
        for (QTreeWidgetItem *up = row->parent(); up; up = up->parent()) {
            if (up->isSelected()) {
                up->setSelected(false);
                if (auto *item = dynamic_cast<kQTreeWidgetItem *>(up))
                    item->repaint();
            }
        }
    }
}

void TovrelListView::sortByColumn(int column, bool ascending)
{
    // Taken before the rows move, so that this row can be brought back into view afterwards.
    QTreeWidgetItem *keep = selectedItem(false);
    if (column < 0) {
        // Sorting goes off first: while it is on, changing the indicator itself triggers a sort.
        setSortingEnabled(false);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        QTreeWidget::sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    if (keep)
        scrollToItem(keep, QAbstractItemView::EnsureVisible);
}

bool TovrelListView::isAcceptableSource(const QDropEvent *event)
{
    // A drag from another program has no source object here.
    return event->source() || !hasForeignPrivateFormat(event->mimeData());
}

QSize TovrelListView::sizeHint() const
{
    QSize hint = QAbstractScrollArea::sizeHint();
    int width = 32;
    for (int i = 0; i < columnCount(); ++i)
        width += columnWidth(i);
    // Columns of 100 and 60 give 32 + 160 = 192, used unless the scroll area's own hint is wider.
    hint.setWidth(qMax(hint.width(), width));
    return hint;
}

bool TovrelListView::canDrop(QDropEvent *event, QTreeWidgetItem *item)
{
    Q_UNUSED(event);
    Q_UNUSED(item);
    return false;
}

void TovrelListView::dropped(QDropEvent *event, QTreeWidgetItem *item)
{
    Q_UNUSED(event);
    Q_UNUSED(item);
}

void TovrelListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const int horizontal = horizontalScrollBar()->value();
    // Kept relative to the scrolled content, not the viewport; startDrag works out the hot spot
    // from it.
    m_pressPosition = position
            + QPoint(isRightToLeft() ? -horizontal : horizontal, verticalScrollBar()->value());
    // A press on an already selected row leaves a multiple selection whole; on another row it
    // selects that one alone, and on empty space it clears the selection and reports null. The
    // base handler is not run for this button.
    if (event->button() == Qt::MiddleButton && m_middleClickEnabled) {
        QTreeWidgetItem *row = itemAt(position);
        if (!row) {
            clearSelection();
        } else if (!row->isSelected()) {
            clearSelection();
            row->setSelected(true);
        }
        emit middleClicked(row);
        return;
    }
    kQTreeWidget::mousePressEvent(event);
}

void TovrelListView::repaintSelected()
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    for (QTreeWidgetItem *row : selected) {
        if (auto *item = dynamic_cast<kQTreeWidgetItem *>(row))
            item->repaint();
    }
    // Also covers selected rows that are not kQTreeWidgetItem, which the loop passes over.
    viewport()->update();
}

void TovrelListView::focusInEvent(QFocusEvent *event)
{
    kQTreeWidget::focusInEvent(event);
    setPalette(QApplication::palette());
    repaintSelected();
}

void TovrelListView::focusOutEvent(QFocusEvent *event)
{
    kQTreeWidget::focusOutEvent(event);
    QPalette inactive = QApplication::palette();
    // The window stays active when the focus moves to another of its widgets, so the Active
    // colours would still be drawn. Giving them the Inactive values makes the selection look
    // unfocused; focusInEvent undoes this.
    inactive.setColor(QPalette::Active, QPalette::Highlight,
                      inactive.color(QPalette::Inactive, QPalette::Highlight));
    inactive.setColor(QPalette::Active, QPalette::HighlightedText,
                      inactive.color(QPalette::Inactive, QPalette::HighlightedText));
    setPalette(inactive);
    repaintSelected();
}

bool TovrelListView::mayDrop(QDropEvent *event, QTreeWidgetItem *item, bool viewFirst)
{
    if (!isAcceptableSource(event))
        return false;
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction && action != Qt::LinkAction)
        return false;
    // Both questions are asked in the order the caller gives; the views
    // rely on seeing the row question even after the view said yes.
    const bool first = viewFirst ? canDrop(event, nullptr) : canDrop(event, item);
    // With viewFirst the row is asked whatever the view said. Without it, the view is asked only
    // when the row refused.
    const bool second = viewFirst ? canDrop(event, item) : (first || canDrop(event, nullptr));
    return first || second;
}

void TovrelListView::dragEnterEvent(QDragEnterEvent *event)
{
    // The base handler may accept or ignore the event itself, so the verdict below has to come
    // after it.
    QAbstractItemView::dragEnterEvent(event);
    if (!m_dragDropEnabled)
        return;
    if (mayDrop(event, itemAt(event->position().toPoint()), false))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TovrelListView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    if (!m_dragDropEnabled)
        return;
    if (mayDrop(event, itemAt(event->position().toPoint()), true))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TovrelListView::dropEvent(QDropEvent *event)
{
    if (!m_dragDropEnabled) {
        QTreeWidget::dropEvent(event);
        return;
    }
    // From here on the base handler is not called, so the tree inserts no rows of its own: the
    // change is left to dropped, which gets the event already accepted.
    QTreeWidgetItem *row = itemAt(event->position().toPoint());
    if (!mayDrop(event, row, true)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropped(event, row);
}

void TovrelListView::startDrag(Qt::DropActions supportedActions)
{
    QModelIndexList indexes;
    const QModelIndexList selected = selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (model()->flags(index) & Qt::ItemIsDragEnabled)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    markOwnMimeData(data);

    // The picture: the visible dragged cells as the view paints them.
    QRect united;
    const QRect visible = viewport()->rect();
    for (const QModelIndex &index : std::as_const(indexes)) {
        const QRect cell = visualRect(index);
        if (cell.intersects(visible))
            united |= cell;
    }
    // Clipped to the viewport, since only what is visible can be grabbed. With every dragged cell
    // scrolled away this is empty and the drag goes without a picture.
    united &= visible;
    QPixmap picture;
    if (!united.isEmpty())
        picture = viewport()->grab(united);

    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (!picture.isNull())
        drag->setPixmap(picture);
    const QPoint topLeft = united.topLeft()
            + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Both points are in content coordinates. A press at y 50 with the vertical bar at 100 was
    // stored as 150; a picture top at 40 becomes 140, so the hot spot's y is 10.
    drag->setHotSpot(m_pressPosition - topLeft);

    Qt::DropAction defaultAction = Qt::IgnoreAction;
    // The view's own default wins if supported; next comes copying, except in InternalMove mode;
    // otherwise no default is proposed.
    if (defaultDropAction() != Qt::IgnoreAction && (supportedActions & defaultDropAction()))
        defaultAction = defaultDropAction();
    else if ((supportedActions & Qt::CopyAction) && dragDropMode() != QAbstractItemView::InternalMove)
        defaultAction = Qt::CopyAction;
    // Whoever takes a move changes the store; the lists follow its signals,
    // so the rows are never removed here.
    drag->exec(supportedActions, defaultAction);
}
