#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Group;

// The on-demand POP3 engine of an account: fetches one message by its
// unique id and hands the text to the receiver through messageFetched.
class POPFetcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Queues the retrieval; true when accepted. The engine proper answers
    // later through messageFetched; this base accepts nothing.
    virtual bool fetchMessage(Group *receiver, int article, const QString &uniqueId);

signals:
    void messageFetched(Group *group, int article, QByteArray &text);
};
