#include "store/IndexCache.h"

#include "app/BusyCursor.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "store/Group.h"
#include "store/StoreSession.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
std::array<IndexCacheSlot, IndexCacheSlot::SlotCount> g_slots;
// The last look-up, so that runs of operations on one group skip the walk.
// The group pointer is only compared, never followed: the slot's own
// QPointer says whether the group still exists.
IndexCacheSlot *g_lastSlot = nullptr;
const Group *g_lastGroup = nullptr;

// Read on every index access: time() is the cheapest clock there is, and
// seconds are all the idle flush needs.
quint32 systemClock()
{
    return quint32(std::time(nullptr));
}

IndexCacheClock g_indexClock = systemClock;

// The decimal number an overview line starts with; 0 when none.
qint32 leadingNumber(const char *p, const char *end)
{
    qint64 value = 0;
    bool any = false;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > 0x7fffffff)
            return 0;
        any = true;
        ++p;
    }
    return any ? qint32(value) : 0;
}

// Reads the whole overview file; a missing file reads as empty, since a
// group may have removals before any line was ever written.
bool readOverviewFile(const QString &path, QByteArray &out)
{
    QFile file(path);
    if (!file.exists()) {
        out.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll();
    return file.error() == QFile::NoError;
}

QString &lastWriteError()
{
    static QString error;
    return error;
}
} // namespace

QString takeLastIndexWriteError()
{
    return std::exchange(lastWriteError(), QString());
}

void setIndexCacheClock(IndexCacheClock clock)
{
    g_indexClock = clock ? clock : systemClock;
}

quint32 indexCacheNow()
{
    return g_indexClock();
}

IndexCacheSlot *indexCacheSlot(int position)
{
    if (position < 0 || position >= IndexCacheSlot::SlotCount)
        return nullptr;
    return &g_slots[size_t(position)];
}

IndexCacheSlot *loadedIndexSlot(const Group *group)
{
    if (!group)
        return nullptr;
    for (IndexCacheSlot &slot : g_slots) {
        if (slot.group() == group)
            return &slot;
    }
    return nullptr;
}

int IndexCacheSlot::position() const
{
    return int(this - g_slots.data());
}

qsizetype IndexCacheSlot::find(qint32 article) const
{
    const IndexEntry *entries = m_entries.constData();
    const qsizetype size = m_entries.size();
    // Whole-group passes (loading, threading, filling a list) ask for the
    // articles in index order: the entry found last or the one after it
    // answers without a search.
    const qsizetype hint = m_lastFound;
    if (hint < size) {
        if (entries[hint].articleNumber == article)
            return hint;
        if (hint + 1 < size && entries[hint + 1].articleNumber == article)
            return m_lastFound = hint + 1;
    }
    qsizetype low = 0;
    qsizetype high = size - 1;
    while (low <= high) {
        const qsizetype middle = low + (high - low) / 2;
        const qint32 number = entries[middle].articleNumber;
        if (number == article)
            return m_lastFound = middle;
        if (number < article)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

void IndexCacheSlot::noteEntryChanged(qsizetype position)
{
    m_changed = true;
    if (m_rewriteWhole || position >= m_fileCount)
        return;
    if (m_dirtyMark.size() < m_fileCount)
        m_dirtyMark.resize(m_fileCount);
    if (m_dirtyMark.testBit(position))
        return;
    m_dirtyMark.setBit(position);
    m_dirty.append(position);
}

void IndexCacheSlot::replaceEntry(qsizetype position, const IndexEntry &entry)
{
    IndexEntry &target = m_entries[position];
    target = entry;
    std::memset(target.reserved, 0, sizeof target.reserved);
    if (entry.hasFlag(IndexEntry::Modified))
        m_mayHaveModified = true;
    noteEntryChanged(position);
}

void IndexCacheSlot::appendEntry(const IndexEntry &entry)
{
    // Bursts of arrivals append one entry after another; the list's own
    // geometric growth keeps that from copying the array each time.
    m_entries.append(entry);
    std::memset(m_entries.last().reserved, 0, sizeof entry.reserved);
    if (entry.hasFlag(IndexEntry::Modified))
        m_mayHaveModified = true;
    m_changed = true;
}

bool IndexCacheSlot::markEntryRemoved(qsizetype position)
{
    IndexEntry &entry = m_entries[position];
    if (entry.hasFlag(IndexEntry::Locked))
        return false;
    if (!entry.isRemoved()) {
        entry.flags &= ~quint32(IndexEntry::MarkedDeleted);
        entry.flags |= IndexEntry::Removed | IndexEntry::Modified;
        m_changed = true;
        m_removals = true;
        m_mayHaveModified = true;
    }
    Group *owner = group();
    if (owner && entry.articleNumber == owner->lowestArticle()) {
        qint32 lowest = 0;
        for (const IndexEntry &other : std::as_const(m_entries)) {
            if (!other.isRemoved()) {
                lowest = other.articleNumber;
                break;
            }
        }
        owner->setLowestArticle(lowest);
    }
    return true;
}

void IndexCacheSlot::clear()
{
    if (g_lastSlot == this)
        g_lastGroup = nullptr;
    m_age = 0;
    m_lastUse = 0;
    m_changed = false;
    m_removals = false;
    m_fileCount = 0;
    m_rewriteWhole = false;
    m_dirty = QList<qsizetype>();
    m_dirtyMark = QBitArray();
    m_unsynced = false;
    m_mayHaveModified = false;
    m_group.clear();
    m_entries = QList<IndexEntry>();
    dropOverviewLines();
}

bool loadGroupIndex(IndexCacheSlot *slot, Group *group)
{
    writeGlobalLog(
            QStringLiteral("Loading index for group %1...").arg(group->displayName(false, false)));
    slot->clear();

    const QString path = group->indexPath();
    if (path.isEmpty())
        return false;

    QList<IndexEntry> entries;
    QFile file(path);
    if (file.exists()) {
        const qint64 size = file.size();
        const qsizetype count = qsizetype(size / IndexEntry::Size);
        // A cut-off last record (an append killed part-way) is not an entry;
        // the next write of the file cuts it away.
        if (size % IndexEntry::Size != 0)
            writeGlobalLog(QStringLiteral("Index of group %1 ends in %2 bytes of a cut-off entry")
                                   .arg(group->displayName(false, false))
                                   .arg(size % IndexEntry::Size));
        if (count > 0) {
            if (!file.open(QIODevice::ReadOnly)) {
                writeGlobalLog(QStringLiteral("Unable to open index file %1: %2")
                                       .arg(path, file.errorString()));
                return false;
            }
            entries.reserve(count + 100);
            entries.resize(count);
            // The file is the array: one read, then one pass that fixes the
            // byte order (nothing on little-endian hosts) and checks order.
            const qint64 wanted = qint64(count) * IndexEntry::Size;
            const qint64 got = file.read(reinterpret_cast<char *>(entries.data()), wanted);
            if (got != wanted) {
                writeGlobalLog(QStringLiteral("Unable to read index file %1: %2")
                                       .arg(path, file.errorString()));
                return false;
            }
            IndexEntry::fromFileOrder(entries.data(), count);
        }
    }
    if (entries.capacity() == 0)
        entries.reserve(100);

    slot->m_group = group;
    slot->m_entries = std::move(entries);
    slot->m_fileCount = slot->m_entries.size();
    // A tidy's flush may have left marks on entries of emptied bins.
    slot->m_mayHaveModified
            = std::any_of(slot->m_entries.cbegin(), slot->m_entries.cend(),
                          [](const IndexEntry &e) { return e.hasFlag(IndexEntry::Modified); });

    const IndexEntry *p = slot->m_entries.constData();
    const qsizetype count = slot->m_entries.size();
    qint32 previous = 0;
    int messages = 0;
    int unread = 0;
    int flagged = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const IndexEntry &entry = p[i];
        if (entry.articleNumber <= previous) {
            // Binary search cannot be trusted over this index; the entries
            // stay as read so that the repair finds every message.
            writeGlobalLog(QStringLiteral("Index of group %1 is out of order at entry %2")
                                   .arg(group->displayName(false, false))
                                   .arg(i));
            group->setFlag(Group::NeedsRepair, true);
            return true;
        }
        previous = entry.articleNumber;
        if (entry.isRemoved())
            continue;
        ++messages;
        if (!entry.hasFlag(IndexEntry::Read))
            ++unread;
        if (entry.hasFlag(IndexEntry::Flagged))
            ++flagged;
    }
    group->setCounts(messages, unread, flagged);

    const qint32 lowest = count > 0 ? p[0].articleNumber : 0;
    if (group->lowestArticle() != lowest)
        group->setLowestArticle(lowest);
    if (count > 0 && p[count - 1].articleNumber > group->highestArticle())
        group->setHighestArticle(p[count - 1].articleNumber);
    return true;
}

bool resetIndexSlot(IndexCacheSlot *slot, Group *group)
{
    slot->clear();
    slot->m_group = group;
    slot->m_entries.reserve(100);
    slot->m_changed = true;
    slot->m_rewriteWhole = true;
    slot->m_lastUse = indexCacheNow();
    g_lastSlot = slot;
    g_lastGroup = group;
    return true;
}

IndexCacheSlot *findIndexSlot(Group *group)
{
    if (!group)
        return nullptr;
    if (group == g_lastGroup && g_lastSlot && g_lastSlot->group() == group) {
        g_lastSlot->m_lastUse = indexCacheNow();
        return g_lastSlot;
    }

    IndexCacheSlot *found = nullptr;
    IndexCacheSlot *victim = &g_slots[0];
    for (IndexCacheSlot &slot : g_slots) {
        if (slot.group() == group) {
            found = &slot;
        } else if (!slot.isFree()) {
            ++slot.m_age;
            if (!victim->isFree() && slot.m_age > victim->m_age)
                victim = &slot;
        } else {
            victim = &slot;
        }
    }

    if (!found) {
        if (!victim->isFree()) {
            if (!victim->flush(true, false))
                return nullptr;
        }
        // A slot whose group object is gone still holds its array.
        victim->clear();
        if (!loadGroupIndex(victim, group)) {
            victim->clear();
            return nullptr;
        }
        found = victim;
    }

    found->m_age = 0;
    found->m_lastUse = indexCacheNow();
    g_lastSlot = found;
    g_lastGroup = group;
    return found;
}

bool IndexCacheSlot::writeWholeIndexFile(const QString &path)
{
    QByteArray data;
    if (m_removals) {
        data.reserve(m_entries.size() * IndexEntry::Size);
        char buffer[IndexEntry::Size];
        for (const IndexEntry &entry : std::as_const(m_entries)) {
            if (entry.isRemoved())
                continue;
            IndexEntry written = entry;
            written.flags &= ~quint32(IndexEntry::MarkedDeleted | IndexEntry::Modified);
            written.toBytes(buffer);
            data.append(buffer, IndexEntry::Size);
        }
    } else {
        data.resize(m_entries.size() * IndexEntry::Size);
        char *out = data.data();
        for (const IndexEntry &entry : std::as_const(m_entries)) {
            entry.toBytes(out);
            out += IndexEntry::Size;
        }
    }

    QString error;
    if (!writeFileAtomically(path, data, &error)) {
        // The old index stays in place and the slot stays changed.
        writeGlobalLog(QStringLiteral("Unable to write index: %1").arg(error));
        lastWriteError() = error;
        return false;
    }

    // The file now holds what the memory must match: removed entries are
    // gone and the survivors lost their deletion and modified marks.
    if (m_removals) {
        QList<IndexEntry> live;
        live.reserve(m_entries.size() + 100);
        for (const IndexEntry &entry : std::as_const(m_entries)) {
            if (entry.isRemoved())
                continue;
            live.append(entry);
            live.last().flags &= ~quint32(IndexEntry::MarkedDeleted | IndexEntry::Modified);
        }
        m_entries = std::move(live);
        m_removals = false;
    }
    m_fileCount = m_entries.size();
    m_rewriteWhole = false;
    m_dirty.clear();
    m_dirtyMark = QBitArray();
    m_unsynced = false;
    m_changed = false;
    return true;
}

bool IndexCacheSlot::writeIndexFile(bool sync)
{
    Group *owner = group();
    if (!owner)
        return false;
    const QString path = owner->indexPath();
    if (path.isEmpty())
        return false;
    if (m_removals || m_rewriteWhole || m_fileCount == 0)
        return writeWholeIndexFile(path);

    FileOperations &files = FileOperations::current();
    const QByteArray name = QFile::encodeName(path);
    const int fd = files.open(name, O_WRONLY, 0);
    if (fd < 0) {
        // Gone (a test, another program): written anew.
        if (errno == ENOENT)
            return writeWholeIndexFile(path);
        const QString error = QStringLiteral("Cannot open '%1': %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        writeGlobalLog(QStringLiteral("Unable to write index: %1").arg(error));
        lastWriteError() = error;
        return false;
    }
    const auto fail = [&](const char *what) {
        const QString error = QStringLiteral("%1 '%2': %3")
                                      .arg(QLatin1String(what), path,
                                           QString::fromLocal8Bit(std::strerror(errno)));
        files.close(fd);
        writeGlobalLog(QStringLiteral("Unable to write index: %1").arg(error));
        lastWriteError() = error;
        return false;
    };
    // The entries must lie where the slot believes them; a file of another
    // length than the entries it holds (changed behind the store's back) is
    // written whole instead. A cut-off record after them is fine: it is
    // overwritten or cut away below.
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fail("Cannot examine");
    const qint64 size = qint64(info.st_size);
    if (size / IndexEntry::Size != m_fileCount) {
        files.close(fd);
        writeGlobalLog(QStringLiteral("Index of group %1 has %2 bytes where %3 entries were "
                                      "written; writing it whole")
                               .arg(owner->displayName(false, false))
                               .arg(size)
                               .arg(m_fileCount));
        return writeWholeIndexFile(path);
    }

    // Changed entries, runs of neighbours in one write each.
    std::sort(m_dirty.begin(), m_dirty.end());
    QByteArray buffer;
    for (qsizetype i = 0; i < m_dirty.size();) {
        qsizetype j = i + 1;
        while (j < m_dirty.size() && m_dirty.at(j) == m_dirty.at(j - 1) + 1)
            ++j;
        const qsizetype first = m_dirty.at(i);
        const qsizetype length = j - i;
        buffer.resize(length * IndexEntry::Size);
        for (qsizetype k = 0; k < length; ++k)
            m_entries.at(first + k).toBytes(buffer.data() + k * IndexEntry::Size);
        if (!writeAllAt(fd, buffer.constData(), buffer.size(), qint64(first) * IndexEntry::Size))
            return fail("Cannot write");
        i = j;
    }
    // New entries at the end, in one write.
    const qsizetype count = m_entries.size();
    if (count > m_fileCount) {
        buffer.resize((count - m_fileCount) * IndexEntry::Size);
        for (qsizetype k = m_fileCount; k < count; ++k)
            m_entries.at(k).toBytes(buffer.data() + (k - m_fileCount) * IndexEntry::Size);
        if (!writeAllAt(fd, buffer.constData(), buffer.size(),
                        qint64(m_fileCount) * IndexEntry::Size))
            return fail("Cannot write");
    }
    const qint64 length = qint64(count) * IndexEntry::Size;
    if (size > length && files.ftruncate(fd, length) != 0)
        return fail("Cannot shorten");
    if (sync && files.fsync(fd) != 0)
        return fail("Cannot sync");
    if (files.close(fd) != 0) {
        const QString error = QStringLiteral("Cannot close '%1': %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        writeGlobalLog(QStringLiteral("Unable to write index: %1").arg(error));
        lastWriteError() = error;
        return false;
    }

    m_fileCount = count;
    m_dirty.clear();
    m_dirtyMark = QBitArray();
    // A sync covers every earlier write of the file too.
    m_unsynced = !sync;
    m_changed = false;
    return true;
}

bool IndexCacheSlot::syncIndexFile()
{
    if (!m_unsynced)
        return true;
    Group *owner = group();
    if (!owner)
        return false;
    const QString path = owner->indexPath();
    FileOperations &files = FileOperations::current();
    const int fd = path.isEmpty() ? -1 : files.open(QFile::encodeName(path), O_WRONLY, 0);
    const bool ok = fd >= 0 && files.fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        files.close(fd);
    if (!ok) {
        const QString reason = QStringLiteral("Cannot sync '%1': %2")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        writeGlobalLog(QStringLiteral("Unable to write index: %1").arg(reason));
        lastWriteError() = reason;
        return false;
    }
    m_unsynced = false;
    return true;
}

bool IndexCacheSlot::rewriteOverview(const QString &line)
{
    Group *owner = group();
    if (!owner)
        return false;
    const QByteArray replacement = line.toUtf8();
    const qint32 replacementNumber = replacement.isEmpty()
            ? -1
            : leadingNumber(replacement.constData(), replacement.constData() + replacement.size());

    owner->closeOverviewFile();
    const QString path = owner->overviewPath();
    if (path.isEmpty())
        return false;
    QByteArray old;
    if (!readOverviewFile(path, old))
        return false;

    QByteArray out;
    out.reserve(old.size() + replacement.size() + 1);
    const IndexEntry *entries = m_entries.constData();
    const qsizetype count = m_entries.size();
    qsizetype position = 0;
    const char *p = old.constData();
    const char *end = p + old.size();
    while (p < end && position < count) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const qint32 number = leadingNumber(p, lineEnd);
        while (position < count && entries[position].articleNumber < number)
            ++position;
        if (position < count && entries[position].articleNumber == number
            && !entries[position].isRemoved()) {
            if (number == replacementNumber)
                out.append(replacement);
            else
                out.append(p, lineEnd - p);
            out.append('\n');
        }
        p = lineEnd + 1;
    }

    QString error;
    if (!writeFileAtomically(path, out, &error)) {
        writeGlobalLog(QStringLiteral("Unable to rewrite overview file: %1").arg(error));
        lastWriteError() = error;
        return false;
    }
    dropOverviewLines();
    return true;
}

bool IndexCacheSlot::writeModifiedHeaders(bool tidyMode, bool sync)
{
    Group *owner = group();
    if (!owner)
        return false;
    if (!m_mayHaveModified)
        return true;
    constexpr int BinCount = 32;
    std::array<QList<qsizetype>, BinCount> byBin;
    std::array<quint64, BinCount> liveBytes{};
    // Entries whose header this flush does not write keep their mark.
    bool leftModified = false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const IndexEntry &entry = m_entries.at(i);
        if (entry.bin < 0 || entry.bin >= BinCount) {
            leftModified = leftModified || entry.hasFlag(IndexEntry::Modified);
            continue;
        }
        if (!entry.isRemoved())
            liveBytes[size_t(entry.bin)] += 84 + quint64(entry.storedSize);
        if (entry.hasFlag(IndexEntry::Modified))
            byBin[size_t(entry.bin)].append(i);
    }

    int unreadable = 0;
    for (int bin = 0; bin < BinCount; ++bin) {
        const QList<qsizetype> &list = byBin[size_t(bin)];
        if (list.isEmpty())
            continue;
        // Tidying compacts such a bin right afterwards; its headers would
        // be thrown away with the records.
        if (tidyMode && liveBytes[size_t(bin)] == 0) {
            leftModified = true;
            continue;
        }
        QFile file;
        if (!owner->openBinForUpdate(bin, file, true))
            return false;
        for (qsizetype position : list) {
            IndexEntry entry = m_entries.at(position);
            entry.flags &= ~quint32(IndexEntry::Modified);
            const Group::HeaderRewrite result = owner->rewriteBinHeader(file, entry, true);
            if (result == Group::HeaderRewrite::Failed)
                return false;
            if (result == Group::HeaderRewrite::Unreadable)
                ++unreadable;
            m_entries[position].flags = entry.flags;
            noteEntryChanged(position);
        }
        if (sync && FileOperations::current().fsync(file.handle()) != 0) {
            writeGlobalLog(QStringLiteral("Unable to sync Bin%1 of group %2: %3")
                                   .arg(bin)
                                   .arg(owner->displayName(false, false),
                                        QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        file.close();
    }
    m_mayHaveModified = leftModified;
    if (unreadable > 0) {
        writeGlobalLog(QStringLiteral("%1 records of group %2 could not be read where the index "
                                      "names them; the group is marked for repair")
                               .arg(unreadable)
                               .arg(owner->displayName(false, false)));
        owner->setFlag(Group::NeedsRepair, true);
    }
    return true;
}

bool IndexCacheSlot::flush(bool discard, bool tidyMode)
{
    // A flush can show a box (a bin that cannot be opened), and the timer
    // may flush again from inside that box's event loop.
    static bool flushing = false;
    if (flushing)
        return false;

    Group *owner = group();
    if (owner) {
        writeGlobalLog(QStringLiteral("Flushing index for group %1...")
                               .arg(owner->displayName(false, false)));
        if (m_changed) {
            // Headers first, then the index, then the overview: a kill
            // between any two leaves headers at least as new as the index
            // (recovery settles each entry to its header), and never an
            // index entry whose overview line is already gone.
            // The marker makes the next start check this group's files.
            if (!noteUnflushedStore())
                return false;
            flushing = true;
            BusyCursor busy;
            const bool removals = m_removals;
            bool ok = writeModifiedHeaders(tidyMode, discard) && writeIndexFile(discard);
            if (ok && removals && !rewriteOverview(QString())) {
                // The index is written; the next flush retries the overview
                // (its extra lines name no live message meanwhile).
                m_changed = true;
                m_removals = true;
                ok = false;
            }
            flushing = false;
            if (!ok)
                return false;
        }
        // The slot goes: what was written in place must be on the disk
        // before the store may count it flushed.
        if (discard && !syncIndexFile())
            return false;
        writeGlobalLog(QStringLiteral("Index flush complete"));
    }
    if (discard)
        clear();
    return true;
}

void IndexCacheSlot::dropOverviewLines()
{
    m_overviewText = QByteArray();
    m_overviewSpans = std::vector<OverviewLineSpan>();
    m_overviewLinesLoaded = false;
    m_overviewReading.reset();
    m_overviewIndexed = 0;
    m_overviewOrdered = true;
}

void IndexCacheSlot::indexOverviewLines(bool whole)
{
    const char *begin = m_overviewText.constData();
    const char *p = begin + m_overviewIndexed;
    const char *end = begin + m_overviewText.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        // A line the part read only the start of waits for the next part.
        if (!lineEnd && !whole)
            break;
        if (!lineEnd)
            lineEnd = end;
        // A line without a number names no article: nothing asks for 0.
        const qint32 number = leadingNumber(p, lineEnd);
        if (number > 0) {
            if (!m_overviewSpans.empty() && m_overviewSpans.back().article >= number)
                m_overviewOrdered = false;
            m_overviewSpans.push_back({number, p - begin, lineEnd - p});
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    m_overviewIndexed = p - begin;
}

bool IndexCacheSlot::readOverviewLines(qint64 maxBytes)
{
    if (m_overviewLinesLoaded)
        return true;
    if (!m_overviewReading) {
        Group *owner = group();
        const QString path = owner ? owner->overviewPath() : QString();
        if (path.isEmpty())
            return false;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        // Room for the whole file and more lines than it can hold up front:
        // growing either copies what was read so far, and pages never
        // written cost nothing.
        const qint64 size = file->size();
        m_overviewText.reserve(size + 1);
        m_overviewSpans.reserve(size_t(size / 32 + 1));
        m_overviewReading = std::move(file);
    }
    const qsizetype had = m_overviewText.size();
    // One byte past what the file holds tells its end from a full part.
    const qint64 left = std::max<qint64>(0, m_overviewReading->size() - m_overviewReading->pos());
    const qint64 want = std::clamp<qint64>(maxBytes, 1, left + 1);
    m_overviewText.resize(had + qsizetype(want));
    const qint64 got = m_overviewReading->read(m_overviewText.data() + had, want);
    if (got < 0) {
        // An unreadable file answers as a missing one did: no lines, and
        // the next look-up tries again.
        writeGlobalLog(QStringLiteral("Unable to read overview file: %1")
                               .arg(m_overviewReading->errorString()));
        dropOverviewLines();
        return false;
    }
    m_overviewText.resize(had + qsizetype(got));
    const bool whole = got < want;
    indexOverviewLines(whole);
    if (!whole)
        return false;
    m_overviewReading.reset();
    // Lines are appended in article order; a file written otherwise is put
    // in order, and of a number written twice the later line holds.
    if (!m_overviewOrdered) {
        std::stable_sort(m_overviewSpans.begin(), m_overviewSpans.end(),
                         [](const OverviewLineSpan &a, const OverviewLineSpan &b) {
                             return a.article < b.article;
                         });
        auto kept = m_overviewSpans.begin();
        for (auto it = m_overviewSpans.begin(); it != m_overviewSpans.end(); ++it) {
            const auto next = std::next(it);
            if (next == m_overviewSpans.end() || next->article != it->article)
                *kept++ = *it;
        }
        m_overviewSpans.erase(kept, m_overviewSpans.end());
    }
    m_overviewLinesLoaded = true;
    return true;
}

QString IndexCacheSlot::cachedOverviewLine(qint32 article, bool reload)
{
    if (!group())
        return QString();
    if (reload)
        dropOverviewLines();
    if (!m_overviewLinesLoaded) {
        // What is left in one read, whatever a search read in parts before.
        while (!readOverviewLines(std::numeric_limits<qint64>::max())) {
            if (!m_overviewReading)
                return QString();
        }
    }
    const auto found = std::lower_bound(m_overviewSpans.cbegin(), m_overviewSpans.cend(), article,
                                        [](const OverviewLineSpan &span, qint32 wanted) {
                                            return span.article < wanted;
                                        });
    if (found == m_overviewSpans.cend() || found->article != article)
        return QString();
    return QString::fromUtf8(m_overviewText.constData() + found->offset, found->length);
}
