#pragma once

#include "viewer/MessageSourceEdit.h"

class MsgViewer;

// The viewer's plain view: plain-text parts with quote colours, the raw
// source, and the source edited in place. The viewer's keys (Space, Left,
// Right) and its link menu come first, except while editing.
class MsgSourceBrowser : public MessageSourceEdit
{
    Q_OBJECT
public:
    explicit MsgSourceBrowser(MsgViewer *viewer);
    ~MsgSourceBrowser() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    MsgViewer *m_viewer;
};
