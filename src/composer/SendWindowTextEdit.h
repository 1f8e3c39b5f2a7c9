#pragma once

#include "viewer/MessageEdit.h"

class SendWindow;

// The body editor of a compose window. Its context menu offers the
// window's editing commands; dropped files go to the window, which attaches
// them, while dropped text is inserted as usual. Quote colours are given to
// the lines as they come into view: a reply to a long message would
// otherwise have every quoted line formatted while the window opens.
class SendWindowTextEdit : public MessageEdit
{
    Q_OBJECT
public:
    explicit SendWindowTextEdit(SendWindow *window, QWidget *parent = nullptr);

    SendWindow *sendWindow() const { return m_window; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Gives the lines about to be painted their quote colours.
    void highlightShownLines();

    SendWindow *m_window;
};
