// Whole-index answers over a group's in-memory index: counts and the live
// article range for the consistency check, article lists for the transfer
// engines, byte sums per bin, and the thread relations stored in the
// entries' thread parent fields.
//
// Each query takes the slot once and walks its entries without calling
// anything that could touch another group's index, so the slot stays good
// for the whole walk. Entry look-ups that follow links may load another
// group's index (and evict this one), so they are made before the slot is
// taken, never during a walk.

#include "store/Group.h"

#include "store/IndexCache.h"
#include "store/IndexEntry.h"

#include <QSet>

#include <algorithm>

namespace {

// Each bin record is the 84-byte header followed by the stored data.
constexpr quint64 BinRecordHeaderSize = 84;
constexpr quint32 IndexUnavailable = 0xFFFFFFFFu;
constexpr int BinCount = 32;

bool isLive(const IndexEntry &entry)
{
    return !entry.isRemoved();
}

// A byte sum that reached the failure value would read as "index not
// loadable"; one byte less keeps the two apart.
quint32 clampByteSum(quint64 sum)
{
    return sum >= IndexUnavailable ? IndexUnavailable - 1 : quint32(sum);
}

} // namespace

bool Group::countEntries(int &first, int &last, int &count, int &unread, int &flagged)
{
    first = last = count = unread = flagged = 0;
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    for (const IndexEntry &entry : slot->entries()) {
        if (!isLive(entry))
            continue;
        if (count == 0)
            first = entry.articleNumber;
        last = entry.articleNumber;
        ++count;
        if (!entry.hasFlag(IndexEntry::Read))
            ++unread;
        if (entry.hasFlag(IndexEntry::Flagged))
            ++flagged;
    }
    return true;
}

bool Group::indexMatches(int first, int last, int count)
{
    int indexFirst = 0;
    int indexLast = 0;
    int indexCount = 0;
    int unread = 0;
    int flagged = 0;
    if (!countEntries(indexFirst, indexLast, indexCount, unread, flagged))
        return false;
    return indexFirst == first && indexLast == last && indexCount == count;
}

int Group::nthArticle(int n)
{
    if (n < 1)
        return 0;
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return 0;
    for (const IndexEntry &entry : slot->entries()) {
        if (isLive(entry) && --n == 0)
            return entry.articleNumber;
    }
    return 0;
}

QList<int> Group::allArticles()
{
    QList<int> articles;
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return articles;
    articles.reserve(slot->count());
    for (const IndexEntry &entry : slot->entries())
        articles.append(entry.articleNumber);
    return articles;
}

namespace {

// The entries the transfer engines work on: live ones in bins 0..31 of one
// account (any for 0), locked ones only when asked; grouped by bin, index
// order within a bin.
template<typename Add>
void selectByBin(const QList<IndexEntry> &entries, int accountId, bool includeLocked, Add add)
{
    QList<int> byBin[BinCount];
    for (const IndexEntry &entry : entries) {
        if (!isLive(entry) || entry.bin < 0 || entry.bin >= BinCount)
            continue;
        if (accountId != 0 && entry.account != accountId)
            continue;
        if (!includeLocked && entry.hasFlag(IndexEntry::Locked))
            continue;
        byBin[entry.bin].append(entry.articleNumber);
    }
    for (const QList<int> &articles : byBin) {
        for (int article : articles)
            add(article);
    }
}

} // namespace

bool Group::articlesByBin(int accountId, bool includeLocked, QList<int> &list)
{
    list.clear();
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    selectByBin(slot->entries(), accountId, includeLocked,
                [&list](int article) { list.append(article); });
    return true;
}

bool Group::articleSet(int accountId, QMap<int, int> &map, bool includeLocked)
{
    map.clear();
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    selectByBin(slot->entries(), accountId, includeLocked,
                [&map](int article) { map.insert(article, article); });
    return true;
}

quint32 Group::binBytes(int bin, bool liveOnly)
{
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return IndexUnavailable;
    quint64 sum = 0;
    for (const IndexEntry &entry : slot->entries()) {
        if (entry.bin == bin && (!liveOnly || isLive(entry)))
            sum += BinRecordHeaderSize + entry.storedSize;
    }
    return clampByteSum(sum);
}

quint32 Group::binOriginalBytes(int bin)
{
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return IndexUnavailable;
    quint64 sum = 0;
    for (const IndexEntry &entry : slot->entries()) {
        if (entry.bin == bin)
            sum += entry.originalSize;
    }
    return clampByteSum(sum);
}

bool Group::ancestors(int article, QList<int> &list)
{
    list.clear();
    if (!indexSlot())
        return false;
    const std::optional<IndexEntry> start = findEntry(article, true);
    if (!start)
        return true;
    // Stored parents come from files and may name each other in a circle;
    // the walk ends at the first article it has already seen.
    QSet<int> seen;
    seen.insert(article);
    int parent = start->threadParent;
    while (parent > 0 && !seen.contains(parent)) {
        const std::optional<IndexEntry> entry = findEntry(parent, true);
        if (!entry)
            break;
        list.append(parent);
        seen.insert(parent);
        parent = entry->threadParent;
    }
    return true;
}

bool Group::siblings(int article, QList<int> &list)
{
    list.clear();
    if (!indexSlot())
        return false;
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry || entry->threadParent <= 0)
        return true;
    const int parent = entry->threadParent;
    // Following a link may have loaded another group's index in the
    // meantime; take this group's slot again.
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    for (const IndexEntry &other : slot->entries()) {
        if (other.threadParent == parent && other.articleNumber != article)
            list.append(other.articleNumber);
    }
    return true;
}

bool Group::replies(int article, QList<int> &list)
{
    list.clear();
    const IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    // 0 and -1 in the parent field mean "not yet known" and "no parent";
    // they name no article whose replies could be asked for. A damaged entry
    // naming itself as parent is no reply to itself.
    if (article <= 0)
        return true;
    for (const IndexEntry &entry : slot->entries()) {
        if (entry.threadParent == article && entry.articleNumber != article)
            list.append(entry.articleNumber);
    }
    return true;
}

bool Group::hasThreadRelatives(int article, const QStringList &references)
{
    if (article <= 0)
        return false;
    if (!references.isEmpty())
        return true;
    const std::optional<IndexEntry> own = findEntry(article, true);
    if (!own)
        return false;
    // The parent walk stops at a removed parent, so a parent counts only
    // when it is live.
    QList<int> list;
    if (ancestors(article, list) && !list.isEmpty())
        return true;
    // Replies and siblings include removed entries until the next index
    // write; a thread whose other messages are all deleted offers nothing.
    const auto anyLive = [this](const QList<int> &articles) {
        return std::any_of(articles.cbegin(), articles.cend(),
                           [this](int other) { return findEntry(other, true).has_value(); });
    };
    if (replies(article, list) && anyLive(list))
        return true;
    return siblings(article, list) && anyLive(list);
}
