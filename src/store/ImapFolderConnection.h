#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class Account;
class Group;

// What the store needs of an IMAP account's lasting folder connection: it
// decides locally and hands the server's part to this. The IMAP engine
// implements it; the accounts register, at start-up and whenever an account
// gets its engine, the provider that finds an account's connection.
class ImapFolderConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Queues the fetch of a header-only message's body; true when accepted.
    virtual bool fetchBody(Group *receiver, quint32 uid, int article) = 0;
    // Queues an APPEND of text to target; true when queued.
    virtual bool appendMessage(Group *target, const QByteArray &text, bool seen, bool answered,
                               bool flagged, quint32 time, Group *source, int sourceArticle,
                               bool move) = 0;
    // Queue the folder commands DELETE and RENAME; true when queued. On the
    // server's success the engine deletes or renames the local group (local
    // only) and rebuilds the IMAP parent links.
    virtual bool deleteFolder(const QString &name) = 0;
    // CREATE; on success the engine makes the local IMAP folder group and
    // adds it to the account's folder list.
    virtual bool createFolder(const QString &name) = 0;
    // A LIST of the name; a folder the server no longer has loses its local
    // group and its folder list line (nothing is sent to delete it).
    virtual bool checkPresence(const QString &name) = 0;
    virtual bool renameFolder(const QString &oldName, const QString &newName) = 0;
    // Folder commands on one message's UID: set or clear \Seen, \Answered,
    // \Flagged or \Deleted; true when queued. The local entry changes when
    // the server's answer is processed.
    virtual bool setSeen(Group *group, int article, bool on) = 0;
    virtual bool setAnswered(Group *group, int article, bool on) = 0;
    virtual bool setFlagged(Group *group, int article, bool on) = 0;
    virtual bool setDeleted(Group *group, int article, bool on) = 0;
    // Clears the opposite junk keyword, then sets the one asked for; false
    // when the first cannot be queued.
    virtual bool setJunk(Group *group, int article, bool on) = 0;
    // Queues an expunge of the group's folder.
    virtual bool expunge(Group *group) = 0;
    // Queues a server-side COPY of article into target (then re-selects
    // target and the current folder); on completion messageCopied follows.
    virtual bool copyMessage(Group *source, int article, Group *target, bool move) = 0;
    // Selects the group's folder and mirrors it (flags, expunges, new
    // messages), when the connection is idle and the group is not already
    // its folder (or force); true.
    virtual bool synchronise(Group *group, bool force) = 0;

    // Finds the connection of account for group (null for any group of the
    // account); select asks it to select the group's folder. Null when the
    // account has none to give.
    using Provider = std::function<ImapFolderConnection *(Account *account, Group *group,
                                                          bool select)>;
    static void setProvider(Provider provider);
    // The account's connection; null without an account or a provider.
    static ImapFolderConnection *of(Account *account, Group *group, bool select);

signals:
    void messageFetched(Group *group, int article, QByteArray &text);
    void messageAppended(Group *source, int article, Group *target, bool move);
    void messageCopied(Group *source, int article, Group *target, bool move);
};
