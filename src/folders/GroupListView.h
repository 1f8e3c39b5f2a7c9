#pragma once

#include "widgets/TovrelListView.h"

class GroupViewer;

// The tree inside a message-list pane. It takes dropped messages and
// message files for the pane's group, offers the message drag formats,
// and keeps the main window's actions in step with its focus.
class GroupListView : public TovrelListView
{
    Q_OBJECT
public:
    explicit GroupListView(GroupViewer *pane);
    ~GroupListView() override;

    GroupViewer *pane() const { return m_pane; }

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;

protected:
    bool canDrop(QDropEvent *event, QTreeWidgetItem *row) override;
    void dropped(QDropEvent *event, QTreeWidgetItem *row) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &rows) const override;

private:
    GroupViewer *m_pane;
};
