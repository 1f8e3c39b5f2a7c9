#include "composer/SendWindowTextEdit.h"

#include "composer/SendWindow.h"
#include "widgets/kQPopupMenu.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

SendWindowTextEdit::SendWindowTextEdit(SendWindow *window, QWidget *parent)
    : MessageEdit(parent), m_window(window)
{
}

void SendWindowTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    kQPopupMenu menu(this);
    const char *const names[] = {"Undo",     "Redo",      nullptr,     "Cut",
                                 "Copy",     "Paste",     nullptr,     "SelectAll",
                                 "ClearSelection", nullptr, "SwapCase", "Transpose",
                                 "Snip"};
    for (const char *name : names) {
        if (!name) {
            menu.addSeparator();
            continue;
        }
        if (QAction *action = m_window ? m_window->action(QString::fromLatin1(name)) : nullptr)
            menu.addAction(action, -1);
    }
    (void)menu.exec(event->globalPos());
}

void SendWindowTextEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_window && event->mimeData() && event->mimeData()->hasUrls()) {
        m_window->dragEnterEvent(event);
        return;
    }
    MessageEdit::dragEnterEvent(event);
}

void SendWindowTextEdit::dropEvent(QDropEvent *event)
{
    if (m_window && event->mimeData() && event->mimeData()->hasUrls()) {
        m_window->dropEvent(event);
        return;
    }
    MessageEdit::dropEvent(event);
}
