#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class Contact;

// One of the book's look-up indexes: a key (a lowered address or alias, an
// id, a birthday) to the entries holding it, kept in list order by the
// caller.
//
// An open table of its own rather than a QHash: a large book inserts
// nearly one key per entry into several indexes while it loads, and a
// QHash probing past an occupied bucket compares whole keys, reading each
// key's text from wherever it lies in the heap. Here a slot holds the
// key's hash beside the place of its group, so a probe compares the hash
// and touches a key only when the hashes agree; the groups lie one after
// another in a single array, filled in the order the entries arrive.
// Growing never hashes a key again: it moves the stored hashes.
template<typename Key>
class ContactKeyIndex
{
public:
    // Nearly every key is held by one entry, which lives inside the group.
    using Entries = QVarLengthArray<Contact *, 1>;

    // The key's entries, or null when no entry holds it. Valid until the
    // next insert or remove.
    Entries *find(const Key &key)
    {
        const qsizetype slot = slotOf(key, hashOf(key));
        return slot < 0 ? nullptr : &m_groups[m_slots[slot].group - 1].entries;
    }
    const Entries *find(const Key &key) const
    {
        return const_cast<ContactKeyIndex *>(this)->find(key);
    }

    // The first entry holding the key, or null.
    Contact *first(const Key &key) const
    {
        const Entries *entries = find(key);
        return entries ? entries->first() : nullptr;
    }

    // A copy of the key's entries (empty when none).
    Entries value(const Key &key) const
    {
        const Entries *entries = find(key);
        return entries ? *entries : Entries();
    }

    // Asks the processor for the slot where a look-up of the key starts,
    // without waiting for it: the slots of a large book span megabytes, so
    // nearly every insert would otherwise stall on its first slot.
    void prefetch(const Key &key) const
    {
        if (m_capacity != 0)
            __builtin_prefetch(&m_slots[hashSlot(quint32(hashOf(key)))]);
    }

    // The key's entries, made empty when no entry held the key yet. Valid
    // until the next insert or remove.
    Entries &operator[](const Key &key)
    {
        const size_t hash = hashOf(key);
        qsizetype slot = slotOf(key, hash);
        if (slot >= 0)
            return m_groups[m_slots[slot].group - 1].entries;
        if (qsizetype(m_groups.size() + 1) * 2 > m_capacity)
            rehash(std::max<qsizetype>(m_capacity * 2, kMinimumCapacity));
        m_groups.push_back(Group{key, {}, quint32(hash)});
        slot = freeSlotFor(quint32(hash));
        m_slots[slot] = Slot{quint32(hash), quint32(m_groups.size())};
        return m_groups.back().entries;
    }

    // Forgets the key and its entries.
    void remove(const Key &key)
    {
        const qsizetype slot = slotOf(key, hashOf(key));
        if (slot < 0)
            return;
        const quint32 group = m_slots[slot].group;
        clearSlot(slot);
        // The last group moves into the freed place, so the groups stay one
        // array without holes; its slot is found through its stored hash.
        const quint32 last = quint32(m_groups.size());
        if (group != last) {
            for (qsizetype at = hashSlot(m_groups.back().hash);; at = (at + 1) & (m_capacity - 1)) {
                if (m_slots[at].group == last) {
                    m_slots[at].group = group;
                    break;
                }
            }
            m_groups[group - 1] = std::move(m_groups.back());
        }
        m_groups.pop_back();
    }

    // Room for count keys in all without growing.
    void reserve(qsizetype count)
    {
        m_groups.reserve(size_t(count));
        qsizetype capacity = kMinimumCapacity;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_capacity)
            rehash(capacity);
    }

    void clear()
    {
        m_groups.clear();
        m_groups.shrink_to_fit();
        m_slots.reset();
        m_capacity = 0;
    }

    qsizetype size() const { return qsizetype(m_groups.size()); }

private:
    static constexpr qsizetype kMinimumCapacity = 16;

    // group is the place in m_groups plus one; 0 marks a free slot. Only
    // the low 32 bits of the hash are kept: they choose the first slot
    // and settle nearly every comparison.
    struct Slot
    {
        quint32 hash = 0;
        quint32 group = 0;
    };
    struct Group
    {
        Key key;
        Entries entries;
        quint32 hash = 0;
    };

    static size_t hashOf(const Key &key)
    {
        if constexpr (std::is_integral_v<Key>) {
            // The ids rise one by one: mixed, so they spread over the table.
            quint64 h = quint64(key) * 0x9E3779B97F4A7C15ull;
            return size_t(h ^ (h >> 32));
        } else {
            // Seeded per process, as QHash is: addresses come from mail.
            return qHash(key, qGlobalQHashSeed());
        }
    }

    qsizetype hashSlot(quint32 hash) const { return qsizetype(hash) & (m_capacity - 1); }

    // The slot holding the key, or -1.
    qsizetype slotOf(const Key &key, size_t fullHash) const
    {
        if (m_capacity == 0)
            return -1;
        const quint32 hash = quint32(fullHash);
        for (qsizetype at = hashSlot(hash);; at = (at + 1) & (m_capacity - 1)) {
            const Slot &slot = m_slots[at];
            if (slot.group == 0)
                return -1;
            if (slot.hash == hash && m_groups[slot.group - 1].key == key)
                return at;
        }
    }

    // The first free slot on the hash's probe path; the table is never
    // more than half full, so there is one.
    qsizetype freeSlotFor(quint32 hash) const
    {
        qsizetype at = hashSlot(hash);
        while (m_slots[at].group != 0)
            at = (at + 1) & (m_capacity - 1);
        return at;
    }

    // Frees the slot and moves back the slots after it that would
    // otherwise be cut off from their first slot: the table needs no
    // markers of removed keys, so long runs of removals leave no debris.
    void clearSlot(qsizetype hole)
    {
        const qsizetype mask = m_capacity - 1;
        for (qsizetype at = (hole + 1) & mask; m_slots[at].group != 0; at = (at + 1) & mask) {
            const qsizetype home = hashSlot(m_slots[at].hash);
            // The slot may fill the hole when its first slot does not lie
            // between the hole and it (cyclically).
            const bool reachable = hole <= at ? (home <= hole || home > at)
                                              : (home <= hole && home > at);
            if (reachable) {
                m_slots[hole] = m_slots[at];
                hole = at;
            }
        }
        m_slots[hole] = Slot();
    }

    void rehash(qsizetype capacity)
    {
        const std::unique_ptr<Slot[]> old
                = std::exchange(m_slots, std::make_unique<Slot[]>(size_t(capacity)));
        const qsizetype oldCapacity = std::exchange(m_capacity, capacity);
        for (qsizetype i = 0; i < oldCapacity; ++i) {
            if (old[i].group == 0)
                continue;
            m_slots[freeSlotFor(old[i].hash)] = old[i];
        }
    }

    std::unique_ptr<Slot[]> m_slots;
    qsizetype m_capacity = 0; // a power of two, or 0 before the first key
    std::vector<Group> m_groups;
};
