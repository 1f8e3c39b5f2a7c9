// Tidying: ageing out old messages by each group's rules, compacting the
// bins, pruning empty folders inside the waste basket, and the daily run
// over the whole store.

#include "store/Group.h"
#include "store/GroupTidy.h"

#include "app/BusyCursor.h"
#include "app/Config.h"
#include "store/GroupRegistry.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreObserver.h"
#include "store/StoreServices.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

constexpr qint64 SecondsPerDay = 86400;

TidyClock g_tidyClock = nullptr;
// Tidying lets events through (the daily run between groups, boxes shown by
// the operations it calls); nothing may start another tidy or a repair of
// the store meanwhile.
int g_tidyDepth = 0;

class TidyGuard
{
public:
    TidyGuard() { ++g_tidyDepth; }
    ~TidyGuard() { --g_tidyDepth; }
    TidyGuard(const TidyGuard &) = delete;
    TidyGuard &operator=(const TidyGuard &) = delete;
};

// Stored times are unsigned 32-bit seconds: compared as such they stay in
// order past 2038, where a signed comparison would call every new message
// older than any cut-off.
bool isTidyable(const IndexEntry &entry, qint64 cutoff, bool onlyRead)
{
    if (entry.isRemoved() || entry.hasFlag(IndexEntry::Locked)
        || entry.hasFlag(IndexEntry::Flagged))
        return false;
    if (onlyRead && !entry.hasFlag(IndexEntry::Read))
        return false;
    return cutoff >= 0 && qint64(entry.storedTime) <= cutoff;
}

int tidyTodayNumber()
{
    const QDate today = QDateTime::fromSecsSinceEpoch(tidyNow()).date();
    return today.year() * 10000 + today.month() * 100 + today.day();
}

} // namespace

qint64 tidyNow()
{
    return g_tidyClock ? g_tidyClock() : QDateTime::currentSecsSinceEpoch();
}

void setTidyClock(TidyClock clock)
{
    g_tidyClock = clock;
}

bool isTidyRunning()
{
    return g_tidyDepth > 0;
}

bool Group::tidyMessages(qint64 cutoff, bool onlyRead, Group *target)
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    // Moving a message touches the target's index, which may evict this
    // one: the candidates are taken by number and each is looked up again.
    QList<int> candidates;
    for (const IndexEntry &entry : slot->entries()) {
        if (isTidyable(entry, cutoff, onlyRead))
            candidates.append(entry.articleNumber);
    }

    for (const int article : std::as_const(candidates)) {
        slot = indexSlot();
        if (!slot)
            return false;
        qsizetype position = slot->find(article);
        if (position < 0)
            continue;
        const IndexEntry entry = slot->entryAt(position);
        // Events let through by a move may have changed it (locked,
        // flagged or deleted by the user meanwhile).
        if (!isTidyable(entry, cutoff, onlyRead))
            continue;
        if (target) {
            if (copyMessage(article, target, true) == 0)
                return false;
            continue;
        }
        notifyMessageDeleted(&entry);
        // The entry itself is removed, never a link's target: a link here
        // stands for a message that another group keeps.
        slot = indexSlot();
        position = slot ? slot->find(article) : -1;
        if (position < 0 || !slot->markEntryRemoved(position))
            return false;
    }

    slot = indexSlot();
    if (!slot)
        return false;
    // Not in tidy mode: every removed record's header gets its removed flag
    // even in a bin left without live records, since compaction keeps
    // (and refuses to drop) a record that neither its header nor the index
    // calls dead.
    return slot->flush(true, false);
}

bool Group::tidy()
{
    if (isImap())
        return true;
    TidyGuard guard;
    BusyCursor busy;

    Group *waste = wasteBasket();
    const bool inWasteBasket = waste && (this == waste || isDescendantOf(waste));
    // A negative age (a damaged catalogue) would put the cut-off in the
    // future and age out everything: it counts as "never".
    const int age = qMax(0, inWasteBasket ? waste->tidyDays() : m_tidyDays);
    if (age != 0) {
        StoreObserver::notifyStatus(tr("Tidying %1...").arg(m_name));
        const qint64 cutoff = (tidyNow() / SecondsPerDay - age) * SecondsPerDay;
        if (!inWasteBasket && hasFlag(ApplyTidyFilters) && !runTidyFilters(this, cutoff))
            return false;
        Group *target = nullptr;
        if (!inWasteBasket && m_tidyTargetId != 0 && m_tidyTargetId != m_id)
            target = byId(m_tidyTargetId);
        const bool onlyRead = !inWasteBasket && hasFlag(TidyOnlyRead);
        if (!tidyMessages(cutoff, onlyRead, target))
            return false;
    }
    return compactAllBins();
}

bool Group::pruneEmptySubgroups(bool spareThisGroup)
{
    QList<int> children;
    for (const Group *group : registry()) {
        if (group->parentId() == m_id)
            children.append(group->id());
    }
    for (const int id : std::as_const(children)) {
        // Looked up again: pruning one child may delete groups.
        Group *child = byId(id);
        if (child && child->parentId() == m_id && !child->pruneEmptySubgroups(false))
            return false;
    }
    if (spareThisGroup || m_messageCount != 0)
        return true;
    for (const Group *group : registry()) {
        if (group->parentId() == m_id)
            return true;
    }
    // Destroys this object: nothing of it may be used afterwards.
    return deleteGroup(false, true);
}

bool runDailyTidy(bool force)
{
    if (isTidyRunning())
        return true;
    const int today = tidyTodayNumber();
    if (!force && configInt(Cfg::LastTidy) >= today)
        return true;
    // Recorded first (and saved), so that a tidy that fails, or crashes the
    // program, is not repeated the same day.
    setConfigInt(Cfg::LastTidy, today, true);

    TidyGuard guard;
    const QList<int> ids = registryIds();
    for (const int id : ids) {
        QCoreApplication::processEvents();
        Group *group = Group::byId(id);
        if (group && !group->tidy())
            return false;
    }
    if (Group *waste = Group::wasteBasket(); waste && !waste->pruneEmptySubgroups(true))
        return false;
    return expireMessageIds(true);
}
