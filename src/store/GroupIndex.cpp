/*
 * Reads and changes the index entries of a group's articles through the cache slot that holds the
 * group's index. locate turns an article number into a slot and position; the single-field getters
 * take a copy of the entry through findEntry, and the field and flag setters hand changeEntry a
 * small function that edits a copy, written back only if the function reports a change. A slot may
 * be evicted by the next index operation, so each method asks for it afresh and keeps no pointer
 * to it between calls. flushIndex and resetIndex flush the slot itself.
 */
#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "store/IndexCache.h"

namespace {
// NotLoaded speaks only of the group's own index; a link whose target group or target index is
// unavailable answers Missing.
enum class Lookup { Found, Missing, NotLoaded };

// Where a live entry lies: valid only until the next index operation.
struct Location
{
    Lookup result = Lookup::Missing;
    IndexCacheSlot *slot = nullptr;
    qsizetype position = -1;
};

// Finds the live entry of article in group; a link record is followed one
// step when followLinks is set (its target may itself be a link, which is
// then answered as it is). Looking up the target can evict group's own slot,
// so nothing of the first look-up is used after it.
Location locate(Group *group, int article, bool followLinks)
{
    // Starts as Missing, so the bare returns below all mean that no live entry was found.
    Location at;
    IndexCacheSlot *slot = group->indexSlot();
    if (!slot) {
        at.result = Lookup::NotLoaded;
        return at;
    }
    qsizetype position = slot->find(article);
    if (position < 0)
        return at;
    IndexEntry entry = slot->entryAt(position);
    if (entry.isRemoved())
        return at;
    // A link record keeps the target's group id in account and the article number there in
    // remoteId: account 7 with remoteId 42 leads to article 42 of group 7.
    if (followLinks && entry.isLink()) {
        Group *target = Group::byId(entry.account);
        if (!target)
            return at;
        slot = target->indexSlot();
        if (!slot)
            return at;
        position = slot->find(qint32(entry.remoteId));
        if (position < 0 || slot->entryAt(position).isRemoved())
            return at;
    }
    at.result = Lookup::Found;
    at.slot = slot;
    at.position = position;
    return at;
}

// Applies change to the live entry of article (links followed); change
// returns whether it altered the entry, which then gets the modified flag
// and marks the index that holds it as changed. A change made through a
// link is thus written with the target's index, where the entry lives.
template<typename Change>
bool changeEntry(Group *group, int article, Change change)
{
    const Location at = locate(group, article, true);
    if (at.result != Lookup::Found)
        return false;
    // The edit happens on a copy, so a change function that returns false must leave nothing it
    // expects to be kept.
    IndexEntry entry = at.slot->entryAt(at.position);
    if (change(entry)) {
        entry.flags |= IndexEntry::Modified;
        at.slot->replaceEntry(at.position, entry);
    }
    // True means the entry was found, even if nothing was altered; a caller that must know about a
    // real change has to record it itself, as setMessageAccount does.
    return true;
}
} // namespace

IndexCacheSlot *Group::indexSlot()
{
    return findIndexSlot(this);
}

// Without force, a slot used within the last 5 units of indexCacheNow is left alone and the answer
// is still true: last used at 100, it waits at 105 and is flushed at 106. False therefore means
// only that a flush failed.
bool Group::flushIndex(bool force)
{
    IndexCacheSlot *slot = loadedIndexSlot(this);
    if (!slot)
        return true;
    // Unsigned difference: a clock stepped backwards counts as idle.
    if (!force && indexCacheNow() - slot->lastUse() <= 5)
        return true;
    return slot->flush(true, false);
}

// The reset runs only after a successful flush, so a failed write leaves the slot as it was.
bool Group::resetIndex()
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot || !slot->flush(true, false))
        return false;
    return resetIndexSlot(slot, this);
}

bool Group::rewriteOverviewLine(const QString &line)
{
    IndexCacheSlot *slot = indexSlot();
    return slot && slot->rewriteOverview(line);
}

QString Group::cachedOverviewLine(int article, bool reload)
{
    IndexCacheSlot *slot = indexSlot();
    return slot ? slot->cachedOverviewLine(article, reload) : QString();
}

// True asks for another call, because reading is still under way; false ends the caller's loop,
// whether the lines are complete, the file cannot be read or the index did not load.
bool Group::readOverviewLinesPart(qint64 maxBytes)
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    // Lines appended through the open handle may not be in what was read.
    if (closeOverviewFile())
        slot->dropOverviewLines();
    // A file that cannot be read leaves nothing to read in parts: the
    // look-ups find no lines, as they would have.
    return !slot->readOverviewLines(maxBytes) && slot->readingOverviewLines();
}

// Hands out a copy, which stays usable after later index operations, unlike a Location. An index
// that did not load looks the same here as a missing entry.
std::optional<IndexEntry> Group::findEntry(int article, bool followLinks)
{
    const Location at = locate(this, article, followLinks);
    if (at.result != Lookup::Found)
        return std::nullopt;
    return at.slot->entryAt(at.position);
}

bool Group::appendEntry(const IndexEntry &entry)
{
    IndexCacheSlot *slot = indexSlot();
    if (!slot)
        return false;
    slot->appendEntry(entry);
    return true;
}

// The entry is found by its own articleNumber. Only a missing entry marks the group for repair; an
// index that could not be loaded says nothing about its content, so it gets a message and no mark.
bool Group::updateEntry(const IndexEntry &entry)
{
    const Location at = locate(this, entry.articleNumber, true);
    if (at.result == Lookup::NotLoaded) {
        showInformation(QStringLiteral("Unable to load group index"));
        return false;
    }
    if (at.result != Lookup::Found) {
        showInformation(
                QStringLiteral("Unable to find index entry for message - index may be corrupt"));
        setFlag(NeedsRepair, true);
        return false;
    }
    at.slot->replaceEntry(at.position, entry);
    return true;
}

bool Group::markRemoved(int article)
{
    const Location at = locate(this, article, true);
    if (at.result != Lookup::Found)
        return false;
    return at.slot->markEntryRemoved(at.position);
}

bool Group::entryHasFlag(int article, quint32 flag, bool missingAnswer)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->hasFlag(flag) : missingAnswer;
}

// An article without a live entry counts as deleted whatever ignoreMark says; ignoreMark only
// stops the MarkedDeleted flag from counting.
bool Group::isDeleted(int article, bool ignoreMark)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry)
        return true;
    return !ignoreMark && entry->hasFlag(IndexEntry::MarkedDeleted);
}

// The answer for a missing entry differs between the getters: -1 here and for account and score,
// but 0 for times, identity, thread parent and colour.
int Group::binOf(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->bin : -1;
}

quint32 Group::storedTime(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->storedTime : 0;
}

quint32 Group::deadline(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->deadline : 0;
}

int Group::messageAccountId(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->account : -1;
}

int Group::messageIdentityId(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->identity : 0;
}

int Group::messageScore(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->score : -1;
}

int Group::threadParent(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->threadParent : 0;
}

// Id 0 stands for no original group, which is what setOriginalGroup stores for null. The result is
// also null when the stored id no longer belongs to a group.
Group *Group::originalGroup(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    if (!entry || entry->originalGroup == 0)
        return nullptr;
    return Group::byId(entry->originalGroup);
}

// Setting a flag to the value it already has changes nothing, so neither Modified nor Pending is
// added and the entry is not rewritten; the answer is still true if the entry exists.
bool Group::setEntryFlag(int article, quint32 flag, bool on, bool markPending)
{
    return changeEntry(this, article, [&](IndexEntry &entry) {
        if (entry.hasFlag(flag) == on)
            return false;
        entry.setFlag(flag, on);
        if (markPending)
            entry.flags |= IndexEntry::Pending;
        return true;
    });
}

bool Group::setEntryRead(int article, bool on, bool markPending)
{
    return setEntryFlag(article, IndexEntry::Read, on, markPending);
}

bool Group::setEntryReplied(int article, bool on, bool markPending)
{
    return setEntryFlag(article, IndexEntry::Replied, on, markPending);
}

bool Group::setEntryFlagged(int article, bool on, bool markPending)
{
    return setEntryFlag(article, IndexEntry::Flagged, on, markPending);
}

bool Group::setEntryJunk(int article, bool on, bool markPending)
{
    return setEntryFlag(article, IndexEntry::Junk, on, markPending);
}

// Does not go through setEntryFlag because Locked has to be tested on the same copy of the entry.
// A refused change still returns true, since the entry was found.
bool Group::setEntryMarkedDeleted(int article, bool on, bool markPending)
{
    return changeEntry(this, article, [&](IndexEntry &entry) {
        // A held message cannot be deleted in any form.
        if (entry.hasFlag(IndexEntry::Locked) || entry.hasFlag(IndexEntry::MarkedDeleted) == on)
            return false;
        entry.setFlag(IndexEntry::MarkedDeleted, on);
        if (markPending)
            entry.flags |= IndexEntry::Pending;
        return true;
    });
}

bool Group::setEntryKeepUnread(int article, bool on)
{
    return setEntryFlag(article, IndexEntry::KeepUnread, on, false);
}

bool Group::setEntryLocked(int article, bool on)
{
    return setEntryFlag(article, IndexEntry::Locked, on, false);
}

bool Group::setEntryJunkTrained(int article, bool on)
{
    return setEntryFlag(article, IndexEntry::JunkTrained, on, false);
}

// markPending has to be false here: with true, clearing Pending would set it again in the same
// step.
bool Group::setEntryPending(int article, bool on)
{
    return setEntryFlag(article, IndexEntry::Pending, on, false);
}

bool Group::setEntryReceiptAnswered(int article, bool on)
{
    return setEntryFlag(article, IndexEntry::ReceiptAnswered, on, false);
}

// Does not compare with the old value, so each call on a live entry rewrites it and sets Modified.
bool Group::setThreadParent(int article, int parent)
{
    return changeEntry(this, article, [&](IndexEntry &entry) {
        entry.threadParent = parent;
        return true;
    });
}

bool Group::setOriginalGroup(int article, Group *group)
{
    const int id = group ? group->id() : 0;
    return changeEntry(this, article, [&](IndexEntry &entry) {
        entry.originalGroup = id;
        return true;
    });
}

bool Group::setMessageIdentity(int article, int identity)
{
    return changeEntry(this, article, [&](IndexEntry &entry) {
        if (entry.identity == identity)
            return false;
        entry.identity = identity;
        return true;
    });
}

bool Group::setMessageScore(int article, int score)
{
    return changeEntry(this, article, [&](IndexEntry &entry) {
        if (entry.score == score)
            return false;
        entry.score = score;
        return true;
    });
}

bool Group::setMessageColour(int article, quint32 colour)
{
    return changeEntry(this, article, [&](IndexEntry &entry) {
        if (entry.colour == colour)
            return false;
        entry.colour = colour;
        return true;
    });
}

quint32 Group::messageColour(int article)
{
    const std::optional<IndexEntry> entry = findEntry(article, true);
    return entry ? entry->colour : 0;
}

bool Group::setMessageAccount(int article, int account)
{
    bool changed = false;
    const bool found = changeEntry(this, article, [&](IndexEntry &entry) {
        if (entry.account == account)
            return false;
        entry.account = account;
        changed = true;
        return true;
    });
    // Listeners are told after changeEntry has finished, so they read the stored account and
    // cannot disturb the slot while it is being written. They get this group's article number,
    // even if the entry changed lies in a link's target.
    if (changed)
        notifyUpdated(article);
    return found;
}
