#pragma once

#include "widgets/kQListWidget.h"

class SendAttachmentItem;
class SendWindow;

// The attachment list under a compose window's body: one row high, Delete
// or Backspace asks to remove the selected rows, its context menu is the
// window's, and whatever is dropped on it goes to the window.
class SendWindowAttachmentView : public kQListWidget
{
    Q_OBJECT
public:
    explicit SendWindowAttachmentView(SendWindow *window, QWidget *parent = nullptr);

    SendWindow *sendWindow() const { return m_window; }
    QSize sizeHint() const override;
    QList<SendAttachmentItem *> attachmentItems() const;

signals:
    void deletePressed();
    void contextMenuRequested(QListWidgetItem *item, const QPoint &pos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

public:
    // The one format a drag out of the list offers: "text/uri-list".
    QStringList mimeTypes() const override;
    // The rows as local files: a file attached from disk is offered itself,
    // bytes held in memory are written to a new private temporary file
    // first, named after the attachment. A file that cannot be made ends
    // the list there, silently. The caller owns the result.
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;

private:
    SendWindow *m_window;
};
