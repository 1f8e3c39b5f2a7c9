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
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    QStringList mimeTypes() const override;
    // Dragging attachments out is not offered yet: no data, so a drag
    // never starts.
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;

private:
    SendWindow *m_window;
};
