#pragma once

#include "viewer/MessageEdit.h"

class MsgViewer;
class QMouseEvent;

// The viewer's rich view: HTML parts and images of the shown message. It
// takes no rich text typed or dropped in; the viewer's keys (Space, Left,
// Right) and its link menu come first.
class MsgTextBrowser : public MessageEdit
{
    Q_OBJECT
public:
    explicit MsgTextBrowser(MsgViewer *viewer);
    ~MsgTextBrowser() override;

signals:
    void updateMainWindowStatus(const QString &string, bool temp, bool perm);

public slots:
    void setStatus(const QString &status, bool temp);
    void linkClick(const QString &url, QMouseEvent *event);
    // Answers the editor's needImage from the message's own parts.
    void requestImage(const QUrl &url);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    MsgViewer *m_viewer;
};
