#include "viewer/URL.h"

#include "viewer/DeferredURL.h"

namespace {
QList<URL::Request> &requestList()
{
    static QList<URL::Request> list;
    return list;
}
} // namespace

bool URL::handle(const QString &url, const QStringList &attachments, QWidget *, MsgViewer *,
                 QEvent *)
{
    requestList().append({url, attachments});
    return true;
}

bool URL::open(const QString &url)
{
    return handle(url, QStringList());
}

bool URL::open(const QString &url, QWidget *parent, MsgViewer *viewer, QEvent *event)
{
    return handle(url, QStringList(), parent, viewer, event);
}

void URL::defer(const QString &url, QWidget *)
{
    requestList().append({url, QStringList(), true});
}

bool URL::loadURLs(bool fromBackup)
{
    return DeferredURL::load(fromBackup);
}

// Only a change is written, at quit as on the timer.
bool URL::saveURLs(bool)
{
    return DeferredURL::save();
}

const QList<URL::Request> &URL::requests()
{
    return requestList();
}
