#pragma once

#include <QByteArray>
#include <QObject>

class Group;

// The on-demand NNTP engine of an account: fetches one article by its
// number on the server and hands the text to the receiver.
class NNTPFetcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Queues the retrieval; true when accepted. This base accepts nothing.
    virtual bool fetchArticle(Group *receiver, quint32 serverArticle, int article);

signals:
    void messageFetched(Group *group, int article, QByteArray &text);
};
