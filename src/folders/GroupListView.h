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
    // A double click is being handled. The view also reports it as an
    // activation, which is the Return key's signal: the pane must not open
    // the message a second time for it.
    bool isDoubleClicking() const { return m_doubleClicking; }

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;

protected:
    bool canDrop(QDropEvent *event, QTreeWidgetItem *row) override;
    void dropped(QDropEvent *event, QTreeWidgetItem *row) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &rows) const override;

private:
    GroupViewer *m_pane;
    bool m_doubleClicking = false;
};
