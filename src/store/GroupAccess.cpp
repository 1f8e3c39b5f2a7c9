// Reading stored messages, the group's open bin handle, the per-group flush
// and the figures of the group properties.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "store/BinRecord.h"
#include "store/ImapFolderConnection.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreServices.h"

#include "app/SafeFile.h"

#include <QFileInfo>
#include <QList>
#include <QPointer>

#include <cerrno>
#include <cstring>

QByteArray Group::messageData(int article, bool quiet)
{
    const auto found = findEntry(article, true);
    if (!found) {
        if (!quiet)
            showInformation(tr("Message does not exist"));
        return {};
    }
    // Copied at once: opening the bin may evict nothing, but the record read
    // below must not depend on the cache slot staying put.
    const IndexEntry entry = *found;
    if (!openBinFile(entry.bin, false))
        return {};
    return readBinMessage(*m_cachedBin, entry, false);
}

bool Group::requestBody(int article)
{
    const auto found = findEntry(article, true);
    if (!found || !found->hasFlag(IndexEntry::HeadersOnly))
        return false;
    const quint32 remoteId = found->remoteId;
    Account *account = accountById(found->account);
    if (!isOnline() || !account || accountIsDisabled(account))
        return false;
    const int type = accountTypeOf(account);
    switch (type) {
    case StorePop3:
    case StoreNntp:
        return requestAccountBody(account, this, article, remoteId);
    case StoreOnlineImap:
        // An online account serves only its own folders.
        if (account != this->account())
            return false;
        [[fallthrough]];
    case StoreOfflineImap: {
        ImapFolderConnection *fetcher
                = ImapFolderConnection::of(account, this, type == StoreOnlineImap);
        if (!fetcher)
            return false;
        disconnect(fetcher, &ImapFolderConnection::messageFetched, this, &Group::slotMessageFetched);
        connect(fetcher, &ImapFolderConnection::messageFetched, this, &Group::slotMessageFetched);
        return fetcher->fetchBody(this, remoteId, article);
    }
    default:
        return false;
    }
}

bool Group::fetchMessage(int article)
{
    const auto found = findEntry(article, true);
    const bool headersOnly = found && found->hasFlag(IndexEntry::HeadersOnly);
    if (headersOnly && configBool(Cfg::AutoFetchBodies)) {
        // With a server to ask, the body is the answer; without one the
        // stored headers are delivered as they are.
        const Account *account = accountById(found->account);
        if (isOnline() && account && !accountIsDisabled(account))
            return requestBody(article);
    }

    const QByteArray text = messageData(article, false);
    if (text.isEmpty())
        return false;
    Message message(text, this, article, found ? accountById(found->account) : nullptr);
    emit messageFetched(this, article, message);
    return true;
}

bool Group::openBinFile(int bin, bool forAppend)
{
    if (m_cachedBin && m_cachedBinNumber == bin && m_cachedBinForAppend == forAppend)
        return true;
    closeCachedBin();
    m_cachedBinNumber = bin;

    const QString path = binPath(bin);
    auto file = std::make_unique<QFile>(path);
    // Appending unbuffered: every record reaches the file in the write that
    // stores it, so a process killed after a store returned keeps it.
    const QIODevice::OpenMode mode = forAppend
            ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered
            : QIODevice::OpenMode(QIODevice::ReadOnly);
    if (path.isEmpty() || !file->open(mode)) {
        showWarning(tr("Unable to open message bin file"));
        return false;
    }
    // A record cut off by a crash is cut away by the recovery at the next
    // start (StoreSession), before anything is appended behind it.
    if (forAppend)
        noteFileUse();
    m_cachedBin = std::move(file);
    m_cachedBinForAppend = forAppend;
    return true;
}

bool Group::openBinForUpdate(int bin, QFile &file, bool unbuffered)
{
    if (m_cachedBin && m_cachedBinNumber == bin)
        closeCachedBin();
    file.setFileName(binPath(bin));
    const QIODevice::OpenMode mode
            = unbuffered ? QIODevice::ReadWrite | QIODevice::Unbuffered : QIODevice::ReadWrite;
    if (file.fileName().isEmpty() || !file.open(mode)) {
        showWarning(tr("Unable to open message bin file"));
        return false;
    }
    return true;
}

void Group::closeCachedBin(int bin)
{
    if (!m_cachedBin || (bin >= 0 && bin != m_cachedBinNumber))
        return;
    m_cachedBin.reset();
    m_cachedBinForAppend = false;
}

void Group::noteFileUse()
{
    m_lastFileUse = indexCacheNow();
}

bool Group::closeIdleFiles(bool force)
{
    bool flushed = true;
    if (force) {
        // After each fetched message (FlushMail): the record reaches the
        // disk before the index names it, and the index entry is written
        // at its place (an append for a new message), so the work does not
        // grow with the folder. The index stays in memory for the next
        // message; the store's flush frees it once the group is idle.
        if (m_cachedBin && m_cachedBinForAppend
            && FileOperations::current().fsync(m_cachedBin->handle()) != 0) {
            showWarning(tr("Failed to write to message bin file") + QStringLiteral(" - ")
                        + QString::fromLocal8Bit(std::strerror(errno)));
            flushed = false;
        }
        IndexCacheSlot *slot = loadedIndexSlot(this);
        if (flushed && slot)
            flushed = slot->flush(false, false);
    } else {
        flushed = flushIndex(false);
    }
    // The append handles stay open across the flushes of a fetch, as they
    // do without FlushMail, and close once idle: closing a bin just synced
    // makes the file system drop the space it had set aside behind the
    // file, so each message's record would start a new extent of its own,
    // and a bin fragmented that way costs every later sync more.
    if (indexCacheNow() - m_lastFileUse >= 6) {
        closeCachedBin();
        closeOverviewFile();
    }
    return flushed;
}

bool Group::flushArrivals(Group *incoming)
{
    // Picked before any flush: a failing one shows a warning, whose event
    // loop may delete groups.
    QList<QPointer<Group>> appending;
    for (Group *group : registry()) {
        if (group != incoming && group->m_cachedBin && group->m_cachedBinForAppend)
            appending.append(group);
    }
    bool flushed = !incoming || incoming->closeIdleFiles(true);
    for (const QPointer<Group> &group : std::as_const(appending)) {
        if (group)
            flushed = group->closeIdleFiles(true) && flushed;
    }
    return flushed;
}

bool Group::compactAllBins()
{
    BusyCursor busy;
    if (!findIndexSlot(this))
        return false;
    for (int bin = 0; bin < 32; ++bin) {
        closeCachedBin(bin);
        if (!compactBin(bin))
            return false;
    }
    // The moved records' new offsets reach the index file at once rather
    // than at the next idle flush (the daily tidy does not flush after it).
    return flushIndex(true);
}

void Group::diskUsage(qint64 &stored, qint64 &onDisk, qint64 &uncompressed)
{
    stored = 0;
    onDisk = 0;
    uncompressed = 0;
    for (int bin = 0; bin < 32; ++bin) {
        const QFileInfo info(binPath(bin));
        if (info.exists())
            onDisk += info.size();
    }
    IndexCacheSlot *slot = findIndexSlot(this);
    if (!slot)
        return;
    // Removed entries still in memory count: their records are on disk
    // until the bin is compacted.
    for (const IndexEntry &entry : slot->entries()) {
        if (entry.bin < 0 || entry.bin > 31)
            continue;
        stored += BinFormat::HeaderSize + qint64(entry.storedSize);
        uncompressed += qint64(entry.originalSize);
    }
}

bool messageIdKnown(const QString &messageId, bool countHeaderOnly, bool newsOnly)
{
    return isDuplicateMessage(messageId, countHeaderOnly, newsOnly);
}
