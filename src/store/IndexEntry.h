#pragma once

#include <QByteArray>
#include <QtGlobal>

// One stored message's record in its group's index, 80 bytes, and the same
// 80 bytes at the head of the message's bin record. On disk every field is a
// 32-bit little-endian integer:
//
//   offset  field            type      notes
//   0       articleNumber    signed    > 0, strictly ascending in the file
//   4       flags            unsigned  the message flags below
//   8       bin              signed    day of month 1..31; 0 = held messages
//   12      recordOffset     unsigned  position of the record's "MSGD"
//   16      storedSize       unsigned  data bytes after the 84-byte header
//   20      originalSize     unsigned  message text length, CRs removed
//   24      storedTime       unsigned  seconds since 1970 UTC
//   28      date             unsigned  Date header (else Resent-Date)
//   32      received         unsigned  first Received header, else Date
//   36      account          signed    account id; link: group id
//   40      remoteId         unsigned  IMAP UID, NNTP number, POP3 seq; link:
//                                      article number in the linked group
//   44      threadParent     signed    0 unknown, -1 none, else article
//   48      score            signed
//   52      identity         signed
//   56      originalGroup    signed    group id before waste basket / junk
//   60      deadline         unsigned  seconds since 1970 UTC, 0 for none
//   64      colour           unsigned  0xRRGGBB set by a filter, 0 for none
//   68      reserved         12 bytes  written as zero, never read
//
// The colour word was reserved (always zero) before filters coloured
// messages, so older files read as "no colour".
//
// The times are read as unsigned so that they stay right after January 2038;
// the remote id likewise, since IMAP UIDs use all 32 bits.
//
// The in-memory layout is the file layout on a little-endian host, so a
// whole index file is read straight into an array of entries.
struct IndexEntry
{
    enum Flag : quint32 {
        Removed = 0x1,
        Locked = 0x2,
        JunkTrained = 0x4,
        DeadlineCleared = 0x8,
        KeepUnread = 0x10,
        Junk = 0x20,
        NoSentCopy = 0x40,
        HeadersOnly = 0x80,
        Read = 0x100,
        Replied = 0x200,
        Flagged = 0x400,
        MarkedDeleted = 0x800,
        StoredMark = 0x2000,
        Pending = 0x200000,
        HighImportance = 0x400000,
        LowImportance = 0x800000,
        Unreadable = 0x1000000,
        Attachments = 0x2000000,
        ReceiptAnswered = 0x4000000,
        Link = 0x10000000,
        Compressed = 0x40000000,
        Modified = 0x80000000,
    };

    static constexpr int Size = 80;

    qint32 articleNumber = 0;
    quint32 flags = 0;
    qint32 bin = 0;
    quint32 recordOffset = 0;
    quint32 storedSize = 0;
    quint32 originalSize = 0;
    quint32 storedTime = 0;
    quint32 date = 0;
    quint32 received = 0;
    qint32 account = 0;
    quint32 remoteId = 0;
    qint32 threadParent = 0;
    qint32 score = 0;
    qint32 identity = 0;
    qint32 originalGroup = 0;
    quint32 deadline = 0;
    quint32 colour = 0;
    quint32 reserved[3] = {0, 0, 0};

    // A time for the unsigned 32-bit time fields: seconds since 1970 as they
    // are, and 0 ("no date") for a time the field cannot hold, before 1970
    // or after 2106, which would otherwise wrap round into another century.
    static constexpr quint32 timeField(qint64 seconds)
    {
        return seconds > 0 && seconds <= qint64(0xFFFFFFFFu) ? quint32(seconds) : 0;
    }

    // True when any of the given flag bits is set.
    bool hasFlag(quint32 bits) const { return (flags & bits) != 0; }
    void setFlag(quint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }

    bool isRemoved() const { return hasFlag(Removed); }
    bool isLink() const { return hasFlag(Link); }

    // Decodes 80 bytes at data; the reserved bytes read as zero.
    static IndexEntry fromBytes(const char *data);
    // Encodes into 80 bytes at data, reserved bytes zero.
    void toBytes(char *data) const;
    QByteArray toByteArray() const;

    // Turns entries read straight from a file into host order and clears
    // their reserved bytes; a plain loop over the array on little-endian hosts.
    static void fromFileOrder(IndexEntry *entries, qsizetype count);

    friend bool operator==(const IndexEntry &, const IndexEntry &) = default;
};

static_assert(sizeof(IndexEntry) == IndexEntry::Size, "IndexEntry must stay 80 bytes");
static_assert(alignof(IndexEntry) == 4);
