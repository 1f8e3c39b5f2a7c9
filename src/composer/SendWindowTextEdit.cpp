#include "composer/SendWindowTextEdit.h"

#include "composer/SendWindow.h"
#include "viewer/MessageHighlighter.h"
#include "widgets/kQPopupMenu.h"

#include <QAbstractTextDocumentLayout>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>

SendWindowTextEdit::SendWindowTextEdit(SendWindow *window, QWidget *parent)
    : MessageEdit(parent), m_window(window)
{
    if (MessageHighlighter *quotes = highlighter())
        quotes->setDocumentOnDemand(document());
}

void SendWindowTextEdit::paintEvent(QPaintEvent *event)
{
    highlightShownLines();
    MessageEdit::paintEvent(event);
}

void SendWindowTextEdit::highlightShownLines()
{
    MessageHighlighter *quotes = highlighter();
    if (!quotes || !quotes->isOnDemand())
        return;
    // The layout's requests to repaint are held back: this paint shows the
    // new formats, and colours leave the lines' heights as they were.
    const QSignalBlocker quiet(document()->documentLayout());
    // From the line at the top of the view down one view's height; asking
    // a block's place lays the document out down to it, no further.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    QTextBlock block = cursorForPosition(QPoint(0, 0)).block();
    const qreal bottom = layout->blockBoundingRect(block).bottom() + viewport()->height();
    for (; block.isValid() && layout->blockBoundingRect(block).top() <= bottom;
         block = block.next()) {
        quotes->highlightLine(block);
    }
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
