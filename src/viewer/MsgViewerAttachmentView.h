#pragma once

#include "widgets/kQListWidget.h"

class MsgViewer;

// The strip of attachment icons under the viewer's text: one
// MsgViewerAttachment per part. It tells what the entry under the mouse is
// in the status line, opens the first selected entry on Enter, asks its
// viewer for the context menu, and drags the selected entries out as
// files (written to private temporary directories that go with the drag's
// data).
class MsgViewerAttachmentView : public kQListWidget
{
    Q_OBJECT
public:
    MsgViewerAttachmentView(MsgViewer *viewer, QWidget *parent);

    // One row of icons: the tallest entry's height, 0 when empty.
    QSize sizeHint() const override;
    // The status text for an entry; empty for none or when its part is gone.
    QString statusText(const QListWidgetItem *item) const;
    // What a drag of the selected entries carries: the local URLs of their
    // parts written to new private temporary files, which are deleted with
    // the data. Null when nothing is selected.
    QMimeData *selectedDragData() const;

signals:
    void updateMainWindowStatus(const QString &text, bool temporary, bool permanent);
    void contextMenuRequested(QListWidgetItem *item, const QPoint &pos);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void showStatus(const QString &text);
    // The selected entries in the strip's order.
    QList<QListWidgetItem *> selectedEntries() const;

    MsgViewer *m_viewer;
    bool m_statusShown = false;
};
