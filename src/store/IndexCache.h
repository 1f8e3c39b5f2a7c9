#pragma once

#include "store/IndexEntry.h"

#include <QBitArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class Group;

// The process-wide cache of group indexes: 16 slots, each holding the whole
// index of one group (its "Groups/%d/Index" file, 80-byte entries in
// ascending article order, no header) while the group is in use. Changes
// are made in memory and written by the flush, which first rewrites the bin
// headers of modified entries, then the index file, then, after removals,
// the overview file.
//
// The index file is written in one of two ways. After removals (and when a
// repair starts it afresh, or the file is new) it is replaced whole through
// its "~" companion, fsynced and renamed over the old file. Otherwise the
// entries are fixed-size records at known places: new entries are appended
// and changed ones written over their old bytes, so that storing a message
// costs the same in a folder of 100,000 messages as in an empty one. A kill
// in the middle of that leaves some entries old and some new, each whole (a
// cut-off last record is dropped by the next start's recovery), and every
// changed entry's bin header already new: recovery settles each entry to
// its header.
//
// Ownership and lifetime: the slots live for the whole process. A slot
// pointer from Group::indexSlot, and anything read through it, is good only
// until the next index operation of another group: any such operation may
// evict the slot and load another group into it. Hold entries by value
// (IndexEntry is a plain 80-byte value) or look them up again by article
// number; never keep a reference into entries() across a call that touches
// another group's index, a flush, or the event loop.
class IndexCacheSlot
{
public:
    static constexpr int SlotCount = 16;

    // The group whose index the slot holds; null for a free slot (also when
    // the group object was destroyed while loaded).
    Group *group() const { return m_group.data(); }
    bool isFree() const { return m_group.isNull(); }
    // Position in the cache, 0..15.
    int position() const;

    // The entries in file order, removed ones included until the next write.
    // See the class comment for how long the reference stays good.
    const QList<IndexEntry> &entries() const { return m_entries; }
    qsizetype count() const { return m_entries.size(); }
    IndexEntry entryAt(qsizetype position) const { return m_entries.at(position); }

    // Position of the entry with this article number (removed ones too), by
    // binary search; -1 when none.
    qsizetype find(qint32 article) const;

    // Replaces the entry at position and marks the index changed.
    void replaceEntry(qsizetype position, const IndexEntry &entry);
    // Appends a copy at the end and marks the index changed; the caller
    // gives a number above every number in the index.
    void appendEntry(const IndexEntry &entry);

    bool isChanged() const { return m_changed; }
    bool hasRemovals() const { return m_removals; }
    // The whole index must be written again (it was changed wholesale).
    void markChanged()
    {
        m_changed = true;
        m_rewriteWhole = true;
    }
    qint32 age() const { return m_age; }
    quint32 lastUse() const { return m_lastUse; }

    // Removes the entry at position: refused for a locked entry; otherwise
    // the entry gets the removed and modified flags (losing the marked-for-
    // deletion flag), and when it was the group's lowest live article, the
    // lowest moves to the next live one (0 when none).
    bool markEntryRemoved(qsizetype position);

    // Drops an entry whose record no longer exists anywhere (start-up
    // recovery): removed at the next write, without a header to rewrite.
    void forgetEntry(qsizetype position)
    {
        m_entries[position].flags |= IndexEntry::Removed;
        m_entries[position].flags &= ~quint32(IndexEntry::Modified);
        m_changed = true;
        m_removals = true;
    }

    // Writes the index file: after removals (only live entries then), a
    // reset or into a new file, whole through its "~" companion; otherwise
    // the changed entries at their places and the new ones at the end. With
    // sync (always for a whole file) the data is on the disk when this
    // returns. False when the file could not be written: the slot stays
    // changed, and the next write tries again (an in-place write may have
    // got part of the way: every entry in the file is then whole, old or
    // new).
    [[nodiscard]] bool writeIndexFile(bool sync = true);
    // Writes the slot when changed (modified bin headers, index, overview
    // after removals) and, with discard, frees it. Only a discarding flush
    // makes the index and the rewritten headers durable before it returns
    // (the store's complete flush, which removes the crash marker, is one);
    // a flush that keeps the slot leaves them to the system, covered by the
    // marker. A failure leaves the slot, its marks and entries as they were
    // so that a later flush tries again.
    [[nodiscard]] bool flush(bool discard, bool tidyMode);
    // Rewrites the overview file keeping only the lines of live entries, with
    // line (when not empty) in place of the line of its article number.
    [[nodiscard]] bool rewriteOverview(const QString &line);
    // Rewrites the bin headers of the entries that carry the modified flag,
    // one bin file open at a time, clearing the flag of each header written
    // (with sync, each bin is synced after its headers). In tidy mode bins
    // without any live record are left alone. A record that cannot be read
    // where its entry says (a bin cut short, another record there) is no
    // reason to keep the index from being written: its entry loses the
    // flag, the group is flagged for the repair, which names what was lost.
    // False only when a bin cannot be opened or written.
    [[nodiscard]] bool writeModifiedHeaders(bool tidyMode, bool sync = false);

    // The overview line of article from the per-slot cache, filled from the
    // overview file on first use (or again with reload).
    QString cachedOverviewLine(qint32 article, bool reload);
    // Reads at most maxBytes more of the overview file into the line cache;
    // true once the whole file is in. False with nothing left to read when
    // the file cannot be read (no lines then, as for a missing file).
    [[nodiscard]] bool readOverviewLines(qint64 maxBytes);
    // A read in parts has begun and not reached the end.
    bool readingOverviewLines() const { return m_overviewReading != nullptr; }
    // Forgets the cached overview lines; the next look-up reads the file.
    void dropOverviewLines();

    // Frees the slot without writing anything.
    void clear();

private:
    friend bool loadGroupIndex(IndexCacheSlot *slot, Group *group);
    friend IndexCacheSlot *findIndexSlot(Group *group);
    friend bool resetIndexSlot(IndexCacheSlot *slot, Group *group);

    // An entry at position changed: written in place by the next write when
    // the file already holds it.
    void noteEntryChanged(qsizetype position);
    bool writeWholeIndexFile(const QString &path);
    // fsyncs the index file after in-place writes left to the system.
    bool syncIndexFile();
    // Adds the spans of the lines read since the last call; the last line
    // only when whole, since a part may end inside it.
    void indexOverviewLines(bool whole);

    qint32 m_age = 0;
    quint32 m_lastUse = 0;
    bool m_changed = false;
    bool m_removals = false;
    // What the index file holds: the first m_fileCount entries, each at its
    // position, as they were when last written except those listed in
    // m_dirty (each once, marked in m_dirtyMark). Entries beyond are not in
    // the file yet. m_rewriteWhole: the file must be replaced whole (the
    // index was reset or renumbered).
    qsizetype m_fileCount = 0;
    bool m_rewriteWhole = false;
    QList<qsizetype> m_dirty;
    QBitArray m_dirtyMark;
    // In-place writes not yet synced to the disk.
    bool m_unsynced = false;
    // Some entry may carry the modified flag: without one, the flush after
    // each stored message looks at no entry at all.
    bool m_mayHaveModified = false;
    QPointer<Group> m_group;
    QList<IndexEntry> m_entries;
    // Position of the entry find answered last: a hint only, checked
    // against the entries before use.
    mutable qsizetype m_lastFound = 0;
    // The overview file as read, and where each article's line lies in it,
    // by article (the last line written wins). One buffer and one table:
    // a map of 100,000 separate lines took a tenth of a second to fill, all
    // of it in the first turn of a search.
    struct OverviewLineSpan
    {
        qint32 article;
        qsizetype offset;
        qsizetype length;
    };
    QByteArray m_overviewText;
    std::vector<OverviewLineSpan> m_overviewSpans;
    bool m_overviewLinesLoaded = false;
    // The file being read in parts, how far its lines are indexed, and
    // whether they came in article order so far.
    std::unique_ptr<QFile> m_overviewReading;
    qsizetype m_overviewIndexed = 0;
    bool m_overviewOrdered = true;
};

// Loads the group's index file into slot (freed first) and checks its order:
// out-of-order numbers flag the group as needing repair; otherwise the
// group's counts, lowest and highest article numbers follow the entries. A
// missing file is an empty index. False when the file cannot be read.
bool loadGroupIndex(IndexCacheSlot *slot, Group *group);

// The slot holding group's index, loaded when needed, evicting the least
// recently used slot when all 16 are taken (its changes are written first).
// Null when the index cannot be loaded or the victim cannot be written.
IndexCacheSlot *findIndexSlot(Group *group);

// Binds a freed slot to group with an empty index, marked changed.
bool resetIndexSlot(IndexCacheSlot *slot, Group *group);

// The slot at position 0..15 (for the store's flush and for tests).
IndexCacheSlot *indexCacheSlot(int position);

// The slot currently holding group's index without loading it; null when
// the group's index is not in memory.
IndexCacheSlot *loadedIndexSlot(const Group *group);

// Time source of the cache's last-use stamps, seconds since 1970; tests
// replace it to step over the flush's idle time. Null restores the clock.
// Why the last index or overview file rewrite failed (the operation, the
// file and the system's reason), for the store's one failure message;
// forgotten once taken.
QString takeLastIndexWriteError();

using IndexCacheClock = quint32 (*)();
void setIndexCacheClock(IndexCacheClock clock);
quint32 indexCacheNow();
