/*
 * Offers each key press to the viewer before the base class sees it, and hands the viewer the
 * standard context menu with the URL under the mouse.
 */
#include "viewer/MsgSourceBrowser.h"

#include "viewer/MsgViewer.h"

#include <QContextMenuEvent>
#include <QMenu>

MsgSourceBrowser::MsgSourceBrowser(MsgViewer *viewer)
    : MessageSourceEdit(viewer), m_viewer(viewer)
{
}

MsgSourceBrowser::~MsgSourceBrowser() = default;

void MsgSourceBrowser::keyPressEvent(QKeyEvent *event)
{
    if (m_viewer && m_viewer->viewKeyPressed(this, event)) {
        event->accept();
        return;
    }
    MessageSourceEdit::keyPressEvent(event);
}

void MsgSourceBrowser::contextMenuEvent(QContextMenuEvent *event)
{
    const QString link = textUrlAt(event->pos());
    QMenu *menu = createStandardContextMenu(event->pos());
    // The caller of createStandardContextMenu owns the menu, so without a viewer it is deleted
    // here.
    if (m_viewer)
        m_viewer->runLinkMenu(menu, event->globalPos(), link);
    else
        delete menu;
}
