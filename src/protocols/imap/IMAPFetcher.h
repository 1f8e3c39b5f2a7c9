#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Group;

// An IMAP account's lasting folder connection, as the store uses it.
class IMAPFetcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Queues the fetch of a header-only message's body; true when accepted.
    // This base accepts nothing.
    virtual bool fetchBody(Group *receiver, quint32 uid, int article);
    // Queues an APPEND of text to target; true when queued.
    virtual bool appendMessage(Group *target, const QByteArray &text, bool seen, bool answered,
                               bool flagged, quint32 time, Group *source, int sourceArticle,
                               bool move);

    // Queue the folder commands DELETE and RENAME; true when queued. On
    // the server's success the engine deletes or renames the local group
    // (local only) and rebuilds the IMAP parent links. This base queues
    // nothing.
    virtual bool deleteFolder(const QString &name);
    virtual bool renameFolder(const QString &oldName, const QString &newName);

    // Folder commands on one message's UID: set or clear \Seen, \Answered,
    // \Flagged or \Deleted; true when queued. The local entry changes when
    // the server's answer is processed. This base queues nothing.
    virtual bool setSeen(Group *group, int article, bool on);
    virtual bool setAnswered(Group *group, int article, bool on);
    virtual bool setFlagged(Group *group, int article, bool on);
    virtual bool setDeleted(Group *group, int article, bool on);
    // Clears the opposite junk keyword, then sets the one asked for; false
    // when the first cannot be queued.
    virtual bool setJunk(Group *group, int article, bool on);
    // Queues an expunge of the group's folder.
    virtual bool expunge(Group *group);
    // Queues a server-side COPY of article into target (then re-selects
    // target and the current folder); on completion messageCopied follows.
    virtual bool copyMessage(Group *source, int article, Group *target, bool move);

signals:
    void messageFetched(Group *group, int article, QByteArray &text);
    void messageAppended(Group *source, int article, Group *target, bool move);
    void messageCopied(Group *source, int article, Group *target, bool move);
};
