// Copying and moving messages between groups, deleting them (into the
// waste basket or for good) and locking them against deletion. Local work
// goes through the target's store and the index; where an IMAP folder is
// involved the account's folder connection does the work and reports back
// through slotMessageCopied and slotMessageAppended.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "store/BinRecord.h"
#include "store/ImapFolderConnection.h"
#include "store/IndexEntry.h"
#include "store/StoreObserver.h"
#include "store/StoreServices.h"
#include "store/StoreSession.h"

#include <QDateTime>

int Group::copyMessage(int article, Group *target, bool move)
{
    // A copy onto itself would only renumber (or, as a move, delete and
    // re-store) the message; a group that is gone cannot take anything.
    if (!target || target == this || !Group::registry().contains(target))
        return 0;
    const std::optional<IndexEntry> found = findEntry(article, true);
    if (!found)
        return 0;
    const IndexEntry source = *found;
    // A locked message never leaves its group: refusing the move up front
    // keeps the target free of a copy the failed deletion would strand.
    if (move && source.hasFlag(IndexEntry::Locked))
        return 0;
    const bool headersOnly = source.hasFlag(IndexEntry::HeadersOnly);

    if ((isImap() && headersOnly) || target->isImap()) {
        if (isImap() && target->isImap() && accountId() == target->accountId()) {
            // Both folders on one server: the server copies.
            Account *folderAccount = account();
            ImapFolderConnection *connection
                    = ImapFolderConnection::of(folderAccount, this, false);
            if (!connection)
                return 0;
            connect(connection, &ImapFolderConnection::messageCopied, this, &Group::slotMessageCopied,
                    Qt::UniqueConnection);
            return connection->copyMessage(this, article, target, move) ? -1 : 0;
        }
        if (!target->isImap() || headersOnly) {
            // The body has to come first; runPendingCopies carries the copy
            // out when it has been stored.
            m_pendingCopies.append(PendingCopy{this, article, target, move});
            if (!requestBody(article)) {
                // No fetch will ever answer: the copy would wait for good
                // while the caller believed it under way.
                m_pendingCopies.removeLast();
                return 0;
            }
            return -1;
        }
        const QByteArray text = messageData(article, false);
        Account *targetAccount = target->account();
        ImapFolderConnection *connection
                = ImapFolderConnection::of(targetAccount, target, false);
        if (text.isEmpty() || !connection)
            return 0;
        connect(connection, &ImapFolderConnection::messageAppended, this, &Group::slotMessageAppended,
                Qt::UniqueConnection);
        const bool queued = connection->appendMessage(
                target, text, source.hasFlag(IndexEntry::Read), source.hasFlag(IndexEntry::Replied),
                source.hasFlag(IndexEntry::Flagged), source.storedTime, this, article, move);
        return queued ? -1 : 0;
    }

    // A compressed record's data goes over as it is: the text is still read
    // (and so checked) for the target's summary and index, but not
    // compressed again.
    const CompressedRecordReuse reuse;
    const QByteArray text = messageData(article, false);
    if (text.isEmpty())
        return 0;
    // The copy is a new message of the target: its store gives it a number,
    // bin, stored time and deadline of its own; keep-unread, the deletion
    // mark, junk and the original group stay behind.
    Message message(text, target, 0, accountById(source.account));
    message.setRead(source.hasFlag(IndexEntry::Read));
    message.setReplied(source.hasFlag(IndexEntry::Replied));
    message.setFlagged(source.hasFlag(IndexEntry::Flagged));
    message.setHeadersOnly(headersOnly);
    message.setJunk(false);
    message.setScore(source.score);
    message.setIdentityId(source.identity);
    message.setRemoteId(source.remoteId);
    // The number the target's store gives next. A move is noted before the
    // copy exists: a kill that leaves both the copy and the source is then
    // settled at the next start by removing the source.
    int number = 0;
    if (move) {
        // Loading the target's index raises its highest number to the last
        // entry's, as the store would.
        if (!target->indexSlot())
            return 0;
        number = target->highestArticle() + 1;
        if (!noteMoveIntent(id(), article, target->id(), number))
            return 0;
    }
    const int copied = target->storeMessage(message, number);
    // -1: a newsgroup already holds the article. Nothing was stored here,
    // so a move must not go on to delete the only copy.
    if (copied <= 0)
        return 0;

    if (source.hasFlag(IndexEntry::Locked) && !target->setLocked(copied, true))
        return 0;
    if (source.hasFlag(IndexEntry::JunkTrained) && !target->setJunkTrained(copied, true))
        return 0;
    if (move && !deleteMessage(article, false, false, false))
        return 0;
    return copied;
}

void Group::runPendingCopies(int article)
{
    // A body that did not replace the headers would only queue the copy
    // again behind another fetch.
    if (isHeaderOnly(article))
        return;
    QList<PendingCopy> due;
    for (qsizetype i = 0; i < m_pendingCopies.size();) {
        const PendingCopy &copy = m_pendingCopies.at(i);
        if (copy.source == this && copy.article == article) {
            due.append(copy);
            m_pendingCopies.removeAt(i);
        } else {
            ++i;
        }
    }
    for (const PendingCopy &copy : std::as_const(due)) {
        if (copy.target)
            (void)copyMessage(article, copy.target, copy.move);
    }
}

void Group::slotMessageCopied(Group *source, int article, Group *target, bool move)
{
    Q_UNUSED(target);
    if (source == this && move)
        (void)deleteMessage(article, false, false, false);
}

void Group::slotMessageAppended(Group *source, int article, Group *target, bool move)
{
    Q_UNUSED(target);
    if (source == this && move)
        (void)deleteMessage(article, false, false, false);
}

bool Group::deleteMessage(int article, bool useWasteBasket, bool localOnly, bool quiet)
{
    if (isLocked(article))
        return false;
    if (useWasteBasket) {
        useWasteBasket = configBool(Cfg::UseWasteBasket)
                && (!isNewsgroup() || configBool(Cfg::UseWasteBasketForNews));
    }

    if (isImap() && !localOnly) {
        // Already gone or marked: nothing more to ask for.
        if (isDeleted(article, false))
            return true;
        if (usesServerFor(false)) {
            ImapFolderConnection *connection = imapFolderConnection();
            return connection && connection->setDeleted(this, article, true);
        }
        if (!setEntryMarkedDeleted(article, true, true))
            return false;
        if (isDeleted(article, false)) {
            StoreObserver::notifyArticleChanged(this, article);
            emit groupUpdated(this, article);
        }
        return true;
    }

    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry) {
        if (!quiet)
            showWarning(tr("Message not found"));
        return false;
    }

    Group *waste = Group::wasteBasket();
    if (!isImap() && useWasteBasket && waste && waste != this) {
        if (configBool(Cfg::MarkWasteAsRead)) {
            (void)setRead(article, true, false);
            (void)setFlagged(article, false, false);
        }
        const int moved = copyMessage(article, waste, true);
        if (moved <= 0)
            return false;
        (void)waste->setOriginalGroup(moved, this);
        return true;
    }

    notifyMessageDeleted(&*entry);
    return markRemoved(article);
}

namespace {
// The bin a message goes back to when it is unlocked: the day of the month
// it was stored on, as when it was stored.
int binOfStoredDay(quint32 storedTime)
{
    const QDateTime stored = storedTime != 0
            ? QDateTime::fromSecsSinceEpoch(qint64(storedTime))
            : QDateTime::currentDateTime();
    return stored.date().day();
}
} // namespace

bool Group::isLinkRecord(int article)
{
    const std::optional<IndexEntry> own = findEntry(article, false);
    return own && own->isLink();
}

bool Group::setLocked(int article, bool locked)
{
    if (isImap())
        return true;
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    if (entry->hasFlag(IndexEntry::Locked) == locked)
        return true;
    // Held messages live in bin 0, which the daily compaction by bin of the
    // day never empties, and every message in bin 0 is held: the record
    // moves in born locked and moves out born unlocked, so that a kill
    // leaves the message either held in bin 0 or free in its own bin, never
    // one without the other. In the outbox the lock only holds a message
    // back from sending, and the record stays where it is.
    const bool keptUnread = entry->hasFlag(IndexEntry::KeepUnread);
    const bool moves = !isOutbox() && !isLinkRecord(article)
            && (locked ? entry->bin != 0 : entry->bin == 0);
    if (moves) {
        // Unlocking a message locked as unread marks it read.
        const quint32 set = locked ? quint32(IndexEntry::Locked)
                                   : (keptUnread ? quint32(IndexEntry::Read) : 0u);
        const quint32 clear
                = locked ? 0u : quint32(IndexEntry::Locked | IndexEntry::KeepUnread);
        const bool becomesRead = (set & IndexEntry::Read) != 0 && !entry->hasFlag(IndexEntry::Read);
        if (!moveToBin(article, locked ? 0 : binOfStoredDay(entry->storedTime), set, clear))
            return false;
        if (becomesRead) {
            m_unreadCount = qMax(0, m_unreadCount - 1);
            markCatalogueDirty();
        }
    } else {
        if (!locked && keptUnread) {
            if (!setEntryKeepUnread(article, false) || !setRead(article, true, false))
                return false;
        }
        if (!setEntryLocked(article, locked))
            return false;
    }
    StoreObserver::notifyArticleChanged(this, article);
    emit groupUpdated(this, article);
    return true;
}

bool Group::lockUnread(int article)
{
    if (isImap())
        return true;
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return false;
    if (entry->hasFlag(IndexEntry::KeepUnread))
        return true;
    const bool wasLocked = entry->hasFlag(IndexEntry::Locked);
    const bool wasRead = entry->hasFlag(IndexEntry::Read);
    if (!wasLocked && !isOutbox() && !isLinkRecord(article) && entry->bin != 0) {
        // Into bin 0 with the whole new state in the record, as setLocked.
        if (!moveToBin(article, 0, IndexEntry::Locked | IndexEntry::KeepUnread,
                       IndexEntry::Read))
            return false;
    } else {
        if (!setEntryKeepUnread(article, true))
            return false;
        if (!wasLocked && !setEntryLocked(article, true))
            return false;
        if (wasRead && !setEntryRead(article, false))
            return false;
    }
    if (!wasLocked) {
        StoreObserver::notifyArticleChanged(this, article);
        emit groupUpdated(this, article);
    }
    if (wasRead) {
        ++m_unreadCount;
        markCatalogueDirty();
        StoreObserver::notifyArticleChanged(this, article);
        emit groupUpdated(this, article);
    }
    return true;
}
