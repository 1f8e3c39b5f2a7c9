// A group's bin files: reading, rewriting, moving and compacting records.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "store/BinRecord.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/StoreSession.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

BinHeader headerOf(const IndexEntry &entry)
{
    char bytes[IndexEntry::Size];
    entry.toBytes(bytes);
    return BinHeader::forEntry(bytes);
}

// The descriptor of an unbuffered file, or -1. Header rewrites through it
// read and write at an offset in one call each (a flush after marking a
// folder of 100,000 messages read rewrites 100,000 headers); a buffered
// device must go through its buffer.
int unbufferedHandle(QIODevice &device)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (!file || !(file->openMode() & QIODevice::Unbuffered))
        return -1;
    return file->handle();
}

// Reads all of size bytes at offset in one call (retried only when
// interrupted or short); writes go through the file-operations seam
// (writeAllAt).
bool readAtOffset(int fd, qint64 offset, char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::pread(fd, data, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        offset += done;
        size -= done;
    }
    return true;
}

} // namespace

int binCompressionThreshold(const Group *group)
{
    return group && group->isImap() ? 0 : configInt(Cfg::CompressionThreshold);
}

bool writeBinRecord(Group *group, QIODevice &file, const QByteArray &text, IndexEntry &entry)
{
    const int threshold = binCompressionThreshold(group);
    char bytes[IndexEntry::Size];
    entry.toBytes(bytes);
    if (!appendBinRecord(file, text, bytes, threshold))
        return false;
    entry = IndexEntry::fromBytes(bytes);
    return true;
}

QByteArray Group::readBinMessage(QIODevice &binFile, quint32 recordOffset, bool quiet)
{
    return readCheckedBinMessage(binFile, recordOffset, nullptr, quiet);
}

QByteArray Group::readBinMessage(QIODevice &binFile, const IndexEntry &entry, bool quiet)
{
    return readCheckedBinMessage(binFile, entry.recordOffset, &entry, quiet);
}

QByteArray Group::readCheckedBinMessage(QIODevice &binFile, quint32 recordOffset,
                                        const IndexEntry *expected, bool quiet)
{
    if (!binFile.seek(qint64(recordOffset))) {
        if (!quiet)
            showWarning(QStringLiteral("Unable to seek to message in bin file"));
        return {};
    }
    // A record that reaches past the end of its bin was cut off with the
    // bin (a disk that filled, a copy cut short): the repair keeps what the
    // bin still holds whole and names what is lost, so the reader only
    // flags the group for it instead of a box per message.
    const auto cutOff = [&](quint64 end) {
        if (end <= quint64(qMax<qint64>(binFile.size(), 0)))
            return false;
        setFlag(NeedsRepair, true);
        writeGlobalLog(QStringLiteral("Record at %1 of Bin%2 of group %3 reaches past the end of "
                                      "the bin")
                               .arg(recordOffset)
                               .arg(expected ? expected->bin : cachedBinNumber())
                               .arg(displayName(false, false)));
        return true;
    };
    BinHeader header;
    if (binFile.read(header.bytes.data(), BinFormat::HeaderSize) != BinFormat::HeaderSize) {
        if (cutOff(quint64(recordOffset) + BinFormat::HeaderSize))
            return {};
        if (!quiet)
            showWarning(QStringLiteral("Unable to read message from bin file"));
        return {};
    }
    if (!isValidBinHeader(header)) {
        setFlag(NeedsRepair, true);
        if (!quiet)
            showWarning(QStringLiteral("Message has invalid header in bin file"));
        return {};
    }
    // An entry left pointing at an old offset (a crash between moving
    // records and writing the index) finds another message's record there:
    // handing out those bytes would show, reply to or forward the wrong
    // mail. The record must be the entry's own, with the sizes it names.
    if (expected
        && (header.articleNumber() != expected->articleNumber
            || header.storedSize() != expected->storedSize
            || header.originalSize() != expected->originalSize)) {
        setFlag(NeedsRepair, true);
        writeGlobalLog(QStringLiteral("Record at %1 of Bin%2 of group %3 holds article %4, not %5")
                               .arg(recordOffset)
                               .arg(expected->bin)
                               .arg(displayName(false, false))
                               .arg(header.articleNumber())
                               .arg(expected->articleNumber));
        if (!quiet)
            showWarning(QStringLiteral("Message record in bin file does not match the index"));
        return {};
    }
    if (cutOff(quint64(recordOffset) + BinFormat::HeaderSize + header.storedSize()))
        return {};
    return readBinRecord(binFile, header, quiet);
}

bool Group::rewriteBinHeader(QIODevice &binFile, const IndexEntry &entry)
{
    return rewriteBinHeader(binFile, entry, false) == HeaderRewrite::Written;
}

Group::HeaderRewrite Group::rewriteBinHeader(QIODevice &binFile, const IndexEntry &entry,
                                             bool quiet)
{
    const qint64 offset = qint64(entry.recordOffset);
    const int fd = unbufferedHandle(binFile);
    const auto unreadable = [&](const QString &why) {
        setFlag(NeedsRepair, true);
        writeGlobalLog(QStringLiteral("Header of article %1 at %2 of Bin%3 of group %4: %5")
                               .arg(entry.articleNumber)
                               .arg(offset)
                               .arg(entry.bin)
                               .arg(displayName(false, false), why));
        if (!quiet)
            showWarning(why);
        return HeaderRewrite::Unreadable;
    };
    if (fd < 0 && !binFile.seek(offset))
        return unreadable(QStringLiteral("Unable to seek to message in bin file"));
    BinHeader header;
    char *bytes = header.bytes.data();
    if (!(fd >= 0 ? readAtOffset(fd, offset, bytes, BinFormat::HeaderSize)
                  : binFile.read(bytes, BinFormat::HeaderSize) == BinFormat::HeaderSize))
        return unreadable(QStringLiteral("Unable to read header from bin file"));
    // A valid header of another article means the index points at the wrong
    // record: writing there would give that message our sizes and lose it.
    if (!isValidBinHeader(header) || header.articleNumber() != entry.articleNumber)
        return unreadable(QStringLiteral("Message has invalid header in bin file"));
    entry.toBytes(header.entry());
    if (fd < 0 && !binFile.seek(offset)) {
        showWarning(QStringLiteral("Unable to seek to message in bin file"));
        return HeaderRewrite::Failed;
    }
    if (!(fd >= 0 ? writeAllAt(fd, bytes, BinFormat::HeaderSize, offset)
                  : binFile.write(bytes, BinFormat::HeaderSize) == BinFormat::HeaderSize)) {
        showWarning(QStringLiteral("Unable to write header to bin file"));
        return HeaderRewrite::Failed;
    }
    if (auto *file = qobject_cast<QFileDevice *>(&binFile); file && !file->flush()) {
        showWarning(QStringLiteral("Unable to write header to bin file"));
        return HeaderRewrite::Failed;
    }
    return HeaderRewrite::Written;
}

bool Group::updateBinHeader(const IndexEntry &entry)
{
    QFile file;
    if (!openBinForUpdate(entry.bin, file, true))
        return false;
    const bool ok = rewriteBinHeader(file, entry);
    file.close();
    return ok;
}

bool Group::moveToBin(int article, int bin, quint32 setFlags, quint32 clearFlags)
{
    // The record moves with its data as stored.
    const CompressedRecordReuse reuse;
    const QByteArray text = messageData(article, false);
    if (text.isEmpty())
        return false;
    const std::optional<IndexEntry> entry = findEntry(article, false);
    // A link record stands for a message of another group: nothing to move.
    if (!entry || entry->isLink())
        return false;
    if (entry->bin == bin && setFlags == 0 && clearFlags == 0)
        return true;

    IndexEntry oldEntry = *entry;
    oldEntry.setFlag(IndexEntry::Removed, true);
    IndexEntry newEntry = *entry;
    newEntry.bin = bin;
    newEntry.flags = (newEntry.flags | setFlags) & ~clearFlags;
    // The record's header is written now with the entry as it will stand.
    newEntry.flags &= ~quint32(IndexEntry::Modified);

    if (!noteUnflushedStore())
        return false;
    if (!openBinFile(bin, true) || !cachedBin())
        return false;
    if (!writeBinRecord(this, *cachedBin(), text, newEntry))
        return false;
    return supersedeRecord(oldEntry, newEntry);
}

bool Group::supersedeRecord(const IndexEntry &oldEntry, const IndexEntry &newEntry)
{
    if (!updateEntry(newEntry)) {
        showWarning(QStringLiteral("Unable to update index"));
        return false;
    }
    // The old record may die only once the index file names the new one:
    // killed in between, the index on disk would name a removed record, and
    // compaction would throw the only copy away. A kill after this write
    // leaves two live-looking records, which start-up recovery settles by
    // the index.
    IndexCacheSlot *slot = indexSlot();
    if (!slot || !slot->flush(false, false))
        return false;
    return updateBinHeader(oldEntry);
}

bool Group::compactBin(int bin)
{
    const QString path = binPath(bin);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return true;
    closeCachedBin(bin);

    IndexCacheSlot *slot = indexSlot();
    if (!slot) {
        showWarning(QStringLiteral("Unable to determine bin size"));
        return false;
    }
    // Removals still in memory are written first: the index file must never
    // name a record that the compacted bin no longer holds, so that an
    // entry whose record is nowhere can only mean damage (a bin cut short),
    // which the repair reports, not a deletion a kill cut short.
    if (slot->hasRemovals()) {
        if (!slot->flush(false, false))
            return false;
        slot = indexSlot();
        if (!slot)
            return false;
    }
    quint64 accounted = 0;
    for (const IndexEntry &entry : slot->entries()) {
        if (entry.bin == bin)
            accounted += quint64(BinFormat::HeaderSize) + entry.storedSize;
    }
    if (accounted >= quint64(info.size()))
        return true;

    QFile source(path);
    QFile target(path + QLatin1Char('~'));
    if (!source.open(QIODevice::ReadOnly)
        || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        showWarning(QStringLiteral("Unable to open message bin file"));
        return false;
    }

    // Index updates wait until the new bin is in place: should the rename
    // fail, the index must still describe the old file.
    std::vector<IndexEntry> moved;
    // Entries removed in memory whose records stay behind: their headers
    // are no longer anywhere to be written.
    QList<qint32> dropped;
    QByteArray buffer;
    BinRecordScanner scanner(source);
    while (scanner.next()) {
        const BinHeader &header = scanner.header();
        const quint32 flags = header.flags();
        if (flags & BinFormat::RemovedFlag) {
            scanner.skipData();
            continue;
        }
        if (flags & BinFormat::UnreadableFlag) {
            scanner.skipByte();
            continue;
        }
        const int article = header.articleNumber();
        slot = indexSlot();
        const qsizetype position = slot ? slot->find(article) : -1;
        IndexEntry entry = position >= 0 ? slot->entryAt(position) : IndexEntry();
        const bool atEntry = position >= 0 && entry.bin == bin
                && entry.recordOffset == scanner.position();
        // Another message under a listed number (numbers given twice before
        // a crash) is no older copy of the listed one: dropping it would
        // lose it.
        const bool stranger = position >= 0 && !atEntry
                && IndexEntry::fromBytes(header.entry()).storedTime != entry.storedTime;
        if (position < 0 || stranger) {
            // A record the index does not account for: only a repair may
            // decide about it, so the bin stays as it is.
            target.close();
            writeGlobalLog(QStringLiteral("Compaction of Bin%1 of group %2 stopped at offset %3: "
                                          "article %4 is %5")
                                   .arg(bin)
                                   .arg(displayName(false, false))
                                   .arg(scanner.position())
                                   .arg(article)
                                   .arg(stranger ? QStringLiteral("another message in the index")
                                                 : QStringLiteral("not in the index")));
            setFlag(NeedsRepair, true);
            showInformation(QStringLiteral(
                    "Unable to find index entry for message - index may be corrupt"));
            return false;
        }
        // Removed in memory but not yet flushed, or an older copy of a
        // message whose record lies elsewhere now: both are dead.
        if (entry.isRemoved() || !atEntry) {
            if (atEntry)
                dropped.append(article);
            scanner.skipData();
            continue;
        }
        qsizetype size = 0;
        if (!scanner.readData(buffer, &size)) {
            target.close();
            showWarning(QStringLiteral("Unable to read message bin file"));
            return false;
        }
        // The index's copy of the entry is the newer one (flag changes not
        // yet flushed to the header), so it heads the new record.
        const quint64 newOffset = quint64(target.pos());
        if (newOffset > BinFormat::MaxBinSize) {
            target.close();
            showWarning(QStringLiteral("Unable to write new bin file"));
            return false;
        }
        entry.recordOffset = quint32(newOffset);
        entry.storedSize = header.storedSize();
        entry.originalSize = header.originalSize();
        entry.setFlag(IndexEntry::Compressed, header.flags() & BinFormat::CompressedFlag);
        const BinHeader newHeader = headerOf(entry);
        if (target.write(newHeader.bytes.data(), BinFormat::HeaderSize) != BinFormat::HeaderSize
            || target.write(buffer.constData(), size) != size) {
            target.close();
            showWarning(QStringLiteral("Unable to write new bin file"));
            return false;
        }
        moved.push_back(entry);
    }
    source.close();
    const bool written = target.flush();
    target.close();
    if (!written) {
        showWarning(QStringLiteral("Unable to write new bin file"));
        return false;
    }

    // Until the index is written again, the entries of the moved records
    // name their old offsets, and those of dropped records name records
    // that are gone; the marker makes the next start check them against
    // the bin should this process die in between.
    if ((!moved.empty() || !dropped.empty()) && !noteUnflushedStore())
        return false;
    if (moved.empty()) {
        if (!QFile::remove(path)) {
            showWarning(QStringLiteral("Unable to delete empty bin file"));
            return false;
        }
        QFile::remove(target.fileName());
        forgetDroppedHeaders(dropped);
        return true;
    }
    if (!replaceFileAtomically(target.fileName(), path)) {
        showWarning(QStringLiteral("Unable to update bin file"));
        return false;
    }
    for (const IndexEntry &entry : moved) {
        if (!updateEntry(entry))
            return false;
    }
    forgetDroppedHeaders(dropped);
    return true;
}

void Group::forgetDroppedHeaders(const QList<qint32> &articles)
{
    // A deletion not yet flushed leaves its entry marked for a header
    // rewrite at the record's old offset; in the compacted bin another
    // message's record (or the end of the file) lies there, and the flush
    // would refuse it and flag the group for repair. The entry itself
    // stays, removed, until the index is written without it.
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return;
    for (const qint32 article : articles) {
        const qsizetype position = slot->find(article);
        if (position < 0)
            continue;
        IndexEntry entry = slot->entryAt(position);
        if (!entry.isRemoved() || !entry.hasFlag(IndexEntry::Modified))
            continue;
        entry.flags &= ~quint32(IndexEntry::Modified);
        slot->replaceEntry(position, entry);
    }
}

bool Group::scanBin(int bin, bool includeRemoved, int &lost)
{
    // One scan serves both callers: the repair's, which also lists where
    // records were lost.
    RepairResult result;
    const bool scanned = recoverBin(bin, includeRemoved, result);
    lost = result.lost;
    return scanned;
}
