/*
 * Converts index entries between memory and their 80-byte little-endian file form by treating an
 * entry as a row of 32-bit words. Single records go through fromBytes and toBytes, while
 * fromFileOrder fixes up a whole array in place after a raw read.
 */
#include "store/IndexEntry.h"

#include <QtEndian>

#include <type_traits>

static_assert(std::is_trivially_copyable_v<IndexEntry>);
// Standard layout keeps the fields in declaration order from offset 0, which the word access below
// relies on.
static_assert(std::is_standard_layout_v<IndexEntry>);

namespace {
// The seventeen fields as 32-bit words in file order.
constexpr int FieldCount = 17;

quint32 *words(IndexEntry &entry)
{
    return reinterpret_cast<quint32 *>(&entry);
}

const quint32 *words(const IndexEntry &entry)
{
    return reinterpret_cast<const quint32 *>(&entry);
}
} // namespace

IndexEntry IndexEntry::fromBytes(const char *data)
{
    IndexEntry entry;
    quint32 *out = words(entry);
    for (int i = 0; i < FieldCount; ++i)
        out[i] = qFromLittleEndian<quint32>(data + 4 * i);
    return entry;
}

void IndexEntry::toBytes(char *data) const
{
    const quint32 *in = words(*this);
    for (int i = 0; i < FieldCount; ++i)
        qToLittleEndian<quint32>(in[i], data + 4 * i);
    // The 17 words fill bytes 0 to 67; clearing 68 to 79 matters because toByteArray passes an
    // uninitialized buffer.
    std::fill(data + 4 * FieldCount, data + Size, '\0');
}

QByteArray IndexEntry::toByteArray() const
{
    QByteArray bytes(Size, Qt::Uninitialized);
    toBytes(bytes.data());
    return bytes;
}

void IndexEntry::fromFileOrder(IndexEntry *entries, qsizetype count)
{
    for (qsizetype n = 0; n < count; ++n) {
        IndexEntry &entry = entries[n];
        if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
            quint32 *w = words(entry);
            for (int i = 0; i < FieldCount; ++i)
                w[i] = qFromLittleEndian(w[i]);
        }
        // The defaulted operator== compares these words too, so leftover file bytes would make
        // equal entries differ.
        entry.reserved[0] = entry.reserved[1] = entry.reserved[2] = 0;
    }
}
