#pragma once

#include "message/Message.h"
#include "store/IndexEntry.h"
#include "store/SummaryArena.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class Account;
class MessageListSink;
class ImapFolderConnection;
class Identity;
class Overview;
struct IndexEntry;
struct OverviewFields;
class IndexCacheSlot;
class QWidget;

// The state Group::storeRawMessage gives a message.
struct RawMessageState
{
    bool read = false;
    bool replied = false;
    bool flagged = false;
    int score = 0;
    int identityId = 0;
    bool junk = false;
};

// The state a message from outside arrives in, and how it is filtered
// (Group::storeIncomingMessage).
struct IncomingMessageOptions
{
    bool read = false;
    bool replied = false;
    bool flagged = false;
    // Without an account: run the filters for mail, for news (with
    // neither, none run). An account's type decides for its messages.
    bool filterAsMail = false;
    bool filterAsNews = false;
    bool junk = false;
};

// How Group::storeNewsArticle stores an article.
struct NewsArticleOptions
{
    // A newsgroup the article names that the user lacks: asked whether
    // to create it (else it is left out).
    bool askToCreate = false;
    // As IncomingMessageOptions.
    bool filterAsMail = false;
    bool filterAsNews = false;
};

// One folder, mailbox or newsgroup of the message store. The class is large
// because every store operation works on a group; its members are grouped by
// subject below and implemented in one source file per subject.
class Group : public QObject
{
    Q_OBJECT
public:
    // ---- registry, fields and setters (Group.cpp) ----
    // Type codes, stored in the catalogue and the "/Group" file. The special
    // types (inbox, outbox, sent mail, sent news, waste basket, drafts, junk)
    // exist once each.
    enum Type {
        InboxType = 1,
        MailboxType = 2,
        OutboxType = 17,
        SentMailType = 25,
        SentNewsType = 26,
        WasteBasketType = 33,
        DraftsType = 49,
        FolderType = 65,
        JunkType = 74,
        ImapMailboxType = 80,
        ImapFolderType = 81,
        MailingListType = 88,
        NewsgroupType = 97,
        FeedType = 113,
    };
    // Bits of the flags word. The state bits (StateFlags) describe the
    // group itself and are never taken from a template group.
    enum Flag : quint32 {
        Threaded = 0x1,
        ShowReadAndUnread = 0x2,
        Moderated = 0x4,
        UnseenArrivals = 0x8,
        HeadersOnlyByDefault = 0x10,
        PostingStatusKnown = 0x20,
        PostingAllowed = 0x40,
        NeedsRepair = 0x80,
        StopFetching = 0x100,
        TidyOnlyRead = 0x200,
        AnnounceArrivals = 0x400,
        ApplyTidyFilters = 0x800,
        ListWhenAllRead = 0x1000,
        IncludeChildCounts = 0x2000,
        NoArchiving = 0x4000,
        RandomSignature = 0x8000,
        NoSignature = 0x10000,
        HideMarkedForDeletion = 0x20000,
        Placeholder = 0x40000,
        HideWhenEmpty = 0x80000,
        AppendTagline = 0x100000,
        SignWhenPosting = 0x200000,
        StateFlags = 0x400E4,
    };

    // The full form, used by the catalogue reader and the creators. id 0
    // makes a new group: a fresh id, the template's or built-in settings of
    // its type and a "/Group" file. A second group of a special type becomes
    // a folder (65) after a warning. account and identity may be null.
    Group(const QString &name, int type, int id, int messageCount, int unreadCount,
          int highestArticle, Account *account, int lowestArticle, int tidyDays, int flaggedCount,
          quint32 flags, int parentId, Identity *identity, int tidyTargetId, const QString &columns,
          const QString &sound, const QString &sort, const QString &signatureName,
          const QString &grouping, int deadlineSeconds, const QString &extraText);
    // A new group below parent (top level when null), everything else zero
    // or empty before the defaults are applied.
    Group(const QString &name, int type, Group *parent);
    // Clears the special-folder slot it holds and leaves the registry; the
    // deleting operation removes the files and tells the views first.
    ~Group() override;

    int id() const { return m_id; }
    // The name as stored: the full server path of an IMAP folder, the
    // newsgroup name of a newsgroup.
    QString name() const { return m_name; }
    // The own type code.
    int type() const { return m_type; }
    // With ownType the own type, else 88 when a mailing list uses the group.
    int effectiveType(bool ownType) const;
    int messageCount() const { return m_messageCount; }
    int unreadCount() const { return m_unreadCount; }
    int flaggedCount() const { return m_flaggedCount; }
    int lowestArticle() const { return m_lowestArticle; }
    int highestArticle() const { return m_highestArticle; }
    int accountId() const { return m_accountId; }
    int identityId() const { return m_identityId; }
    int parentId() const { return m_parentId; }
    int tidyTargetId() const { return m_tidyTargetId; }
    int tidyDays() const { return m_tidyDays; }
    int deadlineSeconds() const { return m_deadlineSeconds; }
    quint32 flags() const { return m_flags; }
    // The stored strings; columns() and sortOrder() below fall back to the
    // defaults of the type when these are empty.
    QString storedColumns() const { return m_columns; }
    QString storedSortOrder() const { return m_sortOrder; }
    QString grouping() const { return m_grouping; }
    QString arrivalSound() const { return m_arrivalSound; }
    QString signatureName() const { return m_signatureName; }
    QString extraText() const { return m_extraText; }
    int imapUidValidity() const { return m_imapUidValidity; }
    int imapLastUid() const { return m_imapLastUid; }

    // The account of accountId; null when none or unknown.
    Account *account() const;
    // The identity of identityId, else the account's identity, else null.
    Identity *identity() const;
    // True when any of bits is set.
    bool hasFlag(quint32 bits) const { return (m_flags & bits) != 0; }

    // Predicates by own type.
    bool isImap() const { return m_type == ImapMailboxType || m_type == ImapFolderType; }
    bool isOutbox() const { return m_type == OutboxType; }
    bool isFolder() const { return m_type == FolderType || m_type == ImapFolderType; }
    bool isWasteBasket() const { return m_type == WasteBasketType; }
    bool isDrafts() const { return m_type == DraftsType; }
    bool isNewsgroup() const { return m_type == NewsgroupType; }
    // ownType: the type is 88; otherwise: a mailing list uses the group.
    bool isMailingList(bool ownType) const;
    // The messages count as mail rather than news (by own type).
    bool holdsMail() const;
    // Folders may be made below it (by effective type).
    bool canContainFolders() const;
    // The folder tree adds its unread count to the totals (by effective type).
    bool countsTowardUnread() const;
    // The types a user may choose, in menu order (feeds are not offered).
    static QList<int> allTypes();

    // Each setter marks the catalogue changed unless its comment says that
    // the caller does. Sets or clears bits; 0x4 or 0x40 alone also set
    // 0x20. A change refreshes the open lists and emits groupUpdated(this,
    // 0); changing the needs-repair bit (0x80 alone) writes the catalogue at
    // once.
    void setFlag(quint32 bits, bool on);
    // The caller marks the catalogue changed.
    void setType(int type);
    // Null makes it a top-level group. Refused (false, nothing changes)
    // when parent is the group itself or one of its descendants: the parent
    // links must stay a tree, since every walk up them has no step limit.
    bool setParentGroup(Group *parent);
    // Null or the group itself means "delete tidied messages". The caller
    // marks the catalogue changed.
    void setTidyTarget(Group *target);
    // Negative arguments leave that count alone.
    void setCounts(int messages, int unread, int flagged);
    // The highest IMAP UID fetched; always true.
    bool setImapCounter(int uid);
    void setImapUidValidity(int validity);
    void setLowestArticle(int article);
    void setHighestArticle(int article);
    void setTidyDays(int days);
    void setDeadlineSeconds(int seconds);
    void setIdentityId(int id);
    void setAccountId(int id);
    void setName(const QString &name);
    void setGrouping(const QString &grouping);
    void setArrivalSound(const QString &sound);
    void setSignatureName(const QString &name);
    void setExtraText(const QString &text);
    // These two also emit groupColumnsChanged.
    void setColumns(const QString &columns);
    void setSortOrder(const QString &sort);
    // Both strings at once, without the signal: lists showing the group
    // keep their columns until they show it again.
    void setColumnStrings(const QString &columns, const QString &sort);
    // Refreshes the open lists for article (0: the whole group) and emits
    // groupUpdated(this, article).
    void notifyUpdated(int article);

    // The registry. Groups are handed out as plain pointers; code that keeps
    // a group across events keeps its id and looks it up again.
    // The group with that id; null when none.
    static Group *byId(int id);
    // The first group with exactly that name (case-sensitive) and type (81
    // also matches 80), below parent when one is given; null when none.
    static Group *find(const QString &name, int type, Group *parent = nullptr);
    // The first group of exactly that type when byTypeOnly, else the first
    // with that name, type (81 also matches 80) and, when given, account.
    // When none and create: a new group ("inbox" as an IMAP folder becomes
    // an IMAP mailbox, 80); else null.
    static Group *findOrCreate(const QString &name, int type, Account *account, bool create,
                               bool byTypeOnly);
    // Every group in registry order (tree order after loading).
    static const QList<Group *> &registry();
    // The special folders; null while they do not exist.
    static Group *inbox();
    static Group *outbox();
    static Group *sentMail();
    static Group *sentNews();
    static Group *wasteBasket();
    static Group *drafts();
    static Group *junkFolder();
    // The highest id issued so far; ids are never reused.
    static int highestGroupId();
    // For the catalogue reader: the value stored with the catalogue; groups
    // read with larger ids raise it again.
    static void setHighestGroupId(int id);
    // The catalogue has been read (or found absent). Until then new groups
    // neither mark it changed nor tell the views.
    static bool isRegistryLoaded();
    static void setRegistryLoaded(bool loaded);
    // "Groups/Index" must be written at the next flush.
    static bool isCatalogueDirty();
    static void markCatalogueDirty();
    static void setCatalogueDirty(bool dirty);
    // Destroys every group and empties the registry (the catalogue reader,
    // and tests); the special slots and highestGroupId go back to none and 0.
    static void clearRegistry();
    // Sorts the registry in tree order (groupLessThan).
    static void sortRegistry();
    // Cuts every parent link that closes a loop, so that no group is its own
    // ancestor; true when one was cut.
    static bool cutParentLoops();

    // ---- catalogue files (GroupCatalogue.cpp) ----
    // The group's directory "Groups/<id>" in the configuration directory,
    // created when missing; empty after a warning when it cannot be made.
    QString directory() const;
    // The directory followed by "/Group", "/IMAP", "/Index", "/Overview"
    // and "/Bin<number>"; empty when the directory cannot be made.
    QString groupFilePath() const;
    QString imapPath() const;
    QString indexPath() const;
    QString overviewPath() const;
    QString binPath(int bin) const;
    // Writes "/Group" (name, type, account id); false after "Unable to write
    // group details to group".
    bool writeGroupFile() const;

    // ---- naming, ordering and icons (GroupNaming.cpp) ----
    // pretty: the mailing list's name, "Inbox" for an IMAP inbox, the last
    // level of an IMAP path; withPath: the parents' names first, joined by
    // " / ".
    QString displayName(bool pretty, bool withPath) const;
    // Sorts by type (own or effective), then by lower-cased display name.
    int compare(const Group *other, bool ownType) const;
    // Depth-first tree order: every group after its ancestors, siblings as
    // compare() with effective types.
    static int compareInTree(const Group *a, const Group *b);
    bool isDescendantOf(const Group *other) const;
    bool isInWasteBasket() const;
    QIcon icon(bool ownType) const;
    // Owned by the icon registry; null when the type has no picture.
    QPixmap *pixmap(bool ownType, const QSize &size) const;
    // The column string, or the type's default when none is stored.
    QString columns() const;
    QString defaultColumns() const;
    // "r" or "d" when the columns show that letter's column, else empty.
    QString defaultSortLetter() const;
    // The stored sort string, or the default sort letter when none is stored.
    QString sortOrder() const;

    // ---- summaries and the overview file (GroupOverview.cpp) ----
    // Adds one summary of an overview line to the loaded set, or, with a
    // message list, hands the list a standalone summary of it. source, when
    // given, supplies the texts instead of the line. The mailing list's
    // subject prefix and (with StripRe) reply prefixes leave the subject; a
    // line without a live index entry adds nothing. With HideDuplicates a
    // second copy of a loaded Message-ID is marked read and unflagged
    // instead. With announce, while lists use the set, the summary is
    // threaded, put in the display list and announced by messageAdded.
    bool addOverview(QStringView line, bool announce, MessageListSink *messageList = nullptr,
                     const Overview *source = nullptr);
    // The same with the article's live entry already looked up (the loader
    // has it from its own check).
    bool addOverview(QStringView line, const IndexEntry &entry, bool announce,
                     MessageListSink *messageList = nullptr, const Overview *source = nullptr);
    // A standalone summary of one article, owned by the caller; null when
    // the article or its overview line is missing.
    Overview *overview(int article, bool truncate);
    // Reads at most maxBytes more of the overview file into the cache that
    // overview() answers from, so that a caller working in turns of the
    // event loop never reads a large folder's lines in one; true while some
    // are left to read.
    bool readOverviewLinesPart(qint64 maxBytes);
    // Hands the display list to a message list (mode 1: unread or flagged
    // only), skipping deleted and hidden marked messages, then a null.
    void fillViewer(MessageListSink *messageList, int mode);
    // One message list stops using the loaded set; the last one frees it.
    void releaseOverviews();
    // Empties the loaded set and deletes its summaries (the users count and
    // the loaded mark are cleared too).
    void discardOverviews();
    // Takes one summary out of the loaded set's maps and display list (it
    // is not deleted: the caller now owns it).
    void forgetOverview(Overview *summary);
    Overview *loadedOverviewByMessageId(QStringView messageId) const;
    // The loaded summary of an article, or null.
    Overview *loadedOverview(int article) const;
    // The loaded set is valid (a message list loaded it).
    bool summariesLoaded() const { return m_summaries.loaded; }
    // Refreshes a loaded summary in place (Overview::update) and keeps the
    // Message-ID map in step; false when the article has no loaded summary.
    bool refreshLoadedOverview(int article, const OverviewFields &fields, const IndexEntry &entry);
    // The whole overview file as lines (empty ones dropped); a missing file
    // is an empty list. False after "Unable to open overview file".
    bool readOverviewLines(QStringList &list);
    // The same as one text in one read, for loaders that walk the lines as
    // views without a string per line.
    bool readOverviewText(QString &text);
    // The same as the file's bytes (UTF-8), for loaders that decode line by
    // line instead of holding the whole file as text.
    bool readOverviewBytes(QByteArray &bytes);
    // The cached append handle on the overview file.
    bool openOverviewFile();
    bool closeOverviewFile();
    // Appends line and LF through the append handle and hands the bytes to
    // the system at once, so a crash after the call keeps the line.
    bool appendOverviewLine(const QString &line);
    // Repair: the line to the overview file and the entry to the index.
    bool appendRecovered(const IndexEntry &entry, const QString &line);
    // The junk classifier's score of an article (0 when unreadable).
    int junkProbability(int article);

    // ---- bin files (GroupBins.cpp) ----
    // Reads the record at recordOffset of an open bin: the text, or empty
    // (warnings unless quiet). An invalid header flags the group for repair.
    QByteArray readBinMessage(QIODevice &binFile, quint32 recordOffset, bool quiet);
    // The same for the record an index entry names; a record of another
    // article, or with other sizes, is damage too: empty, the group flagged
    // for repair, "Message record in bin file does not match the index"
    // unless quiet.
    QByteArray readBinMessage(QIODevice &binFile, const IndexEntry &entry, bool quiet);
    // Replaces the entry part of the record header at entry.recordOffset of
    // a bin opened for reading and writing.
    bool rewriteBinHeader(QIODevice &binFile, const IndexEntry &entry);
    // The same with the outcome told apart: Unreadable when no header of
    // the entry's article can be read there (a bin cut short, damage, the
    // record of another article; the group is flagged for repair, and
    // quiet leaves the telling to the repair), Failed when the bin could not
    // be written (a warning either way).
    enum class HeaderRewrite { Written, Unreadable, Failed };
    HeaderRewrite rewriteBinHeader(QIODevice &binFile, const IndexEntry &entry, bool quiet);
    // Opens the entry's bin, rewrites the header and closes it again.
    bool updateBinHeader(const IndexEntry &entry);
    // Moves a message's record to another bin; the old record is marked
    // removed after the index names the new one. The new record is written
    // with the flags set and cleared as asked, so that a change of state
    // that goes with the move (locking into bin 0) is one step for a kill.
    bool moveToBin(int article, int bin, quint32 setFlags = 0, quint32 clearFlags = 0);
    // Rewrites one bin without its dead records (through "Bin<n>~", fsynced
    // and renamed over the bin).
    bool compactBin(int bin);
    // The repair scan of one bin: every readable record's entry and overview
    // line are appended (appendRecovered); lost counts damaged places.
    bool scanBin(int bin, bool includeRemoved, int &lost);

    // ---- index entries, index files and the index cache (GroupIndex.cpp) ----
    // Every operation here reaches the group's index through the index cache
    // and answers "missing" (false, null, or the value the comment gives)
    // when the index cannot be loaded. Entries are handed out by value: the
    // cache may evict any group's index at the next index operation of
    // another group, so nothing outside the cache points into it.

    // The slot holding this group's index, loaded when needed; null when it
    // cannot be loaded. Good only until the next index operation of another
    // group (see IndexCacheSlot).
    IndexCacheSlot *indexSlot();
    // Flushes and frees this group's slot when it has one and either force is
    // set or it was last used more than 5 seconds ago; true when there was
    // nothing to do. False when a file could not be written: the changes stay
    // in memory and the next flush tries again.
    bool flushIndex(bool force);
    // Flushes and frees the slot, then binds it again with an empty index
    // marked changed, so the next flush writes an empty index (repair).
    bool resetIndex();
    // Rewrites the overview file now with only the lines of live entries,
    // line taking the place of the line with its article number.
    bool rewriteOverviewLine(const QString &line);
    // The overview line of article from the slot's line cache (reload
    // empties it first); empty when there is none.
    QString cachedOverviewLine(int article, bool reload);

    // The live entry of article; a link record is followed (one step) when
    // followLinks is set, else returned itself. Nothing for a missing or
    // removed message.
    std::optional<IndexEntry> findEntry(int article, bool followLinks = true);
    // The message has a live entry (links followed).
    bool hasMessage(int article) { return findEntry(article, true).has_value(); }
    // Appends a copy at the end; the number must exceed every number in the
    // index. False only when the index cannot be loaded.
    bool appendEntry(const IndexEntry &entry);
    // Replaces the live entry with the same article number (links followed)
    // by all 80 bytes of entry, without setting the modified flag (callers
    // have just written the bin header). Reports its own failures.
    bool updateEntry(const IndexEntry &entry);
    // Removes the message from the index; false when it is missing, already
    // removed or locked.
    bool markRemoved(int article);

    // Flag tests; false for a missing or removed message unless said.
    bool isRead(int article) { return entryHasFlag(article, IndexEntry::Read, false); }
    bool isKeepUnread(int article) { return entryHasFlag(article, IndexEntry::KeepUnread, false); }
    bool isReplied(int article) { return entryHasFlag(article, IndexEntry::Replied, false); }
    bool isFlagged(int article) { return entryHasFlag(article, IndexEntry::Flagged, false); }
    bool isLocked(int article) { return entryHasFlag(article, IndexEntry::Locked, false); }
    bool isJunk(int article) { return entryHasFlag(article, IndexEntry::Junk, false); }
    bool isJunkTrained(int article)
    {
        return entryHasFlag(article, IndexEntry::JunkTrained, false);
    }
    bool isPending(int article) { return entryHasFlag(article, IndexEntry::Pending, false); }
    bool isDeadlineCleared(int article)
    {
        return entryHasFlag(article, IndexEntry::DeadlineCleared, false);
    }
    bool hasAttachments(int article)
    {
        return entryHasFlag(article, IndexEntry::Attachments, false);
    }
    bool isHeaderOnly(int article) { return entryHasFlag(article, IndexEntry::HeadersOnly, false); }
    bool isHighImportance(int article)
    {
        return entryHasFlag(article, IndexEntry::HighImportance, false);
    }
    bool isLowImportance(int article)
    {
        return entryHasFlag(article, IndexEntry::LowImportance, false);
    }
    // True also for a missing or removed message.
    bool isNoSentCopy(int article) { return entryHasFlag(article, IndexEntry::NoSentCopy, true); }
    bool isReceiptAnswered(int article)
    {
        return entryHasFlag(article, IndexEntry::ReceiptAnswered, true);
    }
    // The read-receipt question of the message needs no asking: false only
    // for a live entry without the receipt mark, so that a message the
    // store does not hold never asks.
    bool isReceiptSettled(int article) { return isReceiptAnswered(article); }
    // True for a missing or removed message and, unless ignoreMark, for one
    // marked for deletion.
    bool isDeleted(int article, bool ignoreMark);

    // Field reads; the value for a missing or removed message in brackets.
    int binOf(int article); // -1
    quint32 storedTime(int article); // 0
    quint32 deadline(int article); // 0
    int messageAccountId(int article); // -1
    int messageIdentityId(int article); // 0
    int messageScore(int article); // -1
    int threadParent(int article); // 0
    Group *originalGroup(int article); // null, also for an unknown group id

    // Flag setters: true when the message exists (changed or already so),
    // false when missing or removed. A change sets the modified flag and,
    // with markPending, the pending flag for the IMAP server.
    bool setEntryRead(int article, bool on, bool markPending = false);
    bool setEntryReplied(int article, bool on, bool markPending = false);
    bool setEntryFlagged(int article, bool on, bool markPending = false);
    bool setEntryJunk(int article, bool on, bool markPending = false);
    // A locked message answers true and stays unchanged.
    bool setEntryMarkedDeleted(int article, bool on, bool markPending = false);
    bool setEntryKeepUnread(int article, bool on);
    bool setEntryLocked(int article, bool on);
    bool setEntryJunkTrained(int article, bool on);
    bool setEntryPending(int article, bool on);
    bool setEntryReceiptAnswered(int article, bool on);
    // Sets or clears the receipt mark (the entry and the index count as
    // changed only when it differs, and reach the disk with the next index
    // write); false when the message is missing or removed.
    bool setReceiptSettled(int article, bool settled)
    {
        return setEntryReceiptAnswered(article, settled);
    }

    // Field setters; false for a missing or removed message. Thread parent
    // and original group are always written, the others only when
    // different; a changed account refreshes the open lists for the article.
    bool setThreadParent(int article, int parent);
    bool setOriginalGroup(int article, Group *group);
    bool setMessageIdentity(int article, int identity);
    bool setMessageScore(int article, int score);
    // The colour a filter gave the message (0xRRGGBB, 0 for none).
    bool setMessageColour(int article, quint32 colour);
    quint32 messageColour(int article);
    bool setMessageAccount(int article, int account);

    // ---- message access, storing and the flush (GroupAccess.cpp, GroupStoring.cpp) ----
    // The stored text of an article; empty when it cannot be read ("Message
    // does not exist" unless quiet when there is no such article).
    QByteArray messageData(int article, bool quiet);
    // Delivers the article through messageFetched, at once from the store
    // or, for a header-only message, after its body was fetched from the
    // account's server; false when neither can happen.
    bool fetchMessage(int article);
    // Asks the account's server for the body of a header-only message,
    // whatever AutoFetchBodies says (a copy cannot wait for a fetch the
    // setting would never start); false when no fetch was started (not
    // header-only, offline, no usable account or connection).
    bool requestBody(int article);

    // The group keeps one bin file open (cachedBin), in the mode last asked
    // for, so that a burst of stores or reads costs one open. Appending
    // handles are unbuffered: a record is in the file when the store returns.
    bool openBinFile(int bin, bool forAppend);
    // Opens a bin for reading and writing in the caller's file object (to
    // rewrite record headers), closing the cached handle when it is the same
    // bin. Unbuffered suits header rewrites: each is a small read and write
    // at its own offset, which a buffer would only widen and flush.
    bool openBinForUpdate(int bin, QFile &file, bool unbuffered = false);
    // The open cached bin, or null; valid until the next openBinFile or
    // closeCachedBin.
    QFile *cachedBin() const { return m_cachedBin.get(); }
    int cachedBinNumber() const { return m_cachedBinNumber; }
    // Closes the cached bin when it is that bin (any bin for -1).
    void closeCachedBin(int bin = -1);
    // Notes that a file of the group was opened for appending now; the flush
    // closes the handles 6 seconds after the last such opening.
    void noteFileUse();
    quint32 lastFileUse() const { return m_lastFileUse; }
    // The per-group flush. Forced (after each fetched message with
    // FlushMail, at the end of a transfer): the bin being appended to is
    // synced to the disk and the index written (new entries appended,
    // changed ones in place); the index stays in memory. Not forced: the
    // index when idle (freed then). Either way the handles are closed
    // unless opened for appending less than 6 seconds ago.
    bool closeIdleFiles(bool force);
    // The forced flush after each fetched message: of incoming, and of every
    // other group still appending, since the arrival filters may have moved
    // or copied the message into any folder (and a news article goes to the
    // first of its newsgroups the user has). False when any flush failed:
    // the message is then not known to be on the disk.
    static bool flushArrivals(Group *incoming);
    // Compacts bins 0 to 31; false at the first failure.
    bool compactAllBins();
    // Bytes the index accounts for (84 plus the stored size per entry),
    // bytes on disk, and the uncompressed size of the messages.
    void diskUsage(qint64 &stored, qint64 &onDisk, qint64 &uncompressed);

    // Stores a message under article (0: the next number). Returns the
    // article number, 0 on failure (after its message), -1 when a newsgroup
    // already holds the article.
    int storeMessage(const Message &message, int article = 0);
    int storeRawMessage(const QByteArray &text, bool headersOnly, Account *account,
                        quint32 remoteId, int article, const RawMessageState &state = {});
    // A local group stores the message; an IMAP group hands it to the
    // server folder.
    bool addMessage(const Message &message);
    // Mail fetched or read from a batch file: replaces header-only copies
    // of the same account, runs the incoming filters (article 0 only) and
    // stores.
    static bool storeIncomingMessage(Group *target, const QByteArray &text, bool headersOnly,
                                     Account *account, quint32 remoteId, int article,
                                     const IncomingMessageOptions &options = {});
    // Whether a copy of text fetched through account as remoteId is already
    // stored (same Message-ID, account, remote id and headers-only state):
    // the message a kill caught after it was stored but before the
    // account's record of it reached the disk comes again at the restart.
    // A text without a Message-ID is looked for among target's entries by
    // account, remote id and headers-only state alone.
    static bool holdsFetchedMessage(const QByteArray &text, bool headersOnly, Account *account,
                                    quint32 remoteId, Group *target);
    // A news article: stored once, in the first of its newsgroups the user
    // has, with an "Xref: tovrel" line naming every one.
    static bool storeNewsArticle(const QByteArray &text, bool headersOnly, Account *account,
                                 quint32 remoteId, const NewsArticleOptions &options = {});
    // Replaces the stored text (a header-only message's body arrived).
    bool replaceMessage(int article, const QByteArray &text, bool updateSummary);
    // Refreshes a loaded summary from an overview line and the index entry.
    bool updateSummary(int article, const QString &line);

public slots:
    // The body of a header-only message of this group has been fetched.
    void slotMessageFetched(Group *group, int article, QByteArray &text);

public:
    // ---- queries, threading and loading for display ----
    // Whole-index answers over the in-memory index ("live" means not
    // removed). Each fails, or answers empty, when the index cannot be
    // loaded.

    // First and last live article in index order (0 when none), the number
    // of live entries and of those unread and flagged. All 0 and false when
    // the index cannot be loaded.
    bool countEntries(int &first, int &last, int &count, int &unread, int &flagged);
    // The index's first and last live article and live count equal these.
    bool indexMatches(int first, int last, int count);
    // The article of the n-th live entry, from 1; 0 when there is none.
    int nthArticle(int n);
    // Every article of the index in index order, including entries removed
    // since the last write.
    QList<int> allArticles();
    // The live articles in bins 0..31 (bin order, index order within a
    // bin) fetched by accountId (any account for 0), locked ones only with
    // includeLocked. The list is replaced.
    bool articlesByBin(int accountId, bool includeLocked, QList<int> &list);
    // The same selection, each article mapped to itself.
    bool articleSet(int accountId, QMap<int, int> &map, bool includeLocked);
    // 84 plus the stored size summed over the entries of bin (live ones only
    // with liveOnly); 0xFFFFFFFF when the index cannot be loaded.
    quint32 binBytes(int bin, bool liveOnly);
    // The original sizes of every entry of bin, removed ones included.
    quint32 binOriginalBytes(int bin);
    // Thread relations from the stored thread parents; each replaces list.
    // ancestors: parent, grandparent..., nearest first; a loop of stored
    // parents ends the walk.
    bool ancestors(int article, QList<int> &list);
    // The other articles with the same stored parent (none for a root).
    bool siblings(int article, QList<int> &list);
    // The articles whose stored parent is article.
    bool replies(int article, QList<int> &list);
    // Whether a thread menu has anything to offer for article: references
    // not empty, or a live parent, sibling or reply in the stored parents.
    // False for article 0 or below and when the index cannot be loaded.
    bool hasThreadRelatives(int article, const QStringList &references);

    // Threads every loaded summary: each finds its parent, then parent
    // chains that loop are cut, so that every chain ends at a root.
    void buildThreads();
    // The thread neighbours of article for navigation, from the stored
    // parents: its ancestors, else its replies, else its siblings. A list
    // that is not empty is left alone (true). False when group is null,
    // article is 0 or nothing was found.
    static bool relatedArticles(Group *group, int article, QList<int> &list);
    // Loads group's summaries for a message list (once; later lists share
    // them), checks them against the index, threads and orders them and
    // fills viewer; mode 1 shows unread and flagged messages only. False
    // when nothing could be loaded; an overview that disagrees with the
    // index also flags the group for repair.
    static bool loadSummaries(Group *group, MessageListSink *viewer, int mode);

    // ---- deleting, renaming and exporting groups ----
    // Deletes group (null: false) with its subgroups and messages. Not
    // localOnly: an IMAP group only asks its account's folder connection to
    // delete the server folder (the engine deletes the local group,
    // localOnly, when the server has); otherwise, with useWasteBasket and the
    // options allowing it, the group moves directly below the waste basket
    // (which first comes out to the top level when it lies inside the
    // group). Else for good: IMAP subgroups and special folders move to the
    // top level, the others are deleted the same way, the files go and the
    // object is destroyed (the pointer is dead on return). The waste basket
    // itself stays, emptied. A special folder is never destroyed: deleting
    // it for good brings it, with its messages, to the top level instead.
    // False when a file could not be deleted or the server request could
    // not be queued.
    static bool deleteGroup(Group *group, bool useWasteBasket, bool localOnly);
    // The same for this group.
    bool deleteGroup(bool useWasteBasket, bool localOnly)
    {
        return deleteGroup(this, useWasteBasket, localOnly);
    }
    // Renames the group. Not localOnly: false, without a message, when a
    // group of the same type (and account) already has the name; an IMAP
    // group asks the server and is renamed when it answers (localOnly,
    // withSubfolders, which renames the IMAP folders below it too). False
    // also when the "/Group" file cannot be written.
    bool rename(const QString &newName, bool localOnly = false, bool withSubfolders = false);
    // The group holds one of the special-folder slots (inbox, outbox, sent
    // mail, sent news, waste basket, drafts, junk).
    bool isSpecialFolder() const;
    // Writes every live message to a batch file (see exportGroupBatch).
    bool exportBatch(const QString &path, bool append, int &counter, int format);

    // ---- repair, consistency and tidying ----
    // What a repair found. Every damaged place of a bin (a record whose
    // header or data cannot be read, bytes no record accounts for) counts as
    // one lost message and is named in lostPlaces as "Bin<n> at <offset>".
    struct RepairResult
    {
        int recovered = 0; // records brought back into the index
        int lost = 0;
        QStringList lostPlaces;
    };
    // Rebuilds the index and the overview file of a local group from the
    // records in its bins (removed records too with includeRemoved), makes
    // article numbers unique, recounts and clears the needs-repair flag.
    // Before it changes anything it creates the store's crash marker and
    // flags the group in the catalogue, so that a start after a kill in the
    // middle repairs it again. A message the old index listed that no bin
    // holds whole any more counts as lost, once, whatever damage took it (a
    // bin cut short loses every record past its end); the lost ones are
    // named in the log by subject and Message-ID. False, with the group
    // still flagged, when a file could not be read or written; result
    // (optional) receives what was found either way.
    bool repair(bool quiet, bool includeRemoved, RepairResult *result = nullptr);
    // Ages out the group's old messages by its own rules (the waste basket's
    // age inside the waste basket), then compacts its bins. IMAP groups are
    // left alone (true).
    bool tidy();
    // Deletes, for good, every group below this one that holds no messages
    // and keeps no non-empty subgroup; with spareThisGroup the group itself
    // stays even when empty.
    bool pruneEmptySubgroups(bool spareThisGroup);
    // Deletes the group's index, overview and bin files (and, with
    // removeGroupFiles, its Group and IMAP files and its directory), empties
    // the loaded summaries and the counts, and clears the needs-repair flag.
    // False at the first file that exists and cannot be deleted.
    bool clearStore(bool removeGroupFiles);
    // The IMAP engine throws the cached copy of a folder away: the UID
    // validity becomes value, the last UID 0, and the store is emptied.
    bool discardContents(int value);
    // Every message not locked, not flagged, stored at or before cutoff
    // (seconds since 1970; stored times compare unsigned, so they stay
    // right after 2038) and, with onlyRead, read, is moved to target or,
    // without one, removed; then the index is flushed. A failure stops the
    // pass: what was done stays in memory for a later flush.
    bool tidyMessages(qint64 cutoff, bool onlyRead, Group *target);
    // Rewrites the overview file in index order (it must hold one line per
    // index entry, in index order, as the repair writes it), giving entries
    // with an article number below 1, or one another's number, new numbers
    // above the group's highest; then writes the index. False without
    // writing when the overview file is missing or shorter than the index.
    bool rebuildOverview();

    // ---- message state, copy, move, delete and locks ----
    // The state setters answer true when the message is, or has been asked
    // to be, in the requested state. An IMAP group (80, 81) whose account
    // exists and is not disabled asks its server unless localOnly (the local
    // entry changes when the server answers); every other group changes the
    // entry at once, with the pending mark for an IMAP group so the change
    // reaches the server later. A missing or removed message gives false.
    // Read and flagged changes keep unreadCount and flaggedCount in step.
    // Marking a keep-unread message read leaves it unread (true).
    bool setRead(int article, bool on, bool localOnly = false);
    bool setReplied(int article, bool on, bool localOnly = false);
    bool setFlagged(int article, bool on, bool localOnly = false);
    // The server is asked whatever the current state.
    bool setJunk(int article, bool on, bool localOnly = false);
    // False at once for a locked message; "deleted" compares as isDeleted
    // without ignoring the mark (a missing message already is).
    bool setMarkedDeleted(int article, bool on, bool localOnly = false);
    // Local only; an IMAP group answers true and changes nothing.
    bool setJunkTrained(int article, bool on);
    // Marks every message read (and, with alsoUnflag, not flagged) in one
    // pass over the index, then tells the views once for the whole group.
    // Messages locked as unread stay unread. False when the index cannot be
    // loaded or a server request is refused.
    bool markAllRead(bool alsoUnflag);
    // Views and counts follow messages that left the group. With an entry
    // (copied first): the deletion signals for its article, its rows go,
    // the counts drop by what it held, the group is refreshed. Null: the
    // deletion signals with article 0 only (several went at once).
    void notifyMessageDeleted(const IndexEntry *entry);
    // True unless the message is locked; then an information box over
    // parent says why.
    bool checkNotLocked(int article, QWidget *parent = nullptr);
    // Deletes every message marked for deletion: locally, or by the IMAP
    // server for an IMAP group with an account (false without a folder
    // connection or without an account).
    bool expunge(bool useWasteBasket);
    // The local pass of expunge; one deletion failing does not stop it.
    bool expungeLocal(bool useWasteBasket);
    // The account recorded in the message's entry; null when none.
    Account *accountOfMessage(int article);
    // The live articles fetched by account (any account when null), locked
    // ones only with includeLocked; see articlesByBin and articleSet.
    bool messagesForAccount(Account *account, QList<int> &list, bool includeLocked);
    bool articlesOfAccount(Account *account, QMap<int, int> &map, bool includeLocked);

    // Copies (or moves) article into target. Returns the new article
    // number of a local copy; -1 when the copy was handed to the IMAP
    // server or waits for the message body (pendingCopies); 0 on failure.
    // A copy into the same group, into a group that no longer exists, of a
    // missing message, or a move of a locked message fails with nothing
    // changed. A local copy keeps the text byte for byte and the read,
    // replied, flagged, headers-only, locked and junk-trained state.
    int copyMessage(int article, Group *target, bool move);
    // Deletes a message: never a locked one. With useWasteBasket (and the
    // options allowing it) a local message moves into the waste basket and
    // remembers this group; an IMAP message gets the deleted flag (on the
    // server, or locally with the pending mark when the account is not
    // usable); otherwise it is removed for good ("Message not found" unless
    // quiet when it does not exist).
    bool deleteMessage(int article, bool useWasteBasket, bool localOnly = false,
                       bool quiet = false);
    // Locking moves the record into bin 0 (held messages; not in the
    // outbox, where the lock holds the message back from sending). Unlocking
    // a message locked as unread marks it read. IMAP groups: true, nothing.
    bool setLocked(int article, bool locked);
    // Locks the message and keeps it unread until it is unlocked.
    bool lockUnread(int article);
    // The body of article has arrived: every copy waiting for it is carried
    // out (the fetched-body slot calls this after storing the body).
    void runPendingCopies(int article);
    // Copies waiting for a message body.
    qsizetype pendingCopyCount() const { return m_pendingCopies.size(); }

public slots:
    // The folder connection finished a server-side copy or an append; the
    // source of a move is deleted then (only when source is this group).
    void slotMessageCopied(Group *source, int article, Group *target, bool move);
    void slotMessageAppended(Group *source, int article, Group *target, bool move);

public:
signals:
    // ---- signals ----
    // A message was stored under article.
    void messageAdded(Group *group, int article);
    // A summary joined the loaded set of a group that lists show; the lists
    // place it themselves.
    void messageAdded(Group *group, Overview *summary);
    // The text of an article is ready for a viewer.
    void messageFetched(Group *group, int article, const Message &message);
    // A message leaves the group (article 0: several at once).
    void messagePreDeleted(Group *group, int article);
    void messageDeleted(Group *group, int article);
    // Counts, flags, type or one article's state changed (article 0: the
    // whole group).
    void groupUpdated(Group *group, int article);
    // A mailing list took or released the group.
    void groupTypeUpdated(Group *group);
    // The group is being deleted.
    void groupDeleted(Group *group);
    // Its column or sort string changed.
    void groupColumnsChanged(Group *group);
    // Its parent changed; null for the top level.
    void groupReparented(Group *group, Group *parent);
    // The loaded summaries were discarded; lists showing the group drop
    // their rows and load them again.
    void groupCleared(Group *group);

private:
    // ---- registry and fields ----
    void initialise(const QString &name, int type, int id, int messageCount, int unreadCount,
                    int highestArticle, Account *account, int lowestArticle, int tidyDays,
                    int flaggedCount, quint32 flags, int parentId, Identity *identity,
                    int tidyTargetId, const QString &columns, const QString &sound,
                    const QString &sort, const QString &signatureName, const QString &grouping,
                    int deadlineSeconds, const QString &extraText);
    void applyDefaults();
    void readImapDetails();

    int m_id = 0;
    QString m_name;
    int m_type = 0;
    int m_messageCount = 0;
    int m_unreadCount = 0;
    int m_flaggedCount = 0;
    int m_lowestArticle = 0;
    int m_highestArticle = 0;
    int m_accountId = 0;
    int m_identityId = 0;
    int m_parentId = 0;
    int m_tidyTargetId = 0;
    int m_tidyDays = 0;
    int m_deadlineSeconds = 0;
    quint32 m_flags = 0;
    QString m_columns;
    QString m_sortOrder;
    QString m_grouping;
    QString m_arrivalSound;
    QString m_signatureName;
    QString m_extraText;
    int m_imapUidValidity = 0;
    int m_imapLastUid = 0;
    // What the "/IMAP" file was last known to hold, so the catalogue write
    // rewrites (and fsyncs) only the files whose numbers changed.
    qint64 m_imapWritten = -1;
    // Set while a deletion for good is being recorded: the catalogue no
    // longer names the group, though the object lives until its files are
    // gone.
    bool m_beingDeleted = false;
    friend bool writeGroupsIndex();

    // ---- summaries ----
    // The loaded summaries. The set owns every summary in list and in
    // byArticle (a summary may be in both); clear deletes each once.
    // byMessageId's keys view the Message-ID inside the summary they map to,
    // so a summary leaves the maps before it is deleted.
    struct OverviewSet
    {
        ~OverviewSet();
        void clear();

        // The summary of article, or null (binary search).
        Overview *find(int article) const;
        // Enters summary under its article and answers the summary it
        // replaced there (null when none). Appending in ascending order, as
        // loading and storing do, costs no search and no move.
        Overview *insert(Overview *summary);
        // Takes summary out of byArticle when it is the one of its article.
        void remove(Overview *summary);

        // Ascending article order, one per article: a sorted array is built
        // by appending and read by binary search without a node per summary.
        QList<Overview *> byArticle;
        QHash<QStringView, Overview *> byMessageId; // a later one replaces
        QList<Overview *> list; // display order
        int users = 0; // message lists using the set
        bool loaded = false; // the set is valid
        // Memory of the summaries a load makes; released by clear().
        SummaryArena arena;
    };
    OverviewSet m_summaries;

    // ---- bins and open files ----
    std::unique_ptr<QFile> m_cachedOverview; // append handle, null when closed

    // ---- index ----
    bool entryHasFlag(int article, quint32 flag, bool missingAnswer);
    bool setEntryFlag(int article, quint32 flag, bool on, bool markPending);

    // ---- access and storing ----
    bool replaceHeaderOnlyCopy(int article);
    // The group's own entry of article is a link to another group's message
    // (whose record this group cannot move).
    bool isLinkRecord(int article);

    std::unique_ptr<QFile> m_cachedBin;
    int m_cachedBinNumber = 0;
    bool m_cachedBinForAppend = false;
    quint32 m_lastFileUse = 0;

    // ---- queries, threading and loading for display ----
    // Orders the loaded set for display: threads it, sorts the roots,
    // collects the threads and joins roots of equal subject.
    void orderLoadedSummaries();

    // ---- repair, consistency and tidying ----
    // What the repair's scan saw beyond the result (GroupRepair.cpp).
    struct RepairScan;
    bool recoverBin(int bin, bool includeRemoved, RepairResult &result,
                    RepairScan *scan = nullptr);
    // Adds to result the messages of listed (the index before the repair)
    // that the scan did not find whole, and names them in the log from the
    // old overview's lines.
    void countLostListedMessages(const QList<IndexEntry> &listed, const QByteArray &overview,
                                 const RepairScan &scan, RepairResult &result);

    // ---- bin files ----
    QByteArray readCheckedBinMessage(QIODevice &binFile, quint32 recordOffset,
                                     const IndexEntry *expected, bool quiet);
    // A message's new record has been appended: the index takes newEntry
    // and is written, and only then is the old record marked removed.
    bool supersedeRecord(const IndexEntry &oldEntry, const IndexEntry &newEntry);
    // Compaction dropped the records of these articles, removed in memory:
    // the flush must not rewrite their headers.
    void forgetDroppedHeaders(const QList<qint32> &articles);
    bool renumberOverview(QList<QPair<int, QString>> *renumbered);

    // ---- deleting, renaming and exporting groups ----
    // The body of deleteGroup; destroys this object when it deletes it.
    bool deleteThisGroup(bool useWasteBasket, bool localOnly);
    // Deletes this group and the plain folders below it for good, in one
    // step a kill cannot cut in half (the waste basket itself only empties).
    bool deleteSubtreeForGood();

    // ---- message state, copy, move, delete and locks ----
    // The server path of the state setters applies (IMAP group, not
    // localOnly, account present and enabled).
    bool usesServerFor(bool localOnly) const;
    // The account's folder connection for this group, not switched to it;
    // null when there is none.
    ImapFolderConnection *imapFolderConnection() const;
    // The common local path: the entry setter, then delta onto count (when
    // given), the refresh and groupUpdated(this, article).
    bool changeLocalState(int article, quint32 flag, bool on, int *count, int delta);

    // A copy that waits for the body of a header-only message. The groups
    // are held weakly: either may be deleted while the fetch runs.
    struct PendingCopy
    {
        QPointer<Group> source;
        int article = 0;
        QPointer<Group> target;
        bool move = false;
    };
    QList<PendingCopy> m_pendingCopies;
};
