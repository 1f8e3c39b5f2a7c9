#include "store/StoreSession.h"

#include "app/BusyCursor.h"
#include "app/ConfigDirectory.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "message/Message.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/StoreMaintenance.h"
#include "widgets/MsgBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>

namespace {

// Whether this process has created the marker and not removed it since; the
// marker is looked at on disk only once per session.
bool markerPresent = false;

struct RecoveredRecord
{
    IndexEntry entry;
    QString line;
    QString messageId;
};

struct RecoveredId
{
    int groupId = 0;
    int article = 0;
    QString messageId;
};

QString sessionTr(const char *text)
{
    return QCoreApplication::translate("StoreSession", text);
}

// Records in a bin that was last written before the group's index file was
// written are all listed in it (an entry joins the in-memory index in the
// same store that writes its record), so only newer bins are walked.
bool binMayHoldUnlisted(const QFileInfo &bin, const QFileInfo &index)
{
    return !index.exists() || bin.lastModified() >= index.lastModified();
}

// Walks one bin and collects the live records whose article numbers the
// index lacks. A torn record at the end (a write cut off) is cut away
// first, so that the next record appended starts on a record boundary.
bool collectUnlisted(Group *group, int bin, QMap<qint32, RecoveredRecord> &found)
{
    const QString path = group->binPath(bin);
    group->closeCachedBin(bin);
    if (!trimTornBinTail(path, 0, nullptr))
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    BinRecordScanner scanner(file, BinRecordScanner::Mode::Resync);
    QByteArray buffer;
    while (scanner.next()) {
        const BinHeader &header = scanner.header();
        const qint32 article = header.articleNumber();
        const bool dead = (header.flags() & (IndexEntry::Removed | IndexEntry::Unreadable)) != 0;
        IndexCacheSlot *slot = findIndexSlot(group);
        if (!slot)
            return false;
        if (dead || article <= 0 || slot->find(article) >= 0 || found.contains(article)) {
            scanner.skipData();
            continue;
        }
        qsizetype size = 0;
        if (!scanner.readData(buffer, &size))
            return false;
        BinDataError error = BinDataError::None;
        const QByteArray text
                = decodeBinData(QByteArrayView(buffer.constData(), size), header, &error);
        // Data that does not decode is left in the bin for the repair.
        if (text.isEmpty())
            continue;

        RecoveredRecord record;
        record.entry = IndexEntry::fromBytes(header.entry());
        record.entry.bin = bin;
        record.entry.recordOffset = scanner.position();
        const Message message(text, group, article);
        record.line = message.overviewLine(article);
        record.messageId = message.messageId(false, true, false);
        found.insert(article, record);
    }
    return true;
}

bool recoverGroup(Group *group, QList<RecoveredId> &ids)
{
    // Loading the index also raises the group's highest article number to
    // the last entry's, which the catalogue may not have caught up with.
    IndexCacheSlot *slot = findIndexSlot(group);
    if (!slot)
        return false;
    const qint32 lastListed
            = slot->count() > 0 ? slot->entryAt(slot->count() - 1).articleNumber : 0;

    const QFileInfo index(group->indexPath());
    QMap<qint32, RecoveredRecord> found;
    for (int bin = 0; bin < 32; ++bin) {
        const QFileInfo info(group->binPath(bin));
        if (!info.exists() || info.size() == 0 || !binMayHoldUnlisted(info, index))
            continue;
        if (!collectUnlisted(group, bin, found))
            return false;
    }
    if (found.isEmpty())
        return true;

    writeGlobalLog(sessionTr("Recovering %1 messages of group %2...")
                           .arg(found.size())
                           .arg(group->displayName(true, false)));
    // The index must stay in ascending order; records numbered below its
    // last entry can only be put back by rebuilding it from the bins.
    if (found.firstKey() <= lastListed) {
        group->setFlag(Group::NeedsRepair, true);
        return true;
    }
    // Lines of the unlisted records may already stand in the overview file;
    // keep only those of listed messages, then append one line per record.
    if (!group->rewriteOverviewLine(QString()))
        return false;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!group->appendRecovered(it->entry, it->line))
            return false;
        ids.append({group->id(), it.key(), it->messageId});
    }
    if (found.lastKey() > group->highestArticle())
        group->setHighestArticle(found.lastKey());
    if (!group->flushIndex(true))
        return false;
    // Loading the written index again recounts the group.
    return findIndexSlot(group) != nullptr;
}

// A line cut off in the middle would run into the next one appended.
bool trimTornJournalTail()
{
    const QString path = configPathOrEmpty(QStringLiteral("MsgIDs"), false);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    qint64 keep = size;
    constexpr qint64 chunk = 4096;
    while (keep > 0) {
        const qint64 start = qMax<qint64>(0, keep - chunk);
        if (!file.seek(start))
            return false;
        const QByteArray bytes = file.read(keep - start);
        if (bytes.size() != keep - start)
            return false;
        const qsizetype lf = bytes.lastIndexOf('\n');
        if (lf >= 0) {
            keep = start + lf + 1;
            break;
        }
        keep = start;
    }
    return keep == size || file.resize(keep);
}

} // namespace

QString storeMarkerPath()
{
    return configPathOrEmpty(QStringLiteral("Groups/Store.crash"), false);
}

bool noteUnflushedStore()
{
    if (markerPresent)
        return true;
    const QString path = storeMarkerPath();
    QString error;
    if (path.isEmpty() || !writeFileAtomically(path, QByteArray("unflushed\n"), &error)) {
        showWarning(sessionTr("Unable to write store marker file")
                    + (error.isEmpty() ? QString() : QStringLiteral(" - ") + error));
        return false;
    }
    markerPresent = true;
    return true;
}

void noteStoreFlushed()
{
    // A marker this session neither made nor adopted by recovering belongs
    // to a run that still has to be recovered.
    if (!markerPresent)
        return;
    const QString path = storeMarkerPath();
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        return;
    if (!path.isEmpty())
        syncDirectory(QFileInfo(path).absolutePath());
    markerPresent = false;
}

bool storeNeedsRecovery()
{
    const QString path = storeMarkerPath();
    return !path.isEmpty() && QFile::exists(path);
}

bool recoverUnflushedStore()
{
    if (!storeNeedsRecovery())
        return true;
    BusyCursor busy;
    writeGlobalLog(sessionTr("The store was not flushed when the program last ended; recovering..."));
    // The marker stays until the flush below succeeded, so that a crash
    // during the recovery recovers again.
    markerPresent = true;

    bool ok = true;
    QList<RecoveredId> ids;
    const QList<Group *> groups = Group::registry();
    for (Group *group : groups) {
        if (!recoverGroup(group, ids)) {
            group->setFlag(Group::NeedsRepair, true);
            ok = false;
        }
    }

    // The snapshot of the message-ID database predates what the journal
    // gained since; the journal is the complete record.
    const QString journal = configPathOrEmpty(QStringLiteral("MsgIDs"), false);
    if (!trimTornJournalTail() || (QFile::exists(journal) && !rebuildMessageIdIndex()))
        ok = false;
    for (const RecoveredId &id : std::as_const(ids)) {
        Group *group = Group::byId(id.groupId);
        if (!group || id.messageId.isEmpty())
            continue;
        if (!findMessagesById(id.messageId).contains(MessageRef(group, id.article))
            && !addMessageId(id.messageId, group, id.article, true))
            ok = false;
    }

    if (!flushAllGroups(true))
        ok = false;
    writeGlobalLog(sessionTr("Recovery complete"));
    return ok;
}

void resetStoreSession()
{
    markerPresent = false;
}
