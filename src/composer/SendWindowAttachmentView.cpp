#include "composer/SendWindowAttachmentView.h"

#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindow.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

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

// The list takes no drop of its own: the rows are the window's records,
// and the item model would read a dropped URL list as rows of its own
// format. Everything goes to the window, which decides.
void SendWindowAttachmentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_window)
        m_window->dragEnterEvent(event);
}

void SendWindowAttachmentView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_window)
        m_window->dragMoveEvent(event);
}

void SendWindowAttachmentView::dropEvent(QDropEvent *event)
{
    if (m_window)
        m_window->dropEvent(event);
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

namespace {

// A new private file holding bytes for a drag, named after the attachment
// within one safe file-name component; the empty text when none can be
// made.
QString writeDragFile(const QString &name, const QByteArray &bytes)
{
    const QString safe = safeFileName(name);
    const QString extension = fileExtension(safe);
    QString path = newTemporaryFilePath(fittedFileName(safe.chopped(extension.size()), extension));
    if (!path.isEmpty()) {
        if (!writeNewPrivateFile(path, bytes))
            return QString();
        if (!configBool(Cfg::TempKeepFiles))
            registerTemporaryFile(path);
        return path;
    }
    // A name no file may have ("..", say): the system names the file.
    // temporaryFileName has made and registered it; it is made again here
    // exclusively, so nothing another process slipped in is written to.
    path = temporaryFileName();
    if (path.isEmpty())
        return QString();
    QFile::remove(path);
    return writeNewPrivateFile(path, bytes) ? path : QString();
}

} // namespace

QMimeData *SendWindowAttachmentView::mimeData(const QList<QListWidgetItem *> &items) const
{
    auto *data = new QMimeData;
    markOwnMimeData(data);
    QList<QUrl> urls;
    for (QListWidgetItem *row : items) {
        const auto *item = dynamic_cast<const SendAttachmentItem *>(row);
        if (!item)
            continue;
        const OutgoingAttachment *attachment = item->attachment();
        QString path;
        if (const std::optional<QByteArray> &held = attachment->heldData()) {
            path = writeDragFile(attachment->name(), *held);
            if (path.isEmpty())
                break;
        } else {
            path = attachment->path();
        }
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}
