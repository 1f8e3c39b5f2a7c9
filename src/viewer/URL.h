#pragma once

#include <QStringList>

class QEvent;
class QWidget;
class MsgViewer;

// The program's URL handler and the saved-URL store. The detection of URLs
// in text lives beside it (URLDetection.h).
namespace URL {

// Opens a URL ("mailto:", "file:", "news:", others) with files to attach.
bool handle(const QString &url, const QStringList &attachments, QWidget *parent = nullptr,
            MsgViewer *viewer = nullptr, QEvent *event = nullptr);
bool open(const QString &url);
// A link followed in a view: the event tells the modifier keys held.
bool open(const QString &url, QWidget *parent, MsgViewer *viewer, QEvent *event);
// Offers to keep a URL in the deferred-URL store instead of opening it.
void defer(const QString &url, QWidget *parent);
bool loadURLs(bool fromBackup);
bool saveURLs(bool force);

// What the handler was last asked, while the windows that act on it do
// not exist yet.
struct Request
{
    QString url;
    QStringList attachments;
    bool deferred = false;
};
const QList<Request> &requests();

} // namespace URL
