#include "composer/SendWindowAttachmentView.h"

#include "composer/SendAttachmentItem.h"
#include "composer/SendWindow.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

SendWindowAttachmentView::SendWindowAttachmentView(SendWindow *window, QWidget *parent)
    : kQListWidget(parent), m_window(window)
{
}

QSize SendWindowAttachmentView::sizeHint() const
{
    QSize hint = kQListWidget::sizeHint();
    int tallest = 0;
    for (int row = 0; row < count(); ++row)
        tallest = qMax(tallest, visualItemRect(item(row)).height());
    hint.setHeight(tallest);
    return hint;
}

QList<SendAttachmentItem *> SendWindowAttachmentView::attachmentItems() const
{
    QList<SendAttachmentItem *> items;
    for (int row = 0; row < count(); ++row) {
        if (auto *attachment = dynamic_cast<SendAttachmentItem *>(item(row)))
            items.append(attachment);
    }
    return items;
}

void SendWindowAttachmentView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        event->accept();
        emit deletePressed();
        return;
    }
    kQListWidget::keyPressEvent(event);
}

void SendWindowAttachmentView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    emit contextMenuRequested(itemAt(event->pos()), event->pos());
}

void SendWindowAttachmentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_window)
        m_window->dragEnterEvent(event);
    kQListWidget::dragEnterEvent(event);
}

void SendWindowAttachmentView::dropEvent(QDropEvent *event)
{
    if (m_window)
        m_window->dropEvent(event);
    kQListWidget::dropEvent(event);
}

void SendWindowAttachmentView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return;
    QMimeData *data = mimeData(selected);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    if (auto *first = dynamic_cast<SendAttachmentItem *>(selected.first());
        first && !first->pixmap().isNull()) {
        drag->setPixmap(first->pixmap());
        drag->setHotSpot(QPoint(first->pixmap().width() / 2, first->pixmap().height() / 2));
    }
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

QStringList SendWindowAttachmentView::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *SendWindowAttachmentView::mimeData(const QList<QListWidgetItem *> &items) const
{
    Q_UNUSED(items);
    return nullptr;
}
