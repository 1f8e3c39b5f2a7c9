#include "viewer/URL.h"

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

bool URL::loadURLs(bool)
{
    return true;
}

bool URL::saveURLs(bool)
{
    return true;
}

const QList<URL::Request> &URL::requests()
{
    return requestList();
}
