#pragma once

#include "protocols/Fetcher.h"
#include "protocols/imap/IMAPResponse.h"
#include "protocols/imap/MailboxName.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class Group;
class IMAPFetcherConnection;
class ImapFolderConnection;
class QTimer;

// The IMAP4rev1 client (RFC 3501) of offline and online IMAP accounts. One
// engine per connection, made by its account for one job:
//   1 listFolders: LIST and LSUB into the account's "Folders" file;
//   2 start: a transfer. Offline: new INBOX messages into the incoming
//     folder through the filters, at most 50 per connection. Online: every
//     pending folder mirrored (flags, expunges, new messages under their
//     UIDs);
//   3 fetchBody on a fresh engine: bodies of headers-only messages;
//   4 fetchGroup: the account's lasting engine. It stays logged in, runs the
//     folder commands the store queues, fetches bodies, synchronises
//     folders and sends NOOP after 15 s of silence.
//
// Rules it keeps:
//   - a message counts as fetched (last UID, \Deleted) only once the store
//     has taken it; a refusal ends the transfer with reason 2;
//   - sequence numbers are turned into UIDs through a map built from the
//     server's own replies (UID FETCH 1:* (FLAGS), EXISTS, EXPUNGE), never
//     through local positions;
//   - UIDs, UIDVALIDITY and counts are unsigned 32-bit; literals and
//     responses are capped (IMAPResponse);
//   - the password never reaches the communication log, in any form;
//   - nothing modal runs inside its slots: server texts go to the warning
//     queue, at most one per transfer.
class IMAPFetcher : public Fetcher
{
    Q_OBJECT
public:
    enum State {
        NotConnected = 0,
        Connecting = 1,
        Greeting = 2,
        Idle = 3,
        LoginSent = 4,
        ListSent = 5,
        DelimiterSent = 6,
        LsubSent = 7,
        SelectSent = 8,
        SearchSent = 9,
        UidListSent = 10,
        DeletedStoreSent = 11,
        MessageFetchSent = 12,
        MessageReceived = 13,
        TransferFlagsSent = 14,
        CommandFlagsSent = 15,
        SizeFetchSent = 16,
        LogoutSent = 17,
        BodySelectSent = 18,
        BodyFetchSent = 19,
        BodyReceived = 20,
        NoopSent = 21,
        FolderCommandSent = 22,
        CommandSelectSent = 23,
        CloseSent = 24,
        AppendSent = 25,
        ExpungeBeforeLogout = 26,
        PresenceSent = 27,
        StartTlsSent = 28,
    };

    // At most this many messages per offline connection; the account then
    // starts another transfer.
    static constexpr int MessagesPerConnection = 50;
    // At most this many messages asked for by one UID FETCH: one command
    // and one round trip for many messages instead of one each.
    static constexpr int MessagesPerFetch = 250;
    // An offline transfer finds its new UIDs by a search while the INBOX
    // holds at most this many messages: the answer is one line, which stays
    // well below the longest line the socket takes even with ten-digit UIDs.
    static constexpr quint32 MaxSearchedMessages = 50000;
    // The widest UID range one search of an offline transfer names when the
    // server told its next UID, so its answer stays below the same line.
    static constexpr quint32 MaxSearchWindow = 32768;
    // At most this many bounded ranges per connection; then the rest at once.
    static constexpr int MaxSearchWindows = 12;
    // The most messages a folder may report (EXISTS), as for a POP3
    // mailbox: a larger count ends the transfer with an error.
    static constexpr quint32 MaxMessageCount = 1u << 24;
    // Silence after which a lasting engine sends NOOP.
    static constexpr int KeepAliveMs = 15000;

    // target: the incoming folder of an offline transfer; none for the
    // other jobs.
    IMAPFetcher(Account *account, Group *target);
    ~IMAPFetcher() override;

    // Whether the greeting's capability list (RFC 3501 section 7.1) holds
    // word, as a whole word in any case.
    static bool greetingHasCapability(const QByteArray &greeting, const QByteArray &word);

    // The bound on the response to one command: far above the folders of
    // any server, and raised for the commands answered with a line or a
    // text per message, so never millions of lines without end.
    static constexpr qint64 ResponseLines = qint64(1) << 18;
    static constexpr qint64 ResponseBytes = qint64(32) << 20;

    bool start();
    bool fetchGroup(Group *group, bool force);
    bool fetchBody(Group *group, quint32 uid, int article);
    bool listFolders(const QString &path);
    // An idle engine says goodbye (LOGOUT); the close completes it.
    void finish();

    // Folder commands of the lasting engine; false on any other engine.
    bool setSeen(Group *group, int article, bool on);
    bool setAnswered(Group *group, int article, bool on);
    bool setFlagged(Group *group, int article, bool on);
    bool setDeleted(Group *group, int article, bool on);
    bool setJunk(Group *group, int article, bool junk);
    bool createFolder(const QString &name);
    bool deleteFolder(const QString &name);
    bool renameFolder(const QString &oldName, const QString &newName);
    bool expunge(Group *group);
    bool checkPresence(const QString &name);
    // date: seconds since 1970 (unsigned 32-bit on the wire of old stores).
    bool appendMessage(Group *target, const QByteArray &data, bool seen, bool answered,
                       bool flagged, quint32 date, Group *source, int sourceArticle, bool move);
    bool copyMessage(Group *group, int article, Group *target, bool move);
    void removeQueued(int kind, Group *group);

    bool isFinished() const override;
    void abort() override;

    // What the store talks to (owned by the engine).
    ImapFolderConnection *folderConnection() const;
    Group *targetGroup() const;
    int job() const { return m_job; }
    quint32 tag() const { return m_tag; }

    // The silence before the keep-alive NOOP (KeepAliveMs unless a test
    // shortens it).
    void setKeepAliveInterval(int ms) { m_keepAliveMs = ms; }

    // The first live engine other than except whose target is group.
    static IMAPFetcher *engineOnGroup(Group *group, IMAPFetcher *except);
    // A string argument: a quoted string, or "{n}" with the bytes appended
    // to literals when they hold a double quote, a backslash, a control or
    // an 8-bit byte.
    static QByteArray quoteArgument(const QByteArray &value, QList<QByteArray> &literals);
    // RFC 3501 date-time of a moment, with the offset from UTC in force at
    // that moment in the local zone (so a summer date keeps its summer
    // offset whatever today's is).
    static QByteArray formatImapDate(qint64 secondsSince1970);

signals:
    void messageCopied(Group *source, int article, Group *target, bool move);
    void messageAppended(Group *source, int article, Group *target, bool move);
    void leftGroup();

protected:
    void connectedToServer() override;
    void lineReceived(const QByteArray &line) override;
    void connectionClosed() override;
    void responseTimedOut() override;

private slots:
    void slotKeepAlive();
    void slotLeftGroupCommand();
    void slotLeftGroupFetchBody();

public:
    // One queued folder command (kinds 1 to 14 of IMAPFetcherCommands.cpp).
    struct FolderCommand
    {
        int kind = 0;
        QPointer<Group> group;
        quint32 uid = 0;
        bool set = false;
        QString name;
        QString newName;
        QByteArray data;
        QPointer<Group> target;
        bool seen = false;
        bool answered = false;
        bool flagged = false;
        qint64 date = 0;
    };

private:
    struct BodyRequest
    {
        QPointer<Group> group;
        quint32 uid = 0;
        int article = 0;
    };


    // --- connection and framing (IMAPFetcher.cpp) ---
    void connectToServer();
    void failImap(AccountFetchReason reason, const QString &text);
    void sendCommand(const QByteArray &command);
    void sendCommandWithLiterals(const QByteArray &command);
    void sendNextPart();
    void writeLogged(const QByteArray &bytes);
    QByteArray maskedForLog(const QByteArray &bytes) const;
    void handleResponse();
    bool handleUntagged();
    // The response bound for a fetch of count messages' texts, and for a
    // command answered with a line per message of the mailbox.
    void expectMessages(qsizetype count);
    void expectLinePerMessage();
    bool isTaggedOk() const;
    // The response is the tagged success of the command with this tag.
    bool isTaggedOk(quint32 tag) const;
    // The current command's tagged NO.
    bool isTaggedNo() const;
    bool isTagged() const;
    QString responseText() const;
    void sendLogin();
    void goIdle();
    void sendLogout();
    void endSession();
    void queueServerText(const QString &text);
    void stateHandler();

    // --- synchronisation (IMAPFetcherSync.cpp) ---
    void headersOnlyTest();
    void selectTarget();
    void handleSelectReply();
    void fetchFlags(State state);
    void handleFlagFetchDone();
    void checkUidValidity();
    void beginFetching();
    void fetchNextMessage();

    // --- sizes of new messages (IMAPFetcherSizes.cpp) ---
    // The messages left for their size by earlier transfers join the
    // candidates (see m_leftForSize).
    void joinLeftForSize();
    // Whether a candidate is to be fetched: above the last stored UID, or
    // left for its size before and asked about again; never one found
    // above the limit by this transfer.
    bool isWanted(quint32 uid, quint32 last) const;
    bool wantedLeft(quint32 last) const;
    // RFC822.SIZE of the next candidates, asked before their text: a
    // message above the limit is skipped before a byte of it comes.
    void askSizes(quint32 last);
    void handleSizeReply();
    void reportTooLarge(quint32 uid, quint64 size);
    // The folder's name in the account's list of messages left for their
    // size ("INBOX" for an offline account).
    QString oversizedFolder() const;
    // "Fetching message %1 of %2..." for the message at m_position.
    void showFetchStatus();
    // Moves the last stored UID up to the highest one stored by the running
    // fetch below any UID of it still awaited.
    void commitStoredUids();
    // Writes the account catalogue when commitStoredUids moved an offline
    // account's last UID since the last write and FlushMail asks for it;
    // false when that write failed.
    bool writeLastUid();
    void handleMessageReply();
    void storeMessage();
    void searchNewUids();
    void searchNextWindow(quint32 from);
    void fetchUidList();
    void applyFlagNotice(quint32 sequence, const QByteArray &items);
    void applyExpunge(quint32 sequence);
    void nextFolderOrFinish();
    void nextBody();
    void selectForBody();
    void requestBody();
    void handleBodyReply();

    // --- folder commands (IMAPFetcherCommands.cpp) ---
    bool queueCommand(const FolderCommand &command);
    void runNextCommand(bool take);
    void selectForCommand();
    void sendFolderCommand();
    void handleFolderCommandReply();
    void closeFolder();
    void sendAppend();
    void handlePresenceReply();
    void replaceReselect(Group *target);

    // --- listing (IMAPFetcherListing.cpp) ---
    void listDelimiter();
    void handleDelimiterReply();
    void nextListPrefix(bool first);
    void handleListReply();
    // The quoted, decoded folder name of a LIST or LSUB reply; empty when
    // the reply does not match or the name cannot be kept.
    QString listedName(const QByteArray &response, QByteArray *attributes) const;

    quint32 lastStoredUid() const;
    // The UIDs of an ascending list as an IMAP set: runs as ranges ("4:9,12").
    static QByteArray uidSet(const QList<quint32> &uids);

    std::unique_ptr<IMAPFetcherConnection> m_connection;
    QTimer *m_keepAlive = nullptr;
    int m_keepAliveMs = KeepAliveMs;
    QPointer<Group> m_targetGroup;
    QPointer<Group> m_selectedGroup;
    int m_job = 0;
    bool m_online = false;
    bool m_tlsActive = false;
    bool m_headersOnly = false;
    bool m_expungeAtEnd = false;
    bool m_moreToFetch = false;
    bool m_expungeNoticed = false;
    bool m_presenceFound = false;
    // One server text (ALERT, BYE, NO) per transfer reaches the warning
    // queue; more would bury the user in boxes.
    bool m_serverTextShown = false;

    quint32 m_tag = 0;
    IMAPResponse m_response;
    QList<QByteArray> m_commandLiterals;
    QByteArray m_pendingCommand;
    int m_literalsSent = 0;
    // Literal number (1-based) of the command being sent whose data is the
    // password; 0 when none.
    int m_secretLiteral = 0;

    quint32 m_uidValidity = 0;
    quint32 m_exists = 0;
    quint32 m_existsAtSelect = 0;
    // UID of each message of the selected folder by sequence number - 1,
    // 0 where the server has not told it yet.
    QList<quint32> m_sequenceUids;
    QMap<int, int> m_localArticles;
    QList<quint32> m_candidateUids;
    // First UID the flag fetch asked for: 1, or the one after the last
    // stored UID when an offline transfer only needs the newer ones.
    quint32 m_flagFetchFrom = 1;
    // The server's next UID from the SELECT reply; 0 when it did not say.
    quint32 m_uidNext = 0;
    // The last UID of the bounded range the running search of an offline
    // transfer names, 0 when it names everything up to the highest UID; the
    // width of the next range; set when the search stopped with more new
    // UIDs left above what it found.
    quint32 m_searchWindowEnd = 0;
    quint32 m_searchWindow = 0;
    int m_searchWindows = 0;
    bool m_searchStoppedEarly = false;
    qsizetype m_candidateIndex = 0;
    // Candidates before this index have had their sizes asked.
    qsizetype m_sizesKnownUntil = 0;
    // The UIDs of the running size query, and those found above the limit
    // by this transfer in the selected folder, both ascending.
    QList<quint32> m_sizesAsked;
    QList<quint32> m_oversized;
    // The account's list of messages of the selected folder left for their
    // size by earlier transfers (Account::oversizedUids), kept in step.
    QList<quint32> m_leftForSize;
    quint32 m_position = 0;
    quint32 m_total = 0;
    quint32 m_currentUid = 0;
    // The UIDs the running message fetch asked for that have not arrived
    // yet, and those of it already stored, both ascending.
    QList<quint32> m_fetchPending;
    QList<quint32> m_fetchStored;
    // The tag of the running message fetch when LOGOUT already follows it
    // (the connection's last fetch); 0 otherwise.
    quint32 m_logoutAfterTag = 0;
    int m_currentArticle = 0;
    QByteArray m_messageData;
    bool m_fetchedSeen = false;
    bool m_fetchedAnswered = false;
    bool m_fetchedFlagged = false;
    bool m_fetchedJunk = false;
    int m_fetchedThisConnection = 0;
    // The account's last UID moved past what the catalogue on disk says.
    bool m_lastUidUnwritten = false;
    // This connection found a new UIDVALIDITY: the INBOX is fetched again
    // whole, copies already stored or not.
    bool m_validityChanged = false;
    int m_lastPercent = -1;

    QList<BodyRequest> m_bodyQueue;
    QList<FolderCommand> m_commandQueue;
    FolderCommand m_current;

    QString m_listFilePath;
    std::unique_ptr<QFile> m_listFile;
    QStringList m_listPrefixes;
    QString m_listPrefix;
    QStringList m_subscribed;
    bool m_inboxListed = false;
    int m_listedCount = 0;
};
