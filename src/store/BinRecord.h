#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>

class Group;
class QIODevice;
struct IndexEntry;

// A bin file ("Groups/<id>/Bin<n>", n 0 to 31) is an append-only heap of
// message records, one after another with nothing between them:
//
//   offset  size         content
//   0       4            magic "MSGD"
//   4       80           the message's index entry, byte for byte as in the
//                        group's index (sixteen 32-bit little-endian fields)
//   84      stored size  the message data
//
// The entry fields the bin code reads or fills (offsets within the entry):
//   4  flags          0x1 removed, 0x1000000 unreadable, 0x40000000 compressed
//   8  bin number     the bin holding the record
//   12 record offset  position of the record's magic in its bin (32 bits)
//   16 stored size    data bytes after the header
//   20 original size  length of the message text
//
// Message data:
//   plain       the text as kept in memory (LF line ends); stored size
//               equals original size, whatever the compressed flag says
//   compressed  (flag 0x40000000) the original size as 4 big-endian bytes,
//               then a zlib stream (RFC 1950) of the text: qCompress' form
//   older       (flag clear, sizes differ) the zlib stream alone; the reader
//               supplies the 4-byte prefix
//
// Because every record starts with its magic and a self-describing header,
// a bin can be walked from its start without the index (BinRecordScanner),
// which is how repair and crash recovery find records the index lacks.

namespace BinFormat {
inline constexpr qsizetype HeaderSize = 84;
inline constexpr qsizetype EntrySize = 80;
inline constexpr qsizetype EntryStart = 4;

// Offsets of the fields within the 80-byte entry.
inline constexpr int ArticleField = 0;
inline constexpr int FlagsField = 4;
inline constexpr int BinField = 8;
inline constexpr int OffsetField = 12;
inline constexpr int StoredSizeField = 16;
inline constexpr int OriginalSizeField = 20;

inline constexpr quint32 RemovedFlag = 0x1;
inline constexpr quint32 UnreadableFlag = 0x1000000;
inline constexpr quint32 CompressedFlag = 0x40000000;

// Record offsets are 32-bit; a bin never grows past this.
inline constexpr quint64 MaxBinSize = 0xFFFFFFFFu;
} // namespace BinFormat

// The 84 bytes that head a record.
struct BinHeader
{
    std::array<char, BinFormat::HeaderSize> bytes{};

    // "MSGD" followed by the given 80-byte entry.
    static BinHeader forEntry(const char *entry);

    bool hasMagic() const;
    const char *entry() const { return bytes.data() + BinFormat::EntryStart; }
    char *entry() { return bytes.data() + BinFormat::EntryStart; }

    // A little-endian field of the entry, by its offset within the entry.
    quint32 field(int entryOffset) const;
    void setField(int entryOffset, quint32 value);

    qint32 articleNumber() const { return qint32(field(BinFormat::ArticleField)); }
    quint32 flags() const { return field(BinFormat::FlagsField); }
    qint32 binNumber() const { return qint32(field(BinFormat::BinField)); }
    quint32 recordOffset() const { return field(BinFormat::OffsetField); }
    quint32 storedSize() const { return field(BinFormat::StoredSizeField); }
    quint32 originalSize() const { return field(BinFormat::OriginalSizeField); }
};

// Magic "MSGD" and both sizes strictly between MinMessageSize and
// MaxMessageSize (unsigned comparisons). The limits overload serves loops
// that should not read the options for every record.
bool isValidBinHeader(const BinHeader &header);
bool isValidBinHeader(const BinHeader &header, quint32 minSize, quint32 maxSize);
quint32 binMinMessageSize();
quint32 binMaxMessageSize();

// The text in qCompress' form (4-byte big-endian length, then a zlib stream
// at zlib's default level); empty when it cannot be compressed.
QByteArray compressMessageText(QByteArrayView text);

// Inflates a zlib stream whose output must be exactly originalSize bytes.
// Damaged data, a stream that ends short or runs long, and sizes no zlib
// stream of that length can produce all give false without reading or
// writing outside the buffers.
bool inflateMessageText(QByteArrayView zlibStream, quint32 originalSize, QByteArray &text);

// Why decodeBinData gave no text.
enum class BinDataError { None, InconsistentSize, Decompression };

// The message text of a record from its stored-size data bytes, by the rules
// above. On failure an empty result and the reason; for InconsistentSize,
// prefixFound receives the length the data's prefix gave.
QByteArray decodeBinData(QByteArrayView data, const BinHeader &header, BinDataError *error,
                         quint32 *prefixFound = nullptr);

// The record for text, header and data in one piece, ready for a single
// append. Fills the entry's original size, stored size and compressed flag
// (the record offset and bin number are the caller's). With
// compressionThreshold above 0 the text is stored compressed when that is
// strictly shorter than threshold percent of its length.
//
// compressedForm, when given, is the text already in qCompress' form (read
// from a record whose data decoded to it). It stands in for compressing the
// text when its length prefix matches the text's length, under the same
// threshold rule; any other text is compressed as usual.
QByteArray encodeBinRecord(QByteArrayView text, char *entry, int compressionThreshold,
                           QByteArrayView compressedForm = {});

// Reads a record's data from file, positioned just after its (valid) header,
// and returns the text; empty on failure, after a warning unless quiet.
// With compressedForm, a record stored in qCompress' form also hands out its
// data bytes as they are (empty for any other record), so that a copy can
// store them again without compressing the text anew.
QByteArray readBinRecord(QIODevice &file, const BinHeader &header, bool quiet,
                         QByteArray *compressedForm = nullptr);

// Appends text as one record at the end of file (opened for appending). The
// entry's record offset, sizes and compressed flag are filled; the record's
// header and data go to the device straight from where they lie, one
// after another at the end, and are flushed to the system, so a crash
// leaves at most one incomplete record at the end. False after "Failed to
// write to message bin file" (also when the bin would outgrow 32-bit
// offsets; nothing is written then).
bool appendBinRecord(QIODevice &file, QByteArrayView text, char *entry, int compressionThreshold,
                     QByteArrayView compressedForm = {});

// The group's rule for its records: CompressionThreshold, except in IMAP
// groups, which store every message plain (0).
int binCompressionThreshold(const Group *group);

// appendBinRecord with the group's rule (binCompressionThreshold).
bool writeBinRecord(Group *group, QIODevice &file, const QByteArray &text, IndexEntry &entry);

// Lets a record's compressed data go over to a new record of the same text
// (a copy into another group, a move to another bin) instead of compressing
// the text again, which costs more than all the rest of such a copy. While
// one is alive, readBinRecord keeps the text and the data of the last record
// it read in qCompress' form, and appendBinRecord, given no form of its own,
// offers that data to encodeBinRecord for a text equal byte for byte to the
// kept one. Scopes nest; the store works on one thread.
class CompressedRecordReuse
{
public:
    CompressedRecordReuse();
    ~CompressedRecordReuse();
    CompressedRecordReuse(const CompressedRecordReuse &) = delete;
    CompressedRecordReuse &operator=(const CompressedRecordReuse &) = delete;

    // The innermost live scope, or null.
    static CompressedRecordReuse *current();
    void keep(const QByteArray &text, const QByteArray &compressedForm);
    // The kept form when text is the kept text, else empty.
    QByteArrayView formFor(QByteArrayView text) const;

    // A text about to be stored more than once, compressed now under
    // compressionThreshold, once: a send stores its message as the outbox
    // piece behind its envelope lines and as the filed copy without them.
    // While the scope lives, a record of this text takes qCompress' form of
    // it, byte for byte what compressing it would give, and a record of this
    // text behind a prefix of at most 65535 bytes takes a zlib stream of the
    // prefix as a stored block followed by the same compressed text; either
    // is kept compressed when it is strictly shorter than the threshold
    // percent of its text, as always. The compressor stops as soon as its
    // output could no longer pay, so text that does not compress costs part
    // of one pass and is then stored plain everywhere.
    void compressAhead(const QByteArray &text, int compressionThreshold);
    // The record data for text by the text compressed ahead, in up to three
    // pieces written one after another (head, body, tail); false when text
    // is neither that text nor that text behind a short prefix, or the
    // threshold differs from the one it was compressed for.
    bool piecesFor(QByteArrayView text, int compressionThreshold, bool *compressed,
                   QByteArray *head, QByteArrayView *body, QByteArray *tail) const;

private:
    CompressedRecordReuse *m_outer;
    QByteArray m_text;
    QByteArray m_form;
    // The text compressed ahead, the threshold it was compressed for and its
    // raw deflate stream (RFC 1951); an empty stream when it did not pay.
    QByteArray m_aheadText;
    int m_aheadThreshold = 0;
    QByteArray m_aheadDeflate;
};

// Walks the records of a bin file from a start position.
//
// Resync (the repair and compaction walk): at each position look for the
// magic; where "MSGD" is not followed by a valid, complete header, count
// the place as damaged and go on one byte further, so the records behind
// damage are found again. "MSGD" inside a record's data is never looked at
// unless the caller steps into the data (skipByte).
//
// Strict (crash recovery): records must follow one another exactly; the
// walk stops at the first position that does not hold a valid header whose
// data lies wholly within the file. cleanEnd() then says where the complete
// records end: everything from there on is a torn tail (or damage).
//
// In both modes a header whose data would run past the end of the file is
// not a record: that is what a write cut off by a crash leaves.
class BinRecordScanner
{
public:
    enum class Mode { Resync, Strict };

    explicit BinRecordScanner(QIODevice &file, Mode mode = Mode::Resync, quint32 start = 0);

    // Finds the next record at or after the current position; false at the
    // end of the file (strict: at the first position without a record).
    // After true, the caller must continue with exactly one of
    // skipData, readData (both go on after the record) or skipByte.
    bool next();

    quint32 position() const { return m_recordStart; }
    const BinHeader &header() const { return m_header; }

    // Reads the record's stored-size data bytes into buffer (grown when too
    // small, never shrunk, so one buffer serves a whole walk) and goes on
    // after the record. False on a read error.
    bool readData(QByteArray &buffer, qsizetype *size = nullptr);
    // Goes on after the record without reading its data.
    void skipData();
    // Treats the record as garbage and goes on one byte after its magic.
    void skipByte();

    // Forgets buffered bytes after the caller wrote into the file.
    void discardBuffer()
    {
        m_window.clear();
        m_windowStart = 0;
    }

    // Places where the magic stood without a valid complete header behind it.
    int damagedCount() const { return m_damaged; }
    // Strict mode: the end of the last complete record (the start when
    // none); equals the file size when the bin is sound.
    quint32 cleanEnd() const { return m_cleanEnd; }
    quint64 fileSize() const { return m_fileSize; }

private:
    bool fillWindow(quint64 position, qsizetype needed);
    bool readHeaderAt(quint64 position);

    QIODevice &m_file;
    Mode m_mode;
    quint64 m_fileSize = 0;
    quint64 m_position = 0;
    quint32 m_recordStart = 0;
    quint32 m_cleanEnd = 0;
    int m_damaged = 0;
    quint32 m_minSize = 0;
    quint32 m_maxSize = 0;
    BinHeader m_header;
    QByteArray m_window;
    quint64 m_windowStart = 0;
};

// Crash recovery helper for a bin about to be appended to: walks the
// records from knownEnd (the end of the last record the index accounts
// for, 0 to check the whole bin) and, when the bin ends in an incomplete
// record with no valid record behind it, truncates the file there so that
// the next record starts on a clean boundary. Damage followed by valid
// records is left alone for repair. Returns false only when the file exists
// and cannot be read or truncated; truncated tells whether bytes were cut.
bool trimTornBinTail(const QString &path, quint32 knownEnd, bool *truncated = nullptr);
