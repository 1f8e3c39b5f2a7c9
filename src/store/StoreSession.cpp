#include "store/StoreSession.h"

#include "app/BoxPresenter.h"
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
#include "store/Overview.h"
#include "store/StoreMaintenance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Whether this process has created the marker and not removed it since; the
// marker is looked at on disk only once per session.
bool markerPresent = false;
// Append handle on the marker for the lines of moves; -1 when closed.
int markerFd = -1;

void closeMarkerFd()
{
    if (markerFd >= 0)
        ::close(markerFd);
    markerFd = -1;
}

struct RecoveredRecord
{
    IndexEntry entry;
    QString line;
    QString messageId;
};

// A listed message whose record lies past the end of its bin, with no
// copy in its group: moved on by a tidy or compaction that a kill cut short
// (its message lives in another place), or lost with the end of the bin.
struct PastEndEntry
{
    int groupId = 0;
    qint32 article = 0;
    QString messageId;
};

QString sessionTr(const char *text)
{
    return QCoreApplication::translate("StoreSession", text);
}

// Records in a bin that was last written before the group's index file was
// written are all listed in it (an entry joins the in-memory index in the
// same store that writes its record), so only newer bins are walked for
// records the index lacks.
bool binMayHoldUnlisted(const QFileInfo &bin, const QFileInfo &index)
{
    return !index.exists() || bin.lastModified() >= index.lastModified();
}

// One record of a listed article, wherever it lies.
struct RecordCopy
{
    int bin = 0;
    quint32 offset = 0;
    BinHeader header;

    bool isDead() const
    {
        return (header.flags() & (IndexEntry::Removed | IndexEntry::Unreadable)) != 0;
    }
};

// Walks one bin and collects the live records whose article numbers the
// index lacks and, with copies, where every record of a listed article
// lies. A torn record at the end (a write cut off) is cut away first, so
// that the next record appended starts on a record boundary.
bool collectRecords(Group *group, int bin, QMap<qint32, RecoveredRecord> &found,
                    QHash<qint32, QList<RecordCopy>> *copies)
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
        // A number any record carries is never handed out again, not even
        // one whose message was moved on or removed before the catalogue
        // kept the highest number: a later repair must not find two
        // messages under it.
        if (article > group->highestArticle())
            group->setHighestArticle(article);
        const bool listed = article > 0 && slot->find(article) >= 0;
        if (listed && copies)
            (*copies)[article].append({bin, scanner.position(), header});
        // Two unlisted records under one number are copies of one message
        // (the first found is kept) unless they were stored at different
        // times: then only the repair can give each a number of its own,
        // and compaction would refuse the folder until it has.
        // A live record without a usable number is the repair's as well.
        if (!dead && !listed
            && (article <= 0
                || (found.contains(article)
                    && found.value(article).entry.storedTime
                            != IndexEntry::fromBytes(header.entry()).storedTime)))
            group->setFlag(Group::NeedsRepair, true);
        if (dead || article <= 0 || listed || found.contains(article)) {
            scanner.skipData();
            continue;
        }
        qsizetype size = 0;
        if (!scanner.readData(buffer, &size))
            return false;
        BinDataError error = BinDataError::None;
        const QByteArray text
                = decodeBinData(QByteArrayView(buffer.constData(), size), header, &error);
        // Data that does not decode is left in the bin for the repair,
        // which marks it unreadable; until then compaction would refuse
        // the folder for a record its index does not know.
        if (text.isEmpty()) {
            group->setFlag(Group::NeedsRepair, true);
            continue;
        }

        RecoveredRecord record;
        record.entry = IndexEntry::fromBytes(header.entry());
        record.entry.bin = bin;
        record.entry.recordOffset = scanner.position();
        // Bin 0 holds locked messages only (header and index alike).
        if (bin == 0 && !group->isOutbox() && !record.entry.hasFlag(IndexEntry::Locked))
            record.entry.flags |= IndexEntry::Locked | IndexEntry::Modified;
        const Message message(text, group, article);
        record.line = message.overviewLine(article);
        record.messageId = message.messageId(false, true, false);
        found.insert(article, record);
    }
    return true;
}

// The entry of a record as it lies: its header with its own place.
IndexEntry entryOfCopy(const RecordCopy &copy)
{
    IndexEntry entry = IndexEntry::fromBytes(copy.header.entry());
    entry.bin = copy.bin;
    entry.recordOffset = copy.offset;
    entry.flags &= ~quint32(IndexEntry::Modified);
    return entry;
}

// The record an entry names would end past the end of its bin (or its bin
// is missing).
bool reachesPastBin(Group *group, const IndexEntry &entry)
{
    if (entry.bin < 0 || entry.bin >= 32)
        return false;
    const QFileInfo info(group->binPath(entry.bin));
    const quint64 size = info.exists() ? quint64(info.size()) : 0;
    return quint64(entry.recordOffset) + BinFormat::HeaderSize + entry.storedSize > size;
}

// Cuts a record cut off at the end of the index file (an append killed
// part-way): the file holds whole entries only, and the message of the
// cut-off entry is found again in its bin. True when something was cut.
bool trimTornIndexTail(Group *group, bool *ok)
{
    *ok = true;
    const QString path = group->indexPath();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.size() % IndexEntry::Size == 0)
        return false;
    FileOperations &files = FileOperations::current();
    const int fd = files.open(QFile::encodeName(path), O_WRONLY, 0);
    const qint64 keep = info.size() - info.size() % IndexEntry::Size;
    *ok = fd >= 0 && files.ftruncate(fd, keep) == 0 && files.fsync(fd) == 0;
    if (fd >= 0)
        files.close(fd);
    writeGlobalLog(sessionTr("Recovery: the index of group %1 ended in a cut-off entry (%2 "
                             "bytes); cut away")
                           .arg(group->displayName(true, false))
                           .arg(info.size() % IndexEntry::Size));
    return true;
}

// Checks every index entry against the records the bins hold, as the index
// is on disk after a kill: a multi-file change cut off in the middle leaves
// entries naming an old offset (compaction), a record its header calls
// removed (a deletion whose index was not written yet), or two records of
// one article (a record moved to another bin). Mends what it finds:
// - an entry whose record is not at its offset follows the article's live
//   record elsewhere;
// - an entry whose record is removed and has no other copy gets it back
//   (the deletion had not reached the index: the message stays);
// - an entry whose record is where it says but whose header disagrees
//   takes the header's state (the flush writes headers first);
// - an entry whose record would lie past the end of its bin is left to
//   settlePastEndEntries, which tells a message moved on from a lost one;
// - any other entry whose message is nowhere else is dropped;
// - a message in bin 0 (held messages) is locked;
// and collects the live-looking records the index does not name, to be
// marked removed once the index is on disk.
bool checkEntries(Group *group, const QHash<qint32, QList<RecordCopy>> &copies,
                  QList<IndexEntry> &superseded, QList<qint32> &pastEnd, bool &changed)
{
    IndexCacheSlot *slot = findIndexSlot(group);
    if (!slot)
        return false;
    const QString name = group->displayName(true, false);
    QList<IndexEntry> revived;
    for (qsizetype i = 0; i < slot->count(); ++i) {
        const IndexEntry entry = slot->entryAt(i);
        if (entry.isRemoved() || entry.isLink())
            continue;
        const QList<RecordCopy> list = copies.value(entry.articleNumber);
        qsizetype atEntry = -1;
        qsizetype live = -1;
        bool stranger = false;
        for (qsizetype c = 0; c < list.size(); ++c) {
            const RecordCopy &copy = list.at(c);
            if (copy.bin == entry.bin && copy.offset == entry.recordOffset) {
                atEntry = c;
            } else if (copy.isDead()) {
                // A removed record rivals no one, whatever message it held:
                // compaction throws it away.
            } else if (entryOfCopy(copy).storedTime != entry.storedTime) {
                // Another live message under the same number (numbers made
                // twice before a crash): only the repair may sort that out.
                stranger = true;
            } else if (live < 0) {
                live = c;
            }
        }
        if (stranger) {
            group->setFlag(Group::NeedsRepair, true);
            continue;
        }
        qsizetype keep = -1;
        if (atEntry >= 0 && !list.at(atEntry).isDead()
            && list.at(atEntry).header.storedSize() == entry.storedSize
            && list.at(atEntry).header.originalSize() == entry.originalSize) {
            keep = atEntry;
            // The flush rewrites headers before the index, so a header that
            // disagrees with its entry is the newer of the two: a kill came
            // between (flags, a lock, a thread parent). One state for both.
            const IndexEntry header = entryOfCopy(list.at(atEntry));
            IndexEntry listed = entry;
            listed.flags &= ~quint32(IndexEntry::Modified);
            if (!(header == listed)) {
                slot->replaceEntry(i, header);
                changed = true;
                writeGlobalLog(sessionTr("Recovery: article %1 of group %2 takes the state of "
                                         "its record (flags %3, index had %4)")
                                       .arg(entry.articleNumber)
                                       .arg(name)
                                       .arg(header.flags, 0, 16)
                                       .arg(entry.flags, 0, 16));
            }
        } else if (live >= 0) {
            keep = live;
            slot->replaceEntry(i, entryOfCopy(list.at(live)));
            changed = true;
            writeGlobalLog(sessionTr("Recovery: article %1 of group %2 found at Bin%3 offset %4")
                                   .arg(entry.articleNumber)
                                   .arg(name)
                                   .arg(list.at(live).bin)
                                   .arg(list.at(live).offset));
        } else if (atEntry >= 0
                   && (list.at(atEntry).header.flags() & IndexEntry::Unreadable) == 0) {
            keep = atEntry;
            IndexEntry alive = entryOfCopy(list.at(atEntry));
            alive.flags &= ~quint32(IndexEntry::Removed);
            revived.append(alive);
        } else if (atEntry < 0 && reachesPastBin(group, entry)) {
            // After a kill most often a tidy or compaction cut short whose
            // message lives on elsewhere; but the bin may as well have lost
            // its end. Which of the two is known only once every group is
            // recovered: until then the entry stays.
            pastEnd.append(entry.articleNumber);
            writeGlobalLog(sessionTr("Recovery: article %1 of group %2 lies past the end of "
                                     "Bin%3")
                                   .arg(entry.articleNumber)
                                   .arg(name)
                                   .arg(entry.bin));
        } else if (atEntry < 0) {
            slot->forgetEntry(i);
            changed = true;
            writeGlobalLog(sessionTr("Recovery: article %1 of group %2 has no record; dropped")
                                   .arg(entry.articleNumber)
                                   .arg(name));
        } else {
            keep = atEntry; // unreadable: left for the repair
        }
        for (qsizetype c = 0; c < list.size(); ++c) {
            if (c != keep && (list.at(c).header.flags() & IndexEntry::Removed) == 0) {
                IndexEntry dead = entryOfCopy(list.at(c));
                dead.flags |= IndexEntry::Removed;
                superseded.append(dead);
            }
        }
    }
    // The index already lists these: their headers may say so at once.
    for (const IndexEntry &alive : std::as_const(revived)) {
        if (!group->updateBinHeader(alive))
            return false;
    }
    // Bin 0 holds locked messages only; a lock whose flag a kill kept from
    // the header or the index is put back on both (the flush writes the
    // header first).
    if (!group->isOutbox()) {
        slot = findIndexSlot(group);
        if (!slot)
            return false;
        for (qsizetype i = 0; i < slot->count(); ++i) {
            IndexEntry entry = slot->entryAt(i);
            if (entry.isRemoved() || entry.isLink() || entry.bin != 0
                || entry.hasFlag(IndexEntry::Locked))
                continue;
            entry.flags |= IndexEntry::Locked | IndexEntry::Modified;
            slot->replaceEntry(i, entry);
            changed = true;
            writeGlobalLog(sessionTr("Recovery: article %1 of group %2 is in the bin of held "
                                     "messages; locked")
                                   .arg(entry.articleNumber)
                                   .arg(name));
        }
    }
    return true;
}

// The Message-IDs the overview file gives the articles.
QHash<qint32, QString> overviewMessageIds(Group *group, const QList<qint32> &articles)
{
    QHash<qint32, QString> ids;
    QStringList lines;
    if (!group->readOverviewLines(lines))
        return ids;
    const QSet<qint32> wanted(articles.cbegin(), articles.cend());
    for (const QString &line : std::as_const(lines)) {
        const qint32 article = overviewLineArticle(line);
        if (wanted.contains(article))
            ids.insert(article, parseOverviewLine(line, false).messageId);
    }
    return ids;
}

bool recoverGroup(Group *group, bool checkAll, QList<PastEndEntry> &pastEnd)
{
    // The index ends in a cut-off entry: an append was killed, and its
    // messages are found in their bins, wherever they lie.
    bool trimmed = true;
    if (trimTornIndexTail(group, &trimmed))
        checkAll = true;
    if (!trimmed)
        return false;
    // Loading the index also raises the group's highest article number to
    // the last entry's, which the catalogue may not have caught up with.
    IndexCacheSlot *slot = findIndexSlot(group);
    if (!slot)
        return false;
    const qint32 lastListed
            = slot->count() > 0 ? slot->entryAt(slot->count() - 1).articleNumber : 0;

    const QFileInfo index(group->indexPath());
    QMap<qint32, RecoveredRecord> found;
    QHash<qint32, QList<RecordCopy>> copies;
    for (int bin = 0; bin < 32; ++bin) {
        const QFileInfo info(group->binPath(bin));
        if (!info.exists() || info.size() == 0
            || (!checkAll && !binMayHoldUnlisted(info, index)))
            continue;
        if (!collectRecords(group, bin, found, checkAll ? &copies : nullptr))
            return false;
    }
    bool changed = false;
    QList<IndexEntry> superseded;
    QList<qint32> beyondBins;
    if (checkAll && !checkEntries(group, copies, superseded, beyondBins, changed))
        return false;
    if (!beyondBins.isEmpty()) {
        // Named by the overview before it is rewritten below.
        const QHash<qint32, QString> ids = overviewMessageIds(group, beyondBins);
        for (const qint32 article : std::as_const(beyondBins))
            pastEnd.append({group->id(), article, ids.value(article)});
    }
    if (found.isEmpty() && !changed && superseded.isEmpty())
        return true;

    if (!found.isEmpty())
        writeGlobalLog(sessionTr("Recovering %1 messages of group %2...")
                               .arg(found.size())
                               .arg(group->displayName(true, false)));
    // The index must stay in ascending order; records numbered below its
    // last entry can only be put back by rebuilding it from the bins.
    if (!found.isEmpty() && found.firstKey() <= lastListed) {
        group->setFlag(Group::NeedsRepair, true);
        found.clear();
    }
    // Lines of the unlisted records may already stand in the overview file;
    // keep only those of listed messages, then append one line per record.
    if (!group->rewriteOverviewLine(QString()))
        return false;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!group->appendRecovered(it->entry, it->line))
            return false;
    }
    if (!found.isEmpty() && found.lastKey() > group->highestArticle())
        group->setHighestArticle(found.lastKey());
    // The Message-IDs reach the journal before the index names their
    // messages: a kill in between finds the records unlisted again and adds
    // them again, whereas a message already listed would never have its ID
    // looked for. The rebuild after every group is recovered takes them in.
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it->messageId.isEmpty()
            || findMessagesById(it->messageId).contains(MessageRef(group, it.key())))
            continue;
        if (!addMessageId(it->messageId, group, it.key(), true))
            return false;
    }
    if (!group->flushIndex(true))
        return false;
    // Only now that the index names the records to keep may the others die:
    // left live, a repair would bring each back as a second message.
    for (const IndexEntry &dead : std::as_const(superseded)) {
        if (!group->updateBinHeader(dead))
            return false;
    }
    // Loading the written index again recounts the group.
    return findIndexSlot(group) != nullptr;
}

// A move's copy is stored before its source is removed; both reach their
// index files only at their groups' flushes. The marker file keeps one
// line per move since the last complete flush, written before the copy:
//   move <source group id> <source article> <target group id> <target article>
struct MoveIntent
{
    int sourceGroup = 0;
    int sourceArticle = 0;
    int targetGroup = 0;
    int targetArticle = 0;
};

QList<MoveIntent> readMoveIntents(const QString &path)
{
    QList<MoveIntent> intents;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return intents;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 5 || words.at(0) != "move")
            continue; // the first line, or one cut off by the kill
        MoveIntent intent{words.at(1).toInt(), words.at(2).toInt(), words.at(3).toInt(),
                          words.at(4).toInt()};
        if (intent.sourceGroup > 0 && intent.sourceArticle > 0 && intent.targetGroup > 0
            && intent.targetArticle > 0)
            intents.append(intent);
    }
    return intents;
}

QByteArray readQuietly(Group *group, int article)
{
    const std::optional<IndexEntry> entry = group->findEntry(article, false);
    if (!entry || entry->isLink() || !group->openBinFile(entry->bin, false) || !group->cachedBin())
        return {};
    return group->readBinMessage(*group->cachedBin(), *entry, true);
}

// A move whose copy made it into the target, byte for byte, is finished by
// removing the source; one whose copy is missing leaves the source alone.
// The copy may have moved on since (moved back, or on to a third group, its
// own removal written): the chain of later moves is followed to wherever
// the message now lives.
void finishMoves(const QList<MoveIntent> &intents)
{
    QHash<QPair<int, int>, QPair<int, int>> next;
    for (const MoveIntent &intent : intents)
        next.insert({intent.sourceGroup, intent.sourceArticle},
                    {intent.targetGroup, intent.targetArticle});

    for (const MoveIntent &intent : intents) {
        Group *source = Group::byId(intent.sourceGroup);
        if (!source)
            continue;
        const std::optional<IndexEntry> entry = source->findEntry(intent.sourceArticle, false);
        if (!entry || entry->isLink() || entry->hasFlag(IndexEntry::Locked))
            continue;
        const QByteArray text = readQuietly(source, intent.sourceArticle);
        if (text.isEmpty())
            continue;
        QPair<int, int> node{intent.targetGroup, intent.targetArticle};
        QSet<QPair<int, int>> visited{{intent.sourceGroup, intent.sourceArticle}};
        bool copyLives = false;
        while (!visited.contains(node)) {
            visited.insert(node);
            Group *holder = Group::byId(node.first);
            if (holder && holder->hasMessage(node.second)
                && readQuietly(holder, node.second) == text) {
                copyLives = true;
                break;
            }
            const auto it = next.constFind(node);
            if (it == next.cend())
                break;
            node = *it;
        }
        if (!copyLives)
            continue;
        const IndexEntry removed = *entry;
        source->notifyMessageDeleted(&removed);
        (void)source->markRemoved(intent.sourceArticle);
    }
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

// Entries past the end of their bins, once every group is recovered and
// the message-ID database is whole: a message that lives on under another
// place (the move a kill cut short) loses its old entry; one that lives
// nowhere was lost with the end of its bin, and its entry stays for the
// repair, which counts and names what the bin lost as after any cut bin.
// Until then the index keeps every such entry, so a kill on the way
// decides again at the next start.
void settlePastEndEntries(const QList<PastEndEntry> &entries)
{
    QSet<QPair<int, qint32>> doubtful;
    for (const PastEndEntry &entry : entries)
        doubtful.insert({entry.groupId, entry.article});
    const auto livesElsewhere = [&doubtful](const PastEndEntry &entry) {
        if (entry.messageId.isEmpty())
            return false;
        for (const MessageRef &ref : findMessagesById(entry.messageId)) {
            Group *holder = ref.group.data();
            if (holder && !doubtful.contains({holder->id(), ref.articleNumber})
                && holder->hasMessage(ref.articleNumber))
                return true;
        }
        return false;
    };
    QSet<Group *> settled;
    for (const PastEndEntry &entry : entries) {
        Group *group = Group::byId(entry.groupId);
        if (!group)
            continue;
        if (!livesElsewhere(entry)) {
            group->setFlag(Group::NeedsRepair, true);
            writeGlobalLog(sessionTr("Recovery: article %1 of group %2 is lost with the end of "
                                     "its bin; the group is marked for repair")
                                   .arg(entry.article)
                                   .arg(group->displayName(true, false)));
            continue;
        }
        IndexCacheSlot *slot = findIndexSlot(group);
        const qsizetype position = slot ? slot->find(entry.article) : -1;
        if (position < 0)
            continue;
        slot->forgetEntry(position);
        settled.insert(group);
        writeGlobalLog(sessionTr("Recovery: article %1 of group %2 lives on elsewhere; its old "
                                 "entry dropped")
                               .arg(entry.article)
                               .arg(group->displayName(true, false)));
    }
    // Written and loaded again, which recounts each group.
    for (Group *group : std::as_const(settled)) {
        if (!group->flushIndex(true) || !findIndexSlot(group))
            group->setFlag(Group::NeedsRepair, true);
    }
}

// Every file the store saves goes through a temporary copy, its name
// followed by "~", that is renamed over the file: one left behind was cut
// off before its rename, so the file it stands for holds what counts (the
// old content, which recovery has made agree with the rest) and the copy
// only takes up room, a bin's copy up to a whole bin's size.
void removeLeftCopies(const QString &directory)
{
    if (directory.isEmpty())
        return;
    const QDir dir(directory);
    const QStringList names
            = dir.entryList({QStringLiteral("*~")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (FileOperations::current().unlink(QFile::encodeName(path)) == 0)
            writeGlobalLog(sessionTr("Removed %1, left by a save cut short").arg(path));
    }
}

void removeStoreLeftCopies()
{
    const QString groups = configPathOrEmpty(QStringLiteral("Groups"), false);
    removeLeftCopies(groups);
    for (Group *group : Group::registry()) {
        const QString directory = groups.isEmpty()
                ? QString()
                : groups + QLatin1Char('/') + QString::number(group->id());
        if (QFileInfo(directory).isDir())
            removeLeftCopies(directory);
    }
    for (const QString &name : {QStringLiteral("MsgIDs~"), QStringLiteral("MsgIDIndex~")}) {
        const QString path = configPathOrEmpty(name, false);
        if (!path.isEmpty() && QFileInfo::exists(path))
            (void)FileOperations::current().unlink(QFile::encodeName(path));
    }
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

bool noteMoveIntent(int sourceGroup, int sourceArticle, int targetGroup, int targetArticle)
{
    if (!noteUnflushedStore())
        return false;
    const QString path = storeMarkerPath();
    if (markerFd < 0 && !path.isEmpty())
        markerFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const QByteArray line = "move " + QByteArray::number(sourceGroup) + ' '
            + QByteArray::number(sourceArticle) + ' ' + QByteArray::number(targetGroup) + ' '
            + QByteArray::number(targetArticle) + '\n';
    // One write: a kill leaves the line whole or cut off, and a cut-off
    // line is ignored (the copy it announces was not begun).
    ssize_t written = -1;
    if (markerFd >= 0) {
        do
            written = ::write(markerFd, line.constData(), size_t(line.size()));
        while (written < 0 && errno == EINTR);
    }
    if (written != line.size()) {
        showWarning(sessionTr("Unable to write store marker file"));
        return false;
    }
    return true;
}

void noteStoreFlushed()
{
    // A marker this session neither made nor adopted by recovering belongs
    // to a run that still has to be recovered.
    if (!markerPresent)
        return;
    closeMarkerFd();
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
    if (!storeNeedsRecovery()) {
        removeStoreLeftCopies();
        return true;
    }
    BusyCursor busy;
    writeGlobalLog(sessionTr("The store was not flushed when the program last ended; recovering..."));
    // The marker stays until the flush below succeeded, so that a crash
    // during the recovery recovers again.
    markerPresent = true;

    // Every group whose files changed since the marker was made (less a
    // little for coarse file times) has its index checked against its bins.
    const QString markerPath = storeMarkerPath();
    const QDateTime since = QFileInfo(markerPath).lastModified().addSecs(-2);
    const auto touched = [&since](Group *group) {
        if (QFileInfo(group->indexPath()).lastModified() >= since)
            return true;
        for (int bin = 0; bin < 32; ++bin) {
            const QFileInfo info(group->binPath(bin));
            if (info.exists() && info.lastModified() >= since)
                return true;
        }
        return false;
    };

    bool ok = true;
    // The journal first: the Message-IDs of recovered messages are appended
    // to it as each group is recovered, and a line a kill cut off would run
    // into the first of them.
    if (!trimTornJournalTail())
        ok = false;
    QList<PastEndEntry> pastEnd;
    const QList<Group *> groups = Group::registry();
    for (Group *group : groups) {
        if (!recoverGroup(group, touched(group), pastEnd)) {
            group->setFlag(Group::NeedsRepair, true);
            ok = false;
        }
    }
    finishMoves(readMoveIntents(markerPath));

    // The snapshot of the message-ID database predates what the journal
    // gained since; the journal is the complete record.
    const QString journal = configPathOrEmpty(QStringLiteral("MsgIDs"), false);
    if (QFile::exists(journal) && !rebuildMessageIdIndex())
        ok = false;
    settlePastEndEntries(pastEnd);

    if (!flushAllGroups(true))
        ok = false;
    // Only a store made whole: a copy cut off before its rename may be all
    // that a failed recovery has not looked at yet.
    if (ok)
        removeStoreLeftCopies();
    writeGlobalLog(sessionTr("Recovery complete"));
    return ok;
}

void resetStoreSession()
{
    closeMarkerFd();
    markerPresent = false;
}
