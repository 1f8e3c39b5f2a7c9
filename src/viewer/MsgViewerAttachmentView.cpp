/*
 * Turns entries that hold just a part number into status texts, an open signal, a menu request and
 * dragged files. Hovering and dragging both take that number back to the viewer's current message,
 * so entries are good only while the message they were made for is shown. A drag runs from
 * startDrag() through mimeData(), where the viewer writes the parts to files whose deletion is
 * tied to the data object.
 */
#include "viewer/MsgViewerAttachmentView.h"

#include "app/FileUtils.h"
#include "message/MessageStructure.h"
#include "viewer/MsgViewer.h"
#include "viewer/MsgViewerAttachment.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// The cast is unchecked: every item in the strip must be a MsgViewerAttachment.
QList<int> partsOf(const QList<QListWidgetItem *> &items)
{
    QList<int> parts;
    for (const QListWidgetItem *item : items)
        parts << static_cast<const MsgViewerAttachment *>(item)->part();
    return parts;
}

} // namespace

MsgViewerAttachmentView::MsgViewerAttachmentView(MsgViewer *viewer, QWidget *parent)
    : kQListWidget(parent), m_viewer(viewer)
{
    // Without tracking, Qt reports mouse moves only while a button is held, and hovering would
    // show no status.
    setMouseTracking(true);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(true);
    setIconSize(QSize(32, 32));
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Static movement turns dragging off in Qt, so this has to follow setMovement().
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QSize MsgViewerAttachmentView::sizeHint() const
{
    // The delegate's size, not the laid-out one: the strip asks for its
    // row before it was ever laid out.
    int height = 0;
    for (int row = 0; row < count(); ++row)
        height = std::max(height, sizeHintForIndex(indexFromItem(item(row))).height());
    // An empty strip keeps 0. An entry 60 high with frame 1 and spacing 2 gives 60 + 2 + 4 = 66.
    if (height > 0)
        height += 2 * frameWidth() + 2 * spacing();
    return QSize(QAbstractScrollArea::sizeHint().width(), height);
}

QString MsgViewerAttachmentView::statusText(const QListWidgetItem *item) const
{
    if (!item)
        return QString();
    const int number = static_cast<const MsgViewerAttachment *>(item)->part();
    const Message &message = m_viewer->message();
    MessagePart part;
    EncodedBlock block;
    bool isMime = false;
    if (!message.partInfo(number, part, block, isMime))
        return QString();
    QString description, name, type, charset;
    if (isMime) {
        description = part.description;
        name = item->text();
        type = message.partContentType(number, false);
        charset = message.partCharset(number);
    } else {
        name = block.name;
    }
    QString text;
    // For a MIME part, name is the entry's label. fillAttachmentList() translated it in
    // MsgViewer's context, so the comparison must use that context too.
    if (name == MsgViewer::tr("[Message]"))
        text = tr("Message");
    else if (!description.isEmpty())
        text = tr("Attachment: ") + description;
    else if (!name.isEmpty())
        text = tr("Attachment: ") + name;
    else
        text = tr("Attachment: ") + m_viewer->attachmentName(number, false);
    // Empty values leave no trace: a part without a character set ends after its content type, and
    // an encoded block shows its name alone.
    const auto add = [&text](const QString &label, const QString &value) {
        if (value.isEmpty())
            return;
        if (!text.isEmpty())
            text += QLatin1String("; ");
        text += label + value;
    };
    add(tr("Content type: "), type);
    add(tr("Character set: "), charset);
    // A status line is one line, whatever the sender wrote.
    return text.simplified();
}

void MsgViewerAttachmentView::showStatus(const QString &text)
{
    // Clears only a text this strip put there, so moving over blank space does not wipe another's
    // status.
    if (text.isEmpty() && !m_statusShown)
        return;
    emit updateMainWindowStatus(text, true, false);
    m_statusShown = !text.isEmpty();
}

void MsgViewerAttachmentView::mouseMoveEvent(QMouseEvent *event)
{
    showStatus(statusText(itemAt(event->position().toPoint())));
    kQListWidget::mouseMoveEvent(event);
}

void MsgViewerAttachmentView::leaveEvent(QEvent *event)
{
    // No hover move arrives once the mouse is outside, so the text is cleared here.
    showStatus(QString());
    kQListWidget::leaveEvent(event);
}

void MsgViewerAttachmentView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QList<QListWidgetItem *> items = selectedEntries();
        // Enter takes the route of a double click. The key is accepted even with nothing selected,
        // so it does not go on to the parent.
        if (!items.isEmpty())
            emit itemDoubleClicked(items.first());
        event->accept();
        return;
    }
    kQListWidget::keyPressEvent(event);
}

void MsgViewerAttachmentView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // The item is null over blank space; the receiver must allow for that.
    emit contextMenuRequested(itemAt(event->pos()), event->pos());
}

QStringList MsgViewerAttachmentView::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *MsgViewerAttachmentView::mimeData(const QList<QListWidgetItem *> &items) const
{
    // Writing stops at the first part that fails, so there may be fewer URLs than items, or none.
    const QStringList files = m_viewer->writeAttachmentFiles(partsOf(items));
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    // The files live as long as the drag's data (at most until quit, when
    // the registered files go too), each with its private directory.
    QObject::connect(data, &QObject::destroyed, [files] {
        for (const QString &file : files) {
            QFile::remove(file);
            QDir().rmdir(QFileInfo(file).path());
        }
    });
    return data;
}

QMimeData *MsgViewerAttachmentView::selectedDragData() const
{
    const QList<QListWidgetItem *> items = selectedEntries();
    return items.isEmpty() ? nullptr : mimeData(items);
}

QList<QListWidgetItem *> MsgViewerAttachmentView::selectedEntries() const
{
    QList<QListWidgetItem *> items;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected())
            items << item(row);
    }
    return items;
}

void MsgViewerAttachmentView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    const QList<QListWidgetItem *> items = selectedEntries();
    if (items.isEmpty())
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data, and with it the life of the files.
    drag->setMimeData(mimeData(items));
    const QPixmap &pixmap = static_cast<MsgViewerAttachment *>(items.first())->pixmap();
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    // Only copying is offered, whatever the view supports, so a drop cannot ask for a move.
    drag->exec(Qt::CopyAction);
}
