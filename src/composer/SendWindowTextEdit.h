#pragma once

#include "viewer/MessageEdit.h"

class SendWindow;

// The body editor of a compose window. Its context menu offers the
// window's editing commands; dropped files go to the window, which attaches
// them, while dropped text is inserted as usual.
class SendWindowTextEdit : public MessageEdit
{
    Q_OBJECT
public:
    explicit SendWindowTextEdit(SendWindow *window, QWidget *parent = nullptr);

    SendWindow *sendWindow() const { return m_window; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    SendWindow *m_window;
};
