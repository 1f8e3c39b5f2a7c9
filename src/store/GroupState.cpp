// The state of stored messages: read, replied, flagged, junk, junk-trained
// and marked for deletion, marking a whole group read, telling the views
// that messages left a group, and expunging. Each operation keeps the
// group's counts, the catalogue mark, the open message lists and the
// signals in step with the index entry, or, for an IMAP folder of a usable
// account, asks the server and lets its answer change the entry.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "store/ImapFolderConnection.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/StoreObserver.h"
#include "store/StoreServices.h"

namespace {

// Lowers or raises a count without letting a catalogue that lags behind
// the index drive it below zero.
void adjustCount(int &count, int delta)
{
    count = qMax(0, count + delta);
}

} // namespace

bool Group::usesServerFor(bool localOnly) const
{
    if (!isImap() || localOnly)
        return false;
    const Account *folderAccount = account();
    return folderAccount && !accountIsDisabled(folderAccount);
}

ImapFolderConnection *Group::imapFolderConnection() const
{
    return ImapFolderConnection::of(account(), const_cast<Group *>(this), false);
}

bool Group::changeLocalState(int article, quint32 flag, bool on, int *count, int delta)
{
    // Local groups never carry the pending mark: only an IMAP folder has a
    // server to tell later.
    if (!setEntryFlag(article, flag, on, isImap()))
        return false;
    if (count) {
        adjustCount(*count, delta);
        markCatalogueDirty();
    }
    StoreObserver::notifyArticleChanged(this, article);
    emit groupUpdated(this, article);
    return true;
}

bool Group::setRead(int article, bool on, bool localOnly)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    const bool read = entry->hasFlag(IndexEntry::Read);
    if (usesServerFor(localOnly)) {
        if (read == on)
            return true;
        ImapFolderConnection *connection = imapFolderConnection();
        return connection && connection->setSeen(this, article, on);
    }
    // A message locked as unread stays unread until it is unlocked.
    if (read == on || (on && entry->hasFlag(IndexEntry::KeepUnread)))
        return true;
    return changeLocalState(article, IndexEntry::Read, on, &m_unreadCount, on ? -1 : 1);
}

bool Group::setReplied(int article, bool on, bool localOnly)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    if (entry->hasFlag(IndexEntry::Replied) == on)
        return true;
    if (usesServerFor(localOnly)) {
        ImapFolderConnection *connection = imapFolderConnection();
        return connection && connection->setAnswered(this, article, on);
    }
    return changeLocalState(article, IndexEntry::Replied, on, nullptr, 0);
}

bool Group::setFlagged(int article, bool on, bool localOnly)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    if (entry->hasFlag(IndexEntry::Flagged) == on)
        return true;
    if (usesServerFor(localOnly)) {
        ImapFolderConnection *connection = imapFolderConnection();
        return connection && connection->setFlagged(this, article, on);
    }
    return changeLocalState(article, IndexEntry::Flagged, on, &m_flaggedCount, on ? 1 : -1);
}

bool Group::setJunk(int article, bool on, bool localOnly)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    if (usesServerFor(localOnly)) {
        // The server's keywords may disagree with the local copy, so the
        // request goes out even when the entry already says so.
        ImapFolderConnection *connection = imapFolderConnection();
        return connection && connection->setJunk(this, article, on);
    }
    if (entry->hasFlag(IndexEntry::Junk) == on)
        return true;
    return changeLocalState(article, IndexEntry::Junk, on, nullptr, 0);
}

bool Group::setMarkedDeleted(int article, bool on, bool localOnly)
{
    if (isLocked(article))
        return false;
    if (isDeleted(article, false) == on)
        return true;
    if (usesServerFor(localOnly)) {
        ImapFolderConnection *connection = imapFolderConnection();
        return connection && connection->setDeleted(this, article, on);
    }
    if (!setEntryMarkedDeleted(article, on, isImap()))
        return false;
    if (isDeleted(article, false) == on) {
        StoreObserver::notifyArticleChanged(this, article);
        emit groupUpdated(this, article);
    }
    return true;
}

bool Group::setJunkTrained(int article, bool on)
{
    if (isImap())
        return true;
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    if (entry->hasFlag(IndexEntry::JunkTrained) == on)
        return true;
    return changeLocalState(article, IndexEntry::JunkTrained, on, nullptr, 0);
}

bool Group::markAllRead(bool alsoUnflag)
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;

    if (usesServerFor(false)) {
        // Every change is a request of its own; the entries change when the
        // server answers. The numbers are taken first: the requests may
        // touch other groups' indexes and so evict this slot.
        QList<IndexEntry> wanted;
        for (const IndexEntry &entry : slot->entries()) {
            if (entry.isRemoved())
                continue;
            const bool read = entry.hasFlag(IndexEntry::Read);
            const bool flagged = entry.hasFlag(IndexEntry::Flagged);
            if (!read || (alsoUnflag && flagged))
                wanted.append(entry);
        }
        ImapFolderConnection *connection = imapFolderConnection();
        for (const IndexEntry &entry : std::as_const(wanted)) {
            if (!connection)
                return false;
            if (!entry.hasFlag(IndexEntry::Read)
                && !connection->setSeen(this, entry.articleNumber, true))
                return false;
            if (alsoUnflag && entry.hasFlag(IndexEntry::Flagged)
                && !connection->setFlagged(this, entry.articleNumber, false))
                return false;
        }
        return true;
    }

    // The local path is one pass over the in-memory index and one
    // notification for the whole group: a folder of 100,000 messages must
    // not cost a signal and a list repaint per message. Entries removed
    // since the last write are passed over. A link's flags live in the
    // linked group's index, which is changed after the pass, since loading
    // it may evict this slot.
    const quint32 pending = isImap() ? quint32(IndexEntry::Pending) : 0u;
    int readNow = 0;
    int unflaggedNow = 0;
    QList<int> links;
    const qsizetype count = slot->count();
    for (qsizetype i = 0; i < count; ++i) {
        IndexEntry entry = slot->entryAt(i);
        if (entry.isRemoved())
            continue;
        if (entry.isLink()) {
            links.append(entry.articleNumber);
            continue;
        }
        const quint32 before = entry.flags;
        if (!entry.hasFlag(IndexEntry::Read) && !entry.hasFlag(IndexEntry::KeepUnread)) {
            entry.flags |= IndexEntry::Read;
            ++readNow;
        }
        if (alsoUnflag && entry.hasFlag(IndexEntry::Flagged)) {
            entry.flags &= ~quint32(IndexEntry::Flagged);
            ++unflaggedNow;
        }
        if (entry.flags != before) {
            entry.flags |= IndexEntry::Modified | pending;
            slot->replaceEntry(i, entry);
        }
    }
    slot = nullptr;

    for (const int article : std::as_const(links)) {
        const std::optional<IndexEntry> entry = findEntry(article, true);
        if (!entry)
            continue;
        if (!entry->hasFlag(IndexEntry::Read) && !entry->hasFlag(IndexEntry::KeepUnread)) {
            if (!setEntryRead(article, true, pending != 0))
                return false;
            ++readNow;
        }
        if (alsoUnflag && entry->hasFlag(IndexEntry::Flagged)) {
            if (!setEntryFlagged(article, false, pending != 0))
                return false;
            ++unflaggedNow;
        }
    }

    if (readNow == 0 && unflaggedNow == 0)
        return true;
    adjustCount(m_unreadCount, -readNow);
    adjustCount(m_flaggedCount, -unflaggedNow);
    markCatalogueDirty();
    StoreObserver::notifyArticleChanged(this, 0);
    emit groupUpdated(this, 0);
    return true;
}

void Group::notifyMessageDeleted(const IndexEntry *entry)
{
    if (!entry) {
        emit messagePreDeleted(this, 0);
        emit messageDeleted(this, 0);
        return;
    }
    // The caller's entry may live in the index cache, which the receivers
    // of the signals may reload.
    const IndexEntry gone = *entry;
    const int article = gone.articleNumber;
    emit messagePreDeleted(this, article);
    emit messageDeleted(this, article);
    StoreObserver::notifyArticleRemoved(this, article);
    adjustCount(m_messageCount, -1);
    if (!gone.hasFlag(IndexEntry::Read))
        adjustCount(m_unreadCount, -1);
    if (gone.hasFlag(IndexEntry::Flagged))
        adjustCount(m_flaggedCount, -1);
    markCatalogueDirty();
    StoreObserver::notifyArticleChanged(this, 0);
    emit groupUpdated(this, 0);
}

bool Group::checkNotLocked(int article, QWidget *parent)
{
    if (!isLocked(article))
        return true;
    showMessage(1, tr("This operation may not be performed on a locked message"), parent);
    return false;
}

bool Group::expunge(bool useWasteBasket)
{
    if (!isImap())
        return expungeLocal(useWasteBasket);
    Account *folderAccount = account();
    if (!folderAccount)
        return false;
    ImapFolderConnection *connection = ImapFolderConnection::of(folderAccount, this, true);
    return connection && connection->expunge(this);
}

bool Group::expungeLocal(bool useWasteBasket)
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    // Numbers first: each deletion may store into the waste basket and so
    // load another index into this slot.
    QList<int> marked;
    for (const IndexEntry &entry : slot->entries()) {
        if (!entry.isRemoved() && entry.hasFlag(IndexEntry::MarkedDeleted))
            marked.append(entry.articleNumber);
    }
    slot = nullptr;
    for (const int article : std::as_const(marked))
        (void)deleteMessage(article, useWasteBasket, false, false);
    notifyMessageDeleted(nullptr);
    return true;
}

Account *Group::accountOfMessage(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? accountById(entry->account) : nullptr;
}

bool Group::messagesForAccount(Account *account, QList<int> &list, bool includeLocked)
{
    return articlesByBin(accountIdOf(account), includeLocked, list);
}

bool Group::articlesOfAccount(Account *account, QMap<int, int> &map, bool includeLocked)
{
    return articleSet(accountIdOf(account), map, includeLocked);
}
