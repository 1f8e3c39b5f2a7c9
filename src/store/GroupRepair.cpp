// Repairing a group from its bins, renumbering its overview, emptying its
// store, the consistency check and the rebuild of the message-ID database.
//
// The bins are the store's only primary data: every record carries its
// whole index entry in its header, so the index and the overview file can
// always be derived again from them. A repair therefore never drops a
// readable record; what it cannot read is counted, named and left in the
// bin (marked unreadable) for the next repair to try again.

#include "store/Group.h"
#include "store/GroupRepair.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "message/Message.h"
#include "message/ObjectGuard.h"
#include "store/BinRecord.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRegistry.h"
#include "store/GroupTidy.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/Overview.h"
#include "store/StoreServices.h"
#include "store/StoreSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

constexpr int ScannedBinCount = 32;

QString trRepair(const char *text)
{
    return QCoreApplication::translate("Group", text);
}

// Writes a record header back in place (the bin is open unbuffered); the
// scanner's buffered bytes are stale afterwards.
bool writeHeaderAt(QFileDevice &file, quint32 position, const BinHeader &header)
{
    return writeAllAt(file.handle(), header.bytes.data(), BinFormat::HeaderSize,
                      qint64(position));
}

// A message by its number and the time it was stored: numbers may repeat
// in damaged bins, the pair does not.
using MessageKey = QPair<qint32, quint32>;

MessageKey keyOf(const IndexEntry &entry)
{
    return {entry.articleNumber, entry.storedTime};
}

// One index entry with its overview line while the overview is rebuilt.
struct NumberedLine
{
    IndexEntry entry;
    qint32 oldNumber = 0;
    QByteArrayView line;
};

// The lines of an overview file's bytes, as views into them.
QList<QByteArrayView> splitOverviewLines(const QByteArray &bytes)
{
    QList<QByteArrayView> lines;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = lf ? lf : end;
        lines.append(QByteArrayView(p, lineEnd - p));
        p = lineEnd + 1;
    }
    return lines;
}

// Gives renumbered records their new numbers in the bins, one bin open at a
// time. The header must still be the record's under its old number: a
// header of another article means the entry points at the wrong record.
bool renumberBinHeaders(Group *group, QList<NumberedLine> &pairs, const QList<qsizetype> &changed)
{
    QList<qsizetype> order = changed;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return pairs.at(a).entry.bin < pairs.at(b).entry.bin;
    });
    QFile file;
    int openBin = -1;
    for (const qsizetype i : std::as_const(order)) {
        NumberedLine &pair = pairs[i];
        const int bin = pair.entry.bin;
        if (bin < 0 || bin >= ScannedBinCount || pair.entry.isLink())
            continue;
        if (bin != openBin) {
            file.close();
            if (!group->openBinForUpdate(bin, file, true))
                return false;
            openBin = bin;
        }
        BinHeader header;
        if (!file.seek(qint64(pair.entry.recordOffset))
            || file.read(header.bytes.data(), BinFormat::HeaderSize) != BinFormat::HeaderSize
            || !isValidBinHeader(header) || header.articleNumber() != pair.oldNumber) {
            group->setFlag(Group::NeedsRepair, true);
            showWarning(trRepair("Message has invalid header in bin file"));
            return false;
        }
        IndexEntry written = pair.entry;
        written.flags &= ~quint32(IndexEntry::Modified);
        written.toBytes(header.entry());
        if (!writeHeaderAt(file, pair.entry.recordOffset, header)) {
            showWarning(trRepair("Unable to write header to bin file"));
            return false;
        }
        pair.entry.flags = written.flags;
    }
    return true;
}

// Marks a consistency check in progress for the life of the object.
class CheckGuard
{
public:
    static bool running() { return s_running; }
    CheckGuard() { s_running = true; }
    ~CheckGuard() { s_running = false; }
    CheckGuard(const CheckGuard &) = delete;
    CheckGuard &operator=(const CheckGuard &) = delete;

private:
    static inline bool s_running = false;
};

} // namespace

// What the scan of the bins saw, for telling which of the old index's
// messages were lost.
struct Group::RepairScan
{
    // A stretch of a bin that no record accounts for (with the lost count
    // the scan gave it); the one at the end of a bin reaches on past it,
    // over every record a bin cut short has lost.
    struct Stretch
    {
        int bin = 0;
        quint64 from = 0;
        quint64 to = 0;
        int count = 0;
        qsizetype place = -1; // in RepairResult::lostPlaces
    };
    QList<Stretch> stretches;
    // Records brought back, skipped as removed, or found unreadable (the
    // last already counted as lost).
    QSet<MessageKey> accounted;
    // With removed messages included: the messages that have a live record
    // somewhere, and those brought back already. A removed record of either
    // is an older copy (a record moved to another bin, locked and unlocked)
    // and must not come back as a second message.
    QSet<MessageKey> live;
    QSet<MessageKey> revived;
};

namespace {
// Every live record's message in the group's bins.
QSet<MessageKey> liveRecords(Group *group)
{
    QSet<MessageKey> keys;
    for (int bin = 0; bin < ScannedBinCount; ++bin) {
        group->closeCachedBin(bin);
        QFile file(group->binPath(bin));
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            continue;
        BinRecordScanner scanner(file);
        while (scanner.next()) {
            const BinHeader &header = scanner.header();
            if (!(header.flags() & (BinFormat::RemovedFlag | BinFormat::UnreadableFlag)))
                keys.insert(keyOf(IndexEntry::fromBytes(header.entry())));
            scanner.skipData();
        }
    }
    return keys;
}
} // namespace

bool Group::recoverBin(int bin, bool includeRemoved, RepairResult &result, RepairScan *scan)
{
    const QString path = binPath(bin);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return true;
    QFile file;
    if (!openBinForUpdate(bin, file, true))
        return false;

    // Records lie back to back. Bytes between the end of one record and the
    // start of the next held something no header describes any more (a
    // damaged magic finds no "MSGD" at all), so every such stretch is at
    // least one lost message, as is every "MSGD" without a valid header.
    quint64 expected = 0;
    int damagedSeen = 0;
    BinRecordScanner scanner(file);
    const auto noteDamage = [&](quint64 from, quint64 to, bool atEnd) {
        const int damaged = scanner.damagedCount() - damagedSeen;
        damagedSeen = scanner.damagedCount();
        const int count = to > from ? qMax(damaged, 1) : damaged;
        if (count == 0 && !atEnd)
            return;
        if (scan)
            scan->stretches.append({bin, from, atEnd ? std::numeric_limits<quint64>::max() : to,
                                    count, count > 0 ? result.lostPlaces.size() : -1});
        if (count == 0)
            return;
        result.lost += count;
        QString place = QStringLiteral("Bin%1 at %2").arg(bin).arg(from);
        if (count > 1)
            place += QStringLiteral(" (%1 records)").arg(count);
        result.lostPlaces.append(place);
        writeGlobalLog(trRepair("Repair of group '%1': unreadable data in %2").arg(m_name, place));
    };
    const auto failWrite = [&]() {
        showWarning(trRepair("Unable to write header to bin file"));
        file.close();
        return false;
    };

    QByteArray buffer;
    while (scanner.next()) {
        BinHeader header = scanner.header();
        const quint32 position = scanner.position();
        const quint64 recordEnd = quint64(position) + BinFormat::HeaderSize + header.storedSize();
        noteDamage(expected, position > expected ? position : expected, false);
        expected = qMax(expected, recordEnd);

        // An unreadable mark is retried by every repair: the reason may have
        // been mended since.
        quint32 flags = header.flags() & ~BinFormat::UnreadableFlag;
        if (scan)
            scan->accounted.insert(keyOf(IndexEntry::fromBytes(header.entry())));
        if (flags & BinFormat::RemovedFlag) {
            const MessageKey key = keyOf(IndexEntry::fromBytes(header.entry()));
            if (!includeRemoved
                || (scan && (scan->live.contains(key) || scan->revived.contains(key)))) {
                scanner.skipData();
                continue;
            }
            if (scan)
                scan->revived.insert(key);
            flags &= ~BinFormat::RemovedFlag;
        }
        // The header must say "live" before the index does: compaction
        // drops every record its header calls removed.
        if (flags != header.flags()) {
            header.setField(BinFormat::FlagsField, flags);
            if (!writeHeaderAt(file, position, header))
                return failWrite();
            scanner.discardBuffer();
        }

        qsizetype size = 0;
        QByteArray text;
        if (scanner.readData(buffer, &size))
            text = decodeBinData(QByteArrayView(buffer.constData(), size), header, nullptr);
        if (text.isEmpty()) {
            header.setField(BinFormat::FlagsField, flags | BinFormat::UnreadableFlag);
            if (!writeHeaderAt(file, position, header))
                return failWrite();
            scanner.discardBuffer();
            // The data may hide the true start of the next record (a stored
            // size damaged into another valid one).
            scanner.skipByte();
            ++result.lost;
            const QString place = QStringLiteral("Bin%1 at %2").arg(bin).arg(position);
            result.lostPlaces.append(place);
            writeGlobalLog(
                    trRepair("Repair of group '%1': unreadable message in %2").arg(m_name, place));
            continue;
        }

        IndexEntry entry = IndexEntry::fromBytes(header.entry());
        entry.bin = bin;
        entry.recordOffset = position;
        // Bin 0 is the bin of held messages: what lies there is locked.
        if (bin == 0 && !isOutbox() && !entry.hasFlag(IndexEntry::Locked)) {
            entry.setFlag(IndexEntry::Locked, true);
            entry.setFlag(IndexEntry::Modified, true);
        }
        // A held message cannot be deleted, so a deletion mark on it is
        // stale; the flush writes the cleared mark back to the header.
        if (entry.hasFlag(IndexEntry::Locked) && entry.hasFlag(IndexEntry::MarkedDeleted)) {
            entry.setFlag(IndexEntry::MarkedDeleted, false);
            entry.setFlag(IndexEntry::Modified, true);
        }
        const Message message(text, this, entry.articleNumber);
        if (!appendRecovered(entry, message.overviewLine(entry.articleNumber))) {
            file.close();
            return false;
        }
        ++result.recovered;
    }
    noteDamage(expected, qMax(expected, scanner.fileSize()), true);
    file.close();
    return true;
}

void Group::countLostListedMessages(const QList<IndexEntry> &listed, const QByteArray &overview,
                                    const RepairScan &scan, RepairResult &result)
{
    // Lost: listed by the old index, and no record of it was seen whole in
    // any bin (brought back, removed or unreadable).
    QList<IndexEntry> lost;
    for (const IndexEntry &entry : listed) {
        if (!scan.accounted.contains(keyOf(entry)))
            lost.append(entry);
    }
    if (lost.isEmpty())
        return;

    // A damaged stretch already counted covers the lost records that lay in
    // it; each lost message counts once, and each stretch at least as often
    // as the scan counted it.
    QList<bool> covered(lost.size(), false);
    for (const RepairScan::Stretch &stretch : scan.stretches) {
        int inside = 0;
        for (qsizetype i = 0; i < lost.size(); ++i) {
            const IndexEntry &entry = lost.at(i);
            const quint64 from = entry.recordOffset;
            const quint64 to = from + BinFormat::HeaderSize + entry.storedSize;
            if (covered.at(i) || entry.bin != stretch.bin || to <= stretch.from
                || from >= stretch.to)
                continue;
            covered[i] = true;
            ++inside;
        }
        if (inside <= stretch.count)
            continue;
        result.lost += inside - stretch.count;
        QString place = QStringLiteral("Bin%1 at %2 (%3 records)")
                                .arg(stretch.bin)
                                .arg(stretch.from)
                                .arg(inside);
        if (stretch.place >= 0)
            result.lostPlaces[stretch.place] = place;
        else
            result.lostPlaces.append(place);
    }
    for (qsizetype i = 0; i < lost.size(); ++i) {
        if (covered.at(i))
            continue;
        ++result.lost;
        result.lostPlaces.append(
                QStringLiteral("Bin%1 at %2").arg(lost.at(i).bin).arg(lost.at(i).recordOffset));
    }

    // Named in the log by what the old overview said of them.
    QHash<int, QByteArrayView> lines;
    for (const QByteArrayView line : splitOverviewLines(overview)) {
        const qsizetype tab = line.indexOf('\t');
        bool numbered = false;
        const int number = line.first(tab < 0 ? line.size() : tab).toInt(&numbered);
        if (numbered)
            lines.insert(number, line);
    }
    for (const IndexEntry &entry : std::as_const(lost)) {
        const OverviewFields fields
                = parseOverviewLine(QString::fromUtf8(lines.value(entry.articleNumber)), false);
        writeGlobalLog(trRepair("Repair of group '%1': message %2 lost (Bin%3 at %4): \"%5\" "
                                "from %6, %7")
                               .arg(m_name)
                               .arg(entry.articleNumber)
                               .arg(entry.bin)
                               .arg(entry.recordOffset)
                               .arg(fields.subject, fields.from, fields.messageId));
    }
}

bool Group::repair(bool quiet, bool includeRemoved, RepairResult *out)
{
    RepairResult result;
    if (!quiet)
        showInformation(tr("Repair initiated for group '%1'").arg(m_name));

    // Before the first change: the marker makes the next start recover the
    // store, and the flag in the catalogue makes it repair this group again,
    // should the repair be cut off with its overview half rebuilt.
    if (!noteUnflushedStore())
        return false;
    setFlag(NeedsRepair, true);
    if (!writeGroupsIndex()) {
        writeGlobalLog(tr("Repair of group '%1' not begun: the catalogue cannot be written")
                               .arg(m_name));
        return false;
    }

    bool ok = true;
    QList<QPair<int, QString>> renumbered;
    RepairScan scan;
    // The messages the index listed, to tell which of them no bin holds any
    // more, and their overview lines, to name those.
    QList<IndexEntry> listed;
    QByteArray oldOverview;
    {
        BusyCursor busy;
        if (IndexCacheSlot *slot = indexSlot()) {
            for (const IndexEntry &entry : slot->entries()) {
                if (!entry.isRemoved() && !entry.isLink())
                    listed.append(entry);
            }
        }
        ok = resetIndex();
        if (ok) {
            closeOverviewFile();
            const QString overview = overviewPath();
            ok = !overview.isEmpty();
            if (ok && !listed.isEmpty())
                (void)readOverviewBytes(oldOverview);
            if (ok && QFile::exists(overview)
                && FileOperations::current().unlink(QFile::encodeName(overview)) != 0) {
                showWarning(tr("Unable to delete overview file for group '%1'").arg(m_name));
                ok = false;
            }
        }
        if (ok && includeRemoved)
            scan.live = liveRecords(this);
        for (int bin = 0; ok && bin < ScannedBinCount; ++bin) {
            closeCachedBin(bin);
            ok = recoverBin(bin, includeRemoved, result, &scan);
        }
        closeOverviewFile();
        ok = ok && renumberOverview(&renumbered) && indexSlot() != nullptr;
    }
    if (ok)
        countLostListedMessages(listed, oldOverview, scan, result);
    if (out)
        *out = result;

    if (!ok) {
        // The half-built index must not reach the disk: the old index file
        // stays, and the group stays flagged so the next check tries again.
        if (IndexCacheSlot *slot = loadedIndexSlot(this))
            slot->clear();
        closeOverviewFile();
        setFlag(NeedsRepair, true);
        writeGlobalLog(tr("Repair of group '%1' failed").arg(m_name));
        return false;
    }

    // Messages that got new numbers are found by Message-ID again under
    // them; their old numbers are gone or belong to another message now.
    for (const auto &[article, messageId] : std::as_const(renumbered)) {
        if (!messageId.isEmpty() && !addMessageId(messageId, this, article, true))
            writeGlobalLog(tr("Unable to record Message-ID %1").arg(messageId));
    }

    int first = 0;
    int last = 0;
    int count = 0;
    int unread = 0;
    int flagged = 0;
    countEntries(first, last, count, unread, flagged);
    setLowestArticle(first);
    setCounts(count, unread, flagged);
    if (last > m_highestArticle)
        setHighestArticle(last);

    // Clearing the flag refreshes the lists and writes the catalogue itself
    // when it was set.
    setFlag(NeedsRepair, false);
    writeGroupsIndex();
    notifyUpdated(0);

    writeGlobalLog(tr("Repair of group '%1': %2 messages recovered, %3 lost")
                           .arg(m_name)
                           .arg(result.recovered)
                           .arg(result.lost));
    if (result.lost != 0)
        showWarning(tr("Repair of group '%1' completed - %2 messages may have been lost")
                            .arg(m_name)
                            .arg(result.lost));
    else if (!quiet)
        showInformation(tr("Repair of group '%1' completed successfully").arg(m_name));
    return true;
}

bool Group::rebuildOverview()
{
    return renumberOverview(nullptr);
}

bool Group::renumberOverview(QList<QPair<int, QString>> *renumbered)
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    if (slot->count() == 0)
        return true;
    QList<NumberedLine> pairs;
    pairs.reserve(slot->count());
    for (const IndexEntry &entry : slot->entries())
        pairs.append({entry, entry.articleNumber, {}});

    closeOverviewFile();
    const QString path = overviewPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        showWarning(tr("Unable to open overview file"));
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QList<QByteArrayView> lines = splitOverviewLines(bytes);
    if (lines.size() < pairs.size()) {
        writeGlobalLog(tr("Overview of group '%1' has %2 lines for %3 index entries")
                               .arg(m_name)
                               .arg(lines.size())
                               .arg(pairs.size()));
        return false;
    }
    for (qsizetype i = 0; i < pairs.size(); ++i)
        pairs[i].line = lines.at(i);

    // New numbers start above every number in use, not only above the
    // recorded highest one: that may lag behind the bins (a catalogue not
    // written before a crash), and a new number equal to a kept one would
    // leave two messages under one number.
    int highest = m_highestArticle;
    for (const NumberedLine &pair : std::as_const(pairs))
        highest = qMax(highest, int(pair.entry.articleNumber));

    QList<qsizetype> changed;
    const auto renumber = [&](NumberedLine &pair) {
        pair.entry.articleNumber = ++highest;
        pair.entry.flags |= IndexEntry::Modified;
    };
    for (NumberedLine &pair : pairs) {
        if (pair.entry.articleNumber < 1)
            renumber(pair);
    }
    const auto byNumber = [](const NumberedLine &a, const NumberedLine &b) {
        return a.entry.articleNumber < b.entry.articleNumber;
    };
    std::stable_sort(pairs.begin(), pairs.end(), byNumber);
    bool duplicates = false;
    for (qsizetype i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs.at(i).entry.articleNumber == pairs.at(i + 1).entry.articleNumber) {
            renumber(pairs[i]);
            renumber(pairs[i + 1]);
            duplicates = true;
        }
    }
    if (duplicates)
        std::stable_sort(pairs.begin(), pairs.end(), byNumber);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (pairs.at(i).entry.articleNumber != pairs.at(i).oldNumber)
            changed.append(i);
    }
    if (highest != m_highestArticle)
        setHighestArticle(highest);

    // The bins first: they are what the next repair reads, so a crash after
    // this point still finds every message under a unique number.
    if (!renumberBinHeaders(this, pairs, changed))
        return false;

    QByteArray out;
    out.reserve(bytes.size() + changed.size() * 8);
    for (const NumberedLine &pair : std::as_const(pairs)) {
        if (pair.entry.articleNumber != pair.oldNumber) {
            out.append(QByteArray::number(pair.entry.articleNumber));
            const qsizetype tab = pair.line.indexOf('\t');
            if (tab >= 0)
                out.append(pair.line.sliced(tab));
        } else {
            out.append(pair.line);
        }
        out.append('\n');
    }
    QString error;
    if (!writeFileAtomically(path, out, &error)) {
        showWarning(tr("Unable to write overview file") + QStringLiteral(" - ") + error);
        return false;
    }
    if (renumbered) {
        for (const qsizetype i : std::as_const(changed)) {
            const NumberedLine &pair = pairs.at(i);
            const OverviewFields fields = parseOverviewLine(QString::fromUtf8(pair.line), false);
            renumbered->append({pair.entry.articleNumber, fields.messageId});
        }
    }

    slot = indexSlot();
    if (!slot || slot->count() != pairs.size())
        return false;
    for (qsizetype i = 0; i < pairs.size(); ++i)
        slot->replaceEntry(i, pairs.at(i).entry);
    slot->markChanged();
    return slot->flush(true, false);
}

namespace {

// Renames a group's directory to "<id>.removed" and removes that; false
// when the rename failed and the directory is still in place.
bool setDirectoryAside(const QString &directory)
{
    if (directory.isEmpty())
        return false;
    const QString aside = directory + QStringLiteral(".removed");
    // Left by an earlier removal that did not finish.
    if (QFileInfo::exists(aside) && !removeDirectoryTree(aside))
        return false;
    if (FileOperations::current().rename(QFile::encodeName(directory), QFile::encodeName(aside))
        != 0)
        return false;
    (void)syncDirectory(QFileInfo(directory).absolutePath());
    if (!removeDirectoryTree(aside))
        writeGlobalLog(QCoreApplication::translate("Group", "Unable to remove %1; the next start "
                                                            "removes it")
                               .arg(aside));
    return true;
}

} // namespace

bool Group::clearStore(bool removeGroupFiles)
{
    if (m_summaries.users > 0)
        emit groupCleared(this);

    // The files go next, so what the slot holds must not be written later.
    if (!flushIndex(true)) {
        if (IndexCacheSlot *slot = loadedIndexSlot(this))
            slot->clear();
    }

    // Every path is formed before anything is removed: forming one creates
    // the group's directory again.
    QStringList paths;
    const auto addWithCompanion = [&](const QString &path) {
        if (!path.isEmpty())
            paths << path << path + QLatin1Char('~');
    };
    addWithCompanion(indexPath());
    addWithCompanion(overviewPath());
    for (int bin = 0; bin < ScannedBinCount; ++bin)
        addWithCompanion(binPath(bin));
    QString directoryPath;
    if (removeGroupFiles) {
        addWithCompanion(groupFilePath());
        // Without it the directory stays behind and is offered again by the
        // scan for lost groups.
        addWithCompanion(imapPath());
        directoryPath = directory();
    }

    closeOverviewFile();
    closeCachedBin();
    // With the group files, the whole directory goes aside in one rename
    // first: a kill while the files are removed one by one then leaves a
    // directory no group owns, which the next start removes, instead of a
    // group with half its bins.
    if (removeGroupFiles && setDirectoryAside(directoryPath))
        paths.clear();
    for (const QString &path : std::as_const(paths)) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            showWarning(tr("Unable to delete file %1").arg(path));
            return false;
        }
    }
    if (!directoryPath.isEmpty())
        QDir().rmdir(directoryPath);

    m_summaries.clear();
    m_summaries.loaded = true;
    m_messageCount = 0;
    m_unreadCount = 0;
    m_highestArticle = 0;
    markCatalogueDirty();
    notifyUpdated(0);

    setFlag(NeedsRepair, false);
    writeGroupsIndex();
    return true;
}

bool Group::discardContents(int value)
{
    setImapUidValidity(value);
    setImapCounter(0);
    markCatalogueDirty();
    return clearStore(false);
}

bool runConsistencyCheck()
{
    if (!configBool(Cfg::AutoRepairs) || CheckGuard::running() || isTidyRunning())
        return true;
    CheckGuard guard;

    bool result = true;
    // By id: the boxes below let events through, which may delete groups.
    const QList<int> ids = registryIds();
    for (const int id : ids) {
        Group *group = Group::byId(id);
        if (!group || !group->hasFlag(Group::NeedsRepair))
            continue;
        Account *account = group->isImap() ? group->account() : nullptr;
        if (account) {
            ObjectGuard<Account> held(account);
            abortAccountFetch(account);
            group->setImapUidValidity(0);
            group->setImapCounter(0);
            Group::markCatalogueDirty();
            group->clearStore(false);
            holdAccountTransfers(account, true);
            showWarning(QCoreApplication::translate(
                                "Group",
                                "Inconsistencies detected in group %1:%2 - discarding "
                                "cached contents")
                                .arg(accountNameOf(account), group->displayName(true, false)));
            if (held)
                holdAccountTransfers(held.data(), false);
        } else if (!group->repair(false, false)) {
            result = false;
        }
    }
    return result;
}

bool rebuildMessageIdDatabase()
{
    BusyCursor busy;
    if (!clearMessageIdDatabase())
        return false;

    bool result = true;
    const QList<int> ids = registryIds();
    for (const int id : ids) {
        Group *group = Group::byId(id);
        if (!group)
            continue;
        group->closeOverviewFile();
        const QString path = group->overviewPath();
        QFile file(path);
        if (path.isEmpty() || !file.exists() || file.size() == 0)
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            showWarning(QCoreApplication::translate("Group",
                                                    "Unable to open overview file for group '%1'")
                                .arg(group->displayName(true, false)));
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        for (const QByteArrayView raw : splitOverviewLines(bytes)) {
            if (raw.isEmpty())
                continue;
            const QString line = QString::fromUtf8(raw);
            const int article = overviewLineArticle(line);
            if (article == 0) {
                // One damaged line must not cost the other messages their
                // references: note it and let a repair rebuild the file.
                writeGlobalLog(QCoreApplication::translate(
                                       "Group", "Unreadable overview line in group '%1': %2")
                                       .arg(group->displayName(true, false), line.left(80)));
                group->setFlag(Group::NeedsRepair, true);
                result = false;
                continue;
            }
            if (group->isDeleted(article, false))
                continue;
            const OverviewFields fields = parseOverviewLine(line, false);
            if (fields.messageId.isEmpty())
                continue;
            if (!addMessageId(fields.messageId, group, article, true))
                return false;
        }
    }
    return result;
}
