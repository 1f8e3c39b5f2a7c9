/*
 * Connects the rich editor to the viewer. The editor's status and needImage signals come in here:
 * the first goes out again as updateMainWindowStatus, the second is answered with bytes from the
 * viewer. Keys and the context menu are offered to the viewer first.
 */
#include "viewer/MsgTextBrowser.h"

#include "viewer/MsgViewer.h"
#include "viewer/URL.h"

#include <QContextMenuEvent>
#include <QMenu>

MsgTextBrowser::MsgTextBrowser(MsgViewer *viewer) : MessageEdit(viewer), m_viewer(viewer)
{
    setAcceptRichText(false);
    connect(this, &MessageEdit::status, this, &MsgTextBrowser::setStatus);
    connect(this, &MessageEdit::needImage, this, &MsgTextBrowser::requestImage);
}

MsgTextBrowser::~MsgTextBrowser() = default;

void MsgTextBrowser::setStatus(const QString &status, bool temp)
{
    // The editor's signal has no lasting flag, so perm is false for every text passed on here.
    emit updateMainWindowStatus(status, temp, false);
}

void MsgTextBrowser::linkClick(const QString &url, QMouseEvent *event)
{
    URL::open(url, m_viewer, m_viewer, event);
}

void MsgTextBrowser::requestImage(const QUrl &url)
{
    if (!m_viewer)
        return;
    const QByteArray bytes = m_viewer->requestImage(url);
    // Empty bytes mean the viewer has nothing for this URL, and no image is added.
    if (!bytes.isEmpty())
        MessageEdit::addImage(this, url, bytes);
}

void MsgTextBrowser::mouseMoveEvent(QMouseEvent *event)
{
    MessageEdit::mouseMoveEvent(event);
}

void MsgTextBrowser::keyPressEvent(QKeyEvent *event)
{
    if (m_viewer && m_viewer->viewKeyPressed(this, event)) {
        event->accept();
        return;
    }
    MessageEdit::keyPressEvent(event);
}

void MsgTextBrowser::contextMenuEvent(QContextMenuEvent *event)
{
    const QString link = linkAt(event->pos());
    QMenu *menu = createStandardContextMenu(event->pos());
    if (m_viewer)
        m_viewer->runLinkMenu(menu, event->globalPos(), link);
    else
        delete menu;
}
