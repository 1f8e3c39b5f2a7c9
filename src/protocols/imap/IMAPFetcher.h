#pragma once

#include "store/ImapFolderConnection.h"

class Group;

// An IMAP account's lasting folder connection: what the store asks of the
// server (ImapFolderConnection, whose signals it emits).
class IMAPFetcher : public ImapFolderConnection
{
    Q_OBJECT
public:
    using ImapFolderConnection::ImapFolderConnection;

    // Queues the fetch of a header-only message's body; true when accepted.
    // This base accepts nothing.
    bool fetchBody(Group *receiver, quint32 uid, int article) override;
    // Queues an APPEND of text to target; true when queued.
    bool appendMessage(Group *target, const QByteArray &text, bool seen, bool answered,
                       bool flagged, quint32 time, Group *source, int sourceArticle,
                       bool move) override;

    // Queue the folder commands DELETE and RENAME; true when queued. On
    // the server's success the engine deletes or renames the local group
    // (local only) and rebuilds the IMAP parent links. This base queues
    // nothing.
    bool deleteFolder(const QString &name) override;
    bool renameFolder(const QString &oldName, const QString &newName) override;

    // Folder commands on one message's UID: set or clear \Seen, \Answered,
    // \Flagged or \Deleted; true when queued. The local entry changes when
    // the server's answer is processed. This base queues nothing.
    bool setSeen(Group *group, int article, bool on) override;
    bool setAnswered(Group *group, int article, bool on) override;
    bool setFlagged(Group *group, int article, bool on) override;
    bool setDeleted(Group *group, int article, bool on) override;
    // Clears the opposite junk keyword, then sets the one asked for; false
    // when the first cannot be queued.
    bool setJunk(Group *group, int article, bool on) override;
    // Queues an expunge of the group's folder.
    bool expunge(Group *group) override;
    // Queues a server-side COPY of article into target (then re-selects
    // target and the current folder); on completion messageCopied follows.
    bool copyMessage(Group *source, int article, Group *target, bool move) override;
};
