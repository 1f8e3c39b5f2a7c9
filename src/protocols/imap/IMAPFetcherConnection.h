#pragma once

#include "store/ImapFolderConnection.h"

class IMAPFetcher;

// The store's side of an IMAP engine: ImapFolderConnection's calls go to
// the engine, and the engine's messageFetched, messageAppended and
// messageCopied come out as this object's signals. Owned by its engine.
class IMAPFetcherConnection : public ImapFolderConnection
{
    Q_OBJECT
public:
    explicit IMAPFetcherConnection(IMAPFetcher *engine);

    bool fetchBody(Group *receiver, quint32 uid, int article) override;
    bool appendMessage(Group *target, const QByteArray &text, bool seen, bool answered,
                       bool flagged, quint32 time, Group *source, int sourceArticle,
                       bool move) override;
    bool createFolder(const QString &name) override;
    bool deleteFolder(const QString &name) override;
    bool renameFolder(const QString &oldName, const QString &newName) override;
    bool checkPresence(const QString &name) override;
    bool setSeen(Group *group, int article, bool on) override;
    bool setAnswered(Group *group, int article, bool on) override;
    bool setFlagged(Group *group, int article, bool on) override;
    bool setDeleted(Group *group, int article, bool on) override;
    bool setJunk(Group *group, int article, bool on) override;
    bool expunge(Group *group) override;
    bool copyMessage(Group *source, int article, Group *target, bool move) override;
    bool synchronise(Group *group, bool force) override;

private:
    IMAPFetcher *m_engine;
};
