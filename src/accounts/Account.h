#pragma once

#include "accounts/AccountFetchReason.h"
#include "accounts/TransferError.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class Fetcher;
class Group;
class IMAPFetcher;
class Identity;
class LogFile;
class LogLineSink;
class NNTPFetcher;
class POPFetcher;
class QFile;
class QWidget;

// One POP3 unique id the account remembers. The number is local to the
// account (stored as the remote id of the message's index record) and never
// sent to a server; seen means the server listed the id during the present
// transfer, or the message was downloaded in it.
struct UidlEntry
{
    qint32 number = 0;
    QString uidl;
    bool seen = false;
};

// The last article downloaded in one newsgroup: above 0 a server article
// number, 0 nothing known yet, -1 the newest article, below -1 counted back
// from the newest.
// Server numbers are 64-bit (RFC 3977 allows numbers beyond 2^31).
struct NewsStatusEntry
{
    qint32 groupId = 0;
    qint64 lastArticle = 0;
};

// Everything of an account that "Accounts/Index" keeps. Times and sizes
// are unsigned, so they read right after 2038 and past 2 GiB.
struct AccountSettings
{
    QString name;
    QString host; // the batch file's path for a batch-file account
    QString user;
    QString password; // held in the keyring, never written to the catalogue
    int type = 0;
    int port = 0;
    quint32 lastUid = 0;
    quint32 validity = 0; // IMAP UIDVALIDITY, or the POP3 mailbox size
    int autoTransferSeconds = 0;
    int newGroupsDays = 0;
    int id = 0;
    quint32 flags = 0;
    int connections = 0;
    quint64 groupListTime = 0; // seconds since 1970; 0 never fetched
    int identityId = 0;
    int chainedAccountId = 0;
    QString folderHierarchy;
    QString delimiter;
    int incomingGroupId = 0;
    int refetchCount = 0;
};

// A configured source or destination of messages. Every account lives in one
// process-wide list, in creation order (the catalogue's order after a load),
// from its construction until it is destroyed, and is kept in the catalogue
// "Accounts/Index". Its directory "Accounts/<id>" holds its state files and
// its communication log. Its password lives in the desktop's keyring (see
// PasswordStore); while no keyring answers it stays in memory only.
class Account : public QObject
{
    Q_OBJECT
public:
    enum Type { NoType = 0, OfflineImap = 1, Pop3 = 2, Nntp = 3, OnlineImap = 4, Smtp = 5, BatchFile = 6 };
    enum Flag : quint32 {
        DeleteFromServer = 0x1,
        HeadersOnly = 0x2,
        DefaultOfType = 0x4,
        Disabled = 0x8,
        LogAll = 0x10,
        // The login details are asked for once in each run and kept for
        // that run only: the password never reaches the keyring.
        AskLoginOnce = 0x40,
        NoJunkFiltering = 0x80,
        Encrypt = 0x100,
        UidlRefused = 0x200,
        CancelHeadersOnly = 0x400,
        EncryptAtConnect = 0x800,
        EncryptedLogin = 0x1000,
        // The user allows logins that carry the password readably (SMTP
        // AUTH PLAIN and LOGIN) on a connection without TLS, and the
        // fall-back to them when CRAM-MD5 is refused. Off, a password
        // travels in clear nowhere.
        AllowPlainLogin = 0x2000,
    };

    // Creates and registers an account. With id 0 it takes the next id and
    // the catalogue is written at once.
    Account(const QString &name, int type, const QString &host, int port, const QString &user,
            const QString &password, quint32 flags, int autoTransferSeconds, quint32 lastUid,
            int connections, quint64 groupListTime, int newGroupsDays, int identityId,
            quint32 validity, const QString &folderHierarchy, const QString &delimiter,
            int chainedAccountId, int incomingGroupId, int refetchCount, int id);
    explicit Account(const AccountSettings &settings);
    // A nameless account of that type with that id, otherwise all 0.
    Account(int id, int type, QObject *parent = nullptr);
    ~Account() override;

    // Deletes the account with its groups, state files, directory and
    // keyring entry, and writes the catalogue at once.
    void remove();

    // --- Lookups over the process-wide list ------------------------------
    // The first account with that id; none for 0.
    static Account *find(int id);
    // A copy of the list; sorted by type, then name (plain code order).
    static QList<Account *> accounts(bool sorted = false);
    static bool accountLessThan(const Account *a, const Account *b);
    static Account *defaultSMTPAccount();
    static Account *defaultNewsAccount();
    static bool hasNewsAccount();
    static bool hasIncomingMailAccount();
    static bool hasSMTPAccount();
    static Account *findForIdentity(int type, const Identity *identity);
    static Account *sendAccountForIdentity(const Identity *identity);
    static Account *bestNewsAccount(int type, const QStringList &groups, bool exact);
    static Account *newsAccountForGroups(const QString &groups, const Identity *identity,
                                         bool exact);

    // One entry of an account menu: the menus themselves are built by the
    // windows from these.
    struct MenuEntry
    {
        int id = 0; // the account id; 0 for "None" and "No logs available"
        QString text;
        QString iconName; // empty when the entry has no icon
    };
    static QList<MenuEntry> accountMenuEntries(int type, bool addNone, bool includeDisabled);
    static QList<MenuEntry> logMenuEntries();

    // --- Type and names --------------------------------------------------
    static QString typeName(int type);
    QString typeText() const { return typeName(m_s.type); }
    bool isMail() const { return m_s.type >= 1 && m_s.type <= 6 && m_s.type != Nntp; }
    bool isIncomingMail() const { return isMail() && m_s.type != Smtp; }
    bool isSMTP() const { return m_s.type == Smtp; }
    bool isNews() const { return m_s.type == Nntp; }
    bool isOnlineIMAP() const { return m_s.type == OnlineImap; }
    bool isBatch() const { return m_s.type == BatchFile; }
    bool hasHost() const { return m_s.type != BatchFile; }
    bool needsGroupList() const
    {
        return (m_s.type == Nntp || m_s.type == OnlineImap) && m_s.groupListTime == 0;
    }
    // The icon registry's name for the account's icon; empty for type 0.
    QString iconName(bool disabledVariant) const;

    // --- Stored settings ------------------------------------------------
    const AccountSettings &settings() const { return m_s; }
    int id() const { return m_s.id; }
    int type() const { return m_s.type; }
    QString name() const { return m_s.name; }
    QString hostName() const { return hasHost() ? m_s.host : QString(); }
    QString batchFileName() const { return isBatch() ? m_s.host : QString(); }
    QString userName() const { return m_s.user; }
    // The password as far as it is known: empty while the keyring has not
    // answered yet (see isPasswordPending) or when none is stored.
    QString password() const { return m_s.password; }
    QString folderHierarchy() const { return m_s.folderHierarchy; }
    QString delimiter() const { return m_s.delimiter; }
    QString hierarchyDelimiter() const { return m_s.delimiter; }
    int port() const { return m_s.port; }
    quint32 lastUid() const { return m_s.lastUid; }
    quint32 validity() const { return m_s.validity; }
    int autoTransferSeconds() const { return m_s.autoTransferSeconds; }
    int newGroupsDays() const { return m_s.newGroupsDays; }
    quint32 flags() const { return m_s.flags; }
    bool hasFlag(quint32 flag) const { return (m_s.flags & flag) != 0; }
    bool isDisabled() const { return hasFlag(Disabled); }
    int connections() const { return m_s.connections; }
    quint64 groupListTime() const { return m_s.groupListTime; }
    int identityId() const { return m_s.identityId; }
    Identity *identity() const;
    int chainedAccountId() const { return m_s.chainedAccountId; }
    int incomingGroupId() const { return m_s.incomingGroupId; }
    int refetchCount() const { return m_s.refetchCount; }

    // Text setters refuse a NUL (false, nothing changed); the catalogue
    // escapes every other character. Each change marks the catalogue.
    bool setName(const QString &name);
    bool setHost(const QString &host);
    bool setUserName(const QString &user);
    bool setFolderHierarchy(const QString &hierarchy);
    bool setDelimiter(const QString &delimiter);
    bool setHierarchyDelimiter(const QString &delimiter) { return setDelimiter(delimiter); }
    // Keeps the password for the session and stores it in the keyring (an
    // empty one removes the entry; with AskLoginOnce set it stays in memory
    // and any entry is removed). The catalogue never holds it.
    void setPassword(const QString &password);
    void setType(int type);
    void setPort(int port);
    void setLastUid(quint32 uid);
    void setValidity(quint32 validity);
    // Whether the store may already hold messages above the last UID (an
    // offline IMAP account's): the last UID reaches the disk after each
    // message with FlushMail ("LastUID"), else once per fetch command, so a
    // kill can leave one message, or one command's messages, stored above
    // the value read at start-up. True from
    // the account's creation until a fetch command has gone through the
    // UIDs after the last one; kept in memory only.
    bool mayHoldUidsAboveLast() const { return m_mayHoldUidsAboveLast; }
    void setMayHoldUidsAboveLast(bool on) { m_mayHoldUidsAboveLast = on; }
    void setAutoTransferSeconds(int seconds);
    void setNewGroupsDays(int days);
    void setConnections(int connections);
    void setGroupListTime(quint64 time);
    void setIdentityId(int id);
    void setChainedAccountId(int id);
    void setIncomingGroupId(int id);
    void setRefetchCount(int count);
    // One flag bit with the default-account, disable and logging rules.
    void setFlag(quint32 flag, bool on);
    // The whole word, without those rules; marks the catalogue.
    void setFlags(quint32 flags);

    // The keyring's entry name for the account's password.
    QString passwordKey() const;
    // True while the keyring has not yet answered the read of the password.
    bool isPasswordPending() const { return m_passwordPending; }
    // True when a login of this account would go out without a password:
    // the account logs in (POP3 and IMAP always, news and outgoing mail
    // when a user name is set), the keyring has answered and no password is
    // known (no keyring running, or none stored). Such an account asks for
    // its login details before it connects instead of sending an empty
    // password that the server can only refuse.
    bool isPasswordMissing() const;
    // False when the last keyring write failed: the password then lives in
    // memory only and is asked again after a restart.
    bool isPasswordStored() const { return m_passwordStored; }
    // True while a keyring write of the password has not been answered.
    bool isPasswordSaving() const { return m_passwordSaving; }

    // The default port of a type and kind of connection.
    static int defaultPort(int type, bool encryption, bool startTls, bool submission);

    // --- Catalogue -------------------------------------------------------
    static bool saveAll(bool force = false);
    // Writes "Accounts/Index" alone, now, and leaves the change mark to the
    // next saveAll (the accounts' other state files are not written): for
    // a value that must reach the disk with each stored message.
    static bool saveCatalogueOnly();
    static bool loadAll(bool fromBackup);
    static bool catalogueChanged();
    static void markCatalogueChanged();
    static int lastIssuedId();
    // Destroys every account and forgets the last issued id (a reload
    // reads it again; tests start afresh).
    static void clearAll();

    // --- Transfer control ------------------------------------------------
    // One request waiting for a free transfer slot.
    struct QueuedTransfer
    {
        QPointer<Account> account;
        bool send = false;
        bool receive = false;
    };

    // Starts a transfer of the account, then of each account of its chain
    // (send and receive both true for those). Every refusal is silent: held,
    // quit pending, an error report running, disabled, offline, busy, login
    // cancelled. Beyond FetchConcurrency accounts transferring at once the
    // request waits in the queue. Lasting engines (the online IMAP folder
    // connection, the article and body engines) never count toward that
    // limit: they stay connected for on-demand work and would otherwise
    // block every transfer.
    void transfer(bool send, bool receive);
    // One engine of the account has ended; with startQueued the queue runs.
    void transferEnded(bool startQueued);
    // Holds taken by dialogs and repairs: no transfer and no group-list fetch
    // starts while one is held. The count may go below 0 and then counts as
    // not held.
    void hold(bool on) { m_holds += on ? 1 : -1; }
    bool isHeld() const { return m_holds > 0; }
    int runningCount() const { return m_runningCount; }
    void adjustRunningCount(int delta) { m_runningCount = qMax(0, m_runningCount + delta); }
    bool loginKnown() const { return m_loginKnown; }
    void setLoginKnown(bool known) { m_loginKnown = known; }
    // The login dialog; true when the user gave the details.
    bool askLogin();
    // True when the login details may be used now, after asking if needed.
    bool ensureLogin();
    // The folder incoming mail goes to; none for types without one.
    Group *incomingGroup() const;
    // A batch-file account's receive step: locks the spool file as mail
    // delivery agents do, moves its content aside into "Batches" and
    // imports that copy.
    void importBatchFile(bool receive);
    // The next free numbered file in "Batches"; empty when the directory
    // cannot be made.
    static QString nextBatchFileName();
    // What became of a request for the group list: started, or why not.
    enum class GroupListStart {
        Started,
        Held, // a dialog or a repair holds the account
        Quitting,
        Running, // a list fetch of the account is under way already
        Offline,
        Disabled,
        Busy, // an error report runs, or the keyring has not answered yet
        LoginCancelled, // the login details were asked for and not given
        NoEngine, // the type lists nothing, or its engine did not start
    };
    struct GroupListOutcome
    {
        int accountId = 0;
        GroupListStart start = GroupListStart::NoEngine;
    };
    // Starts fetching the group list; the end of the fetch, done or
    // failed, reaches the subscription window's groupListFetched hook.
    GroupListStart fetchGroupList(bool full, bool createInbox);
    // Forgets the time of the last list check (the new-groups interval, the
    // user's setting, stays); with refetch fetches the whole list again.
    // Without refetch: NoEngine.
    GroupListStart resetGroupList(bool refetch);
    Group *nextGroupToFetch();
    void setPendingGroups(const QList<Group *> &groups);
    bool createInboxFolder();
    void checkFolderPresence();
    // The engine kept connected for on-demand work, or none.
    Fetcher *lastingFetcher() const { return m_lastingObject ? m_lastingFetcher : nullptr; }
    // Makes the lasting engine when there is none (login asked when
    // needed); none when offline, disabled, or the type has none.
    Fetcher *makeLastingFetcher(bool askForLogin);
    // A transfer that cannot end well without the user (a port that waits
    // for a TLS handshake the account does not start) holds the timer's
    // transfers of the account: they would only repeat the wait. A
    // transfer the user starts, or a change of the port or the flags, lets
    // them run again.
    void holdAutomaticTransfers() { m_automaticTransfersHeld = true; }
    bool automaticTransfersHeld() const { return m_automaticTransfersHeld; }
    qint64 lastTransferTime() const { return m_lastTransferTime; }
    void setLastTransferTime(qint64 time) { m_lastTransferTime = time; }
    QString lastErrorText() const { return m_lastErrorText; }
    bool isReportingError() const { return m_errorReportDepth > 0; }
    bool isGroupListPending() const { return m_groupListPending; }
    // Engines of transfers and listings now running, the lasting one left out.
    int transferEngineCount() const;

    static void autoTransfer(bool allAccounts);
    static void fetchAllMail();
    static void fetchAllNews();
    static void sendAll();
    static void receiveAll();
    static void checkNewGroups(bool force);
    // resetGroupList with refetch for every account of the type, in list
    // order.
    static QList<GroupListOutcome> resetGroupLists(int type);
    static void deleteNewGroupsFiles(int type);
    static void checkAllFolderPresence();
    static void abortAll();
    // Accounts with a transfer or listing engine running.
    static int activeAccountCount();
    static void updateTransferCounts();
    static QList<QueuedTransfer> transferQueue();
    // Forgets the queue (tests start afresh).
    static void clearTransferQueue();

    // --- Transfer errors ---------------------------------------------------
    // Turns an engine's report into one sentence and hands it to the log,
    // the warning queue, the error list and the transfer windows. Never
    // opens a box: it runs inside an engine's socket slot.
    void reportError(AccountFetchReason reason, const QString &text);
    // The sentence of a reason; empty for those that carry none.
    static QString errorSentence(int reason, const QString &accountName, const QString &text);
    const QList<TransferError> &transferErrors() const { return m_transferErrors; }
    QObject *errorRow() const { return m_errorRow; }
    static bool hasErrors();
    static QList<TransferError> allErrors();
    static void clearAllErrors();

    // The engines that fetch one message body on demand; null while none is
    // available. The transfer code installs them.
    POPFetcher *popFetcher() const;
    NNTPFetcher *articleFetcher() const;
    IMAPFetcher *onlineFetcher(Group *group, bool select, int selectionOption) const;
    void setPopFetcher(POPFetcher *fetcher);
    void setArticleFetcher(NNTPFetcher *fetcher);
    void setOnlineFetcher(IMAPFetcher *fetcher);
    // Lets the store find each account's folder connection (see
    // ImapFolderConnection); the start-up calls it, and so does every
    // account that gets its engine.
    static void provideFolderConnections();


    // --- Per-account state files -----------------------------------------
    QString directory() const;
    QString newsgroupsFile() const;
    QString newNewsgroupsFile() const;
    QString foldersFile() const;
    QString logFile() const;
    QString uidlsFile() const;
    QString fetchIDsFile() const;
    QString deleteIDsFile() const;
    QString newsStatusFile() const;
    QString oversizedUidsFile() const;
    QString lastUidFile() const;

    [[nodiscard]] bool loadUidls();
    // 0 (nothing added) for an id that is not one word of printable
    // characters, which the file could not keep.
    // With FlushMail the id is appended to the file at once.
    int addUidl(const QString &uidl);
    // Whether addUidl would keep the id.
    static bool isStorableUidl(const QString &uidl);
    bool markUidlSeen(const QString &uidl);
    // The number of the first entry holding the id; 0 when there is none or
    // no list is loaded.
    qint32 uidlNumber(const QString &uidl) const;
    bool saveUidls(bool drop);
    void clearUidls();
    bool uidlsLoaded() const { return m_uidls != nullptr; }
    const QList<UidlEntry> *uidls() const { return m_uidls.get(); }
    bool uidlsChanged() const { return m_uidlsChanged; }
    void setUidlsChanged(bool changed) { m_uidlsChanged = changed; }
    qint32 lastUidlNumber() const { return m_lastUidlNumber; }
    QString uidlFromFile(quint32 number) const;

    [[nodiscard]] bool loadNewsStatus();
    bool lastArticle(const Group *group, qint64 &number);
    bool setLastArticle(const Group *group, qint64 number, bool force);
    bool saveNewsStatus();
    static void setLastArticleForAll(const Group *group, qint64 number);
    void clearNewsStatus();
    bool newsStatusLoaded() const { return m_newsStatus != nullptr; }

    QStringList readFetchIDs(bool deleteList) const;
    // Identifiers holding a TAB, CR, LF or NUL are refused (false, nothing
    // written): each must stand on one line.
    bool writeFetchIDs(const QStringList &list, bool deleteList);
    bool queueFetchIDs(const QStringList &list);
    void removeFetchID(const QString &id, bool deleteList);
    void fetchIDDone(const QString &id, bool retrieved);
    static void fetchMessagesByID(const QStringList &list, QWidget *parent);
    static void fetchMessageByID(const QString &id, QWidget *parent);

    bool readGroupList(QStringList &list, bool wholeLines, bool newOnly) const;
    // A line holding CR, LF or NUL is refused (false): it would forge lines.
    bool addToGroupList(const QString &line);
    bool removeFromGroupList(const QString &prefix);
    // How many of the names the account's group lists hold. The lists are
    // read once and kept while neither file's modification time or size
    // changes: the composer asks at every change of its newsgroups.
    int countListedGroups(const QStringList &names) const;
    // Whether a news account's list (its new groups with newList) was
    // modified at or after time. At, too: a file time cannot order two
    // writes within its resolution (a clock tick, and the milliseconds
    // QFileInfo keeps), so a list written just after a merged file made
    // from it must not pass for older.
    static bool groupListsChangedSince(int type, bool newList, const QDateTime &time);
    // One line of "Folders" for a folder name; empty when the name holds CR,
    // LF or NUL, which no line can carry.
    static QString folderListLine(const QString &name, bool subscribed);

    void forgetTransferState(bool alsoGroups);

    // An offline IMAP account's last UID reaches "LastUID" with each stored
    // message: one line "<UIDVALIDITY> <UID>" appended (one write, not
    // synced: a kill keeps it, and a power cut that takes the last lines
    // leaves messages that the next fetch recognises as stored). The
    // catalogue keeps the value as well, written once per fetch command;
    // after that write the lines are cleared, so the file holds a command's
    // worth at most. The catalogue's reader takes the last whole line under
    // the account's UIDVALIDITY when it is above the catalogue's value.
    void appendLastUid(quint32 uid);
    void clearLastUidLines();
    void catchUpLastUid();

    // UIDs of IMAP messages left on the server for being above the size
    // limit, by folder ("INBOX" for an offline account) and under that
    // folder's UIDVALIDITY: the last stored UID may pass them, so a transfer
    // asks about these again and fetches each one once the limit allows.
    // Kept in "OversizedUIDs" across restarts; ascending. Empty for another
    // UIDVALIDITY.
    QList<quint32> oversizedUids(const QString &folder, quint32 validity) const;
    void setOversizedUids(const QString &folder, quint32 validity, const QList<quint32> &uids);

    // --- Communication log -----------------------------------------------
    void log(const QString &line);
    bool openLog();
    void closeLog();
    // Writes out and closes every account's log: lines are buffered, and
    // the accounts outlive the quit sequence without being destroyed, so
    // what is not written out then is lost with the process.
    static void closeAllLogs();
    void showLog(QWidget *parent);
    LogFile *logWriter() const { return m_log.get(); }
    LogLineSink *logViewer() const { return m_logViewer; }

signals:
    void accountUpdated(Account *account);
    void accountDeleted(Account *account);
    void abortFetch();
    // The keyring answered the read of the password (found or not), or a
    // password was set while the read was under way: the password is now
    // as known as it will be.
    void passwordLoaded(Account *account);
    // The keyring answered a write of the password; stored is false when
    // the password lives in memory only.
    void passwordSaved(Account *account, bool stored);

public slots:
    void slotLogViewerClosed();
    // The ends of engines (see transfer): each disconnects the engine and
    // deletes it later, never inside its own signal.
    void slotFetchComplete(Fetcher *engine, bool again);
    void slotFetchError(Fetcher *engine, AccountFetchReason reason, const QString &text, bool fatal);
    void slotGroupListFetched(Fetcher *engine);
    void slotCloseFetcher(Fetcher *engine);
    void slotCloseFetcherError(Fetcher *engine, AccountFetchReason reason, const QString &msg,
                               bool fatal);

private:
    // Appends one "<number> <uidl>" line to the UIDLs file and syncs it.
    void appendUidlLine(qint32 number, const QString &uidl);
    // Opens the UIDLs file for appending, its torn last line cut off; null
    // when it cannot be opened or repaired.
    std::unique_ptr<QFile> openUidlsForAppend() const;

    void registerAccount(bool saveNow);
    void readPasswordFromKeyring();
    void deletePasswordFromKeyring();
    void storePasswordInKeyring();
    bool setText(QString &field, const QString &value);
    template<typename T>
    void setNumber(T &field, T value)
    {
        field = value;
        markCatalogueChanged();
    }
    QString statePath(const QString &file) const;
    QString groupListPath(bool newOnly) const;

    AccountSettings m_s;
    bool m_mayHoldUidsAboveLast = true;
    bool m_passwordPending = false;
    bool m_passwordStored = true;
    bool m_passwordSaving = false;
    // Counts keyring writes so a late answer to an older one is ignored.
    int m_passwordGeneration = 0;

    void endEngine(Fetcher *engine);
    // endEngine, transferEnded and the group-list end steps; false when the
    // account went away meanwhile.
    bool finishEngine(Fetcher *engine);
    // The end steps of the account's group-list engine; false (nothing
    // done) for any other engine.
    bool groupListEnded(Fetcher *engine);
    // Tells the subscription windows that a list fetch ended.
    void notifyGroupListFetched();
    bool startEngine(int use, Group *group, Group *owner, bool receive, bool full, quint64 since);
    bool transferOne(bool send, bool receive);
    void deferTransfer(bool send, bool receive);
    // The login details can be used as they are: not to be asked for once
    // in this run, and no password missing.
    bool isLoginReady() const { return m_loginKnown && !isPasswordMissing(); }
    // The account's engines log in: POP3 and IMAP always, news and
    // outgoing mail when a user name is set.
    bool logsIn() const;
    // Runs step from the event loop once the keyring has answered the read
    // of the password; a step of the same kind already waiting is not
    // queued twice.
    enum class AfterPassword { Transfer = 0x1, FolderPresence = 0x2 };
    void whenPasswordLoaded(AfterPassword step, bool send = true, bool receive = true);

    int m_holds = 0;
    int m_runningCount = 0;
    bool m_loginKnown = true;
    // The login prompt is open: a transfer started from its event loop (a
    // timer's, a folder's) waits for the answer instead of asking twice.
    bool m_loginAsked = false;
    bool m_automaticTransfersHeld = false;
    // What waits for the keyring's answer (AfterPassword bits), and the
    // flags of the waiting transfer.
    int m_afterPassword = 0;
    bool m_afterPasswordSend = false;
    bool m_afterPasswordReceive = false;
    qint64 m_lastTransferTime = 0;
    int m_errorReportDepth = 0;
    QPointer<QObject> m_lastingObject; // the lasting engine as an object
    Fetcher *m_lastingFetcher = nullptr; // valid while m_lastingObject is
    QList<QPointer<Group>> m_pendingGroups;
    QString m_lastErrorText;
    bool m_groupListFull = false;
    bool m_groupListPending = false;
    // The engine of the list fetch under way: only its end ends the fetch,
    // not the end of a transfer it aborted.
    QPointer<QObject> m_groupListObject;
    bool m_createInboxAfterList = false;
    bool m_transferDeferred = false; // a transfer waits for the event loop to ask the login
    QList<TransferError> m_transferErrors;
    QPointer<QObject> m_errorRow; // the "Errors" row of "Transfer Status"
    QPointer<POPFetcher> m_popFetcher;
    QPointer<NNTPFetcher> m_articleFetcher;
    QPointer<IMAPFetcher> m_onlineFetcher;
    struct OversizedUids
    {
        quint32 validity = 0;
        QList<quint32> uids;
    };
    // By folder name; read from its file at the first question.
    mutable QHash<QString, OversizedUids> m_oversizedUids;
    mutable bool m_oversizedLoaded = false;
    void loadOversizedUids() const;
    bool saveOversizedUids() const;

    qint32 m_lastUidlNumber = 0;
    std::unique_ptr<QList<UidlEntry>> m_uidls; // null until loaded
    // Position in m_uidls of the first entry of each id, kept with the list:
    // a listing marks every id of a mailbox, and a scan per id made a large
    // mailbox quadratic. The list stays the order of the file.
    QHash<QString, qsizetype> m_uidlIndex;
    bool m_uidlsChanged = false;
    // The UIDLs file held open for the ids appended during a transfer, so
    // that each stored message costs one write and one sync, not an open,
    // a look at the file's tail and a close. Closed whenever the file is
    // read or written whole (the whole write replaces it by a new file) and
    // when the list is dropped; null until the first append.
    std::unique_ptr<QFile> m_uidlsAppend;
    std::unique_ptr<QFile> m_lastUidAppend; // "LastUID", open while lines are appended
    std::unique_ptr<QList<NewsStatusEntry>> m_newsStatus; // null until loaded

    std::unique_ptr<LogFile> m_log; // null until the first logged line
    LogLineSink *m_logViewer = nullptr; // the open window; it deletes itself
    bool m_logWarned = false; // "Unable to open log file" shown once

    // The group names of "Newsgroups" and "NewNewsgroups" for
    // countListedGroups, with what the files looked like when read.
    struct ListedGroupsCache;
    mutable std::shared_ptr<ListedGroupsCache> m_listedGroups;
};
