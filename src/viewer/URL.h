#pragma once

#include <QStringList>

class QEvent;
class QWidget;
class MsgViewer;

// The program's URL handler and the saved-URL store.
class URL
{
public:
    // Opens a URL ("mailto:", "file:", "news:", others) with files to attach.
    static bool handle(const QString &url, const QStringList &attachments,
                       QWidget *parent = nullptr, MsgViewer *viewer = nullptr,
                       QEvent *event = nullptr);
    static bool open(const QString &url);
    static bool loadURLs(bool fromBackup);
    static bool saveURLs(bool force);

    // What the handler was last asked, while the windows that act on it do
    // not exist yet.
    struct Request
    {
        QString url;
        QStringList attachments;
    };
    static const QList<Request> &requests();
};
