#include "store/BinRecord.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/SystemUtils.h"

#include <QFile>
#include <QIODevice>
#include <QString>

#include <libdeflate.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

// zlib's default level, the level qCompress uses.
constexpr int DefaultCompressionLevel = 6;

// Deflate cannot expand data by more than this factor (a 258-byte match in
// a bit or two), so an original size beyond it marks damaged sizes and is
// refused before anything is allocated for it.
constexpr quint64 MaxInflateRatio = 1032;

constexpr qsizetype ScanWindow = 64 * 1024;

quint32 readLittleEndian(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

void writeLittleEndian(char *p, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

quint32 readBigEndian(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

void writeBigEndian(char *p, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * (3 - i))) & 0xFF);
}

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter
{
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// Allocated once: a compressor holds several hundred KiB of tables.
libdeflate_compressor *compressor()
{
    static std::unique_ptr<libdeflate_compressor, CompressorDeleter> instance(
            libdeflate_alloc_compressor(DefaultCompressionLevel));
    return instance.get();
}

libdeflate_decompressor *decompressor()
{
    static std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> instance(
            libdeflate_alloc_decompressor());
    return instance.get();
}

quint32 optionAsSize(Cfg::Key key)
{
    // The options are signed; a negative limit means the unsigned value it
    // would have in the 32-bit field, as the comparisons are unsigned.
    return quint32(configInt(key));
}

} // namespace

BinHeader BinHeader::forEntry(const char *entry)
{
    BinHeader header;
    std::memcpy(header.bytes.data(), "MSGD", 4);
    std::memcpy(header.entry(), entry, BinFormat::EntrySize);
    return header;
}

bool BinHeader::hasMagic() const
{
    return std::memcmp(bytes.data(), "MSGD", 4) == 0;
}

quint32 BinHeader::field(int entryOffset) const
{
    return readLittleEndian(entry() + entryOffset);
}

void BinHeader::setField(int entryOffset, quint32 value)
{
    writeLittleEndian(entry() + entryOffset, value);
}

quint32 binMinMessageSize()
{
    return optionAsSize(Cfg::MinMessageSize);
}

quint32 binMaxMessageSize()
{
    return optionAsSize(Cfg::MaxMessageSize);
}

bool isValidBinHeader(const BinHeader &header, quint32 minSize, quint32 maxSize)
{
    const quint32 stored = header.storedSize();
    const quint32 original = header.originalSize();
    return header.hasMagic() && stored < maxSize && original < maxSize && stored > minSize
            && original > minSize;
}

bool isValidBinHeader(const BinHeader &header)
{
    return isValidBinHeader(header, binMinMessageSize(), binMaxMessageSize());
}

namespace {

// libdeflate gives up, returning nothing, when its output comes within a few
// bytes of the room it was given (its end padding, 8 or 9 bytes). Room this
// much beyond the longest useful result turns giving up into an exact "too
// long", and what fits comes out byte for byte as with unbounded room.
constexpr qsizetype CompressionSlack = 64;

// The longest data a compressed record may have: strictly less than
// threshold percent of the text's length, truncated, without overflow.
qint64 longestCompressedData(qsizetype textSize, int compressionThreshold)
{
    return qint64(textSize) * compressionThreshold / 100 - 1;
}

// Appends the text in qCompress' form to out when that form is at most
// longest bytes; the form's length, 0 when the text cannot be compressed so
// far (out then as it was). A record is compressed straight after its header
// this way: a second buffer the size of the message, fresh memory the system
// must hand over page by page, costs more than the compression on a large
// one. The compressor stops as soon as its output passes the longest useful
// length, so a text that does not pay is not compressed to its end.
qsizetype appendCompressedText(QByteArrayView text, QByteArray &out,
                               qint64 longest = std::numeric_limits<qint64>::max())
{
    libdeflate_compressor *c = compressor();
    if (!c || quint64(text.size()) > 0xFFFFFFFFu || longest <= 4)
        return 0;
    const qsizetype at = out.size();
    const quint64 bound = libdeflate_zlib_compress_bound(c, size_t(text.size()));
    const quint64 room = qMin<quint64>(bound, quint64(longest - 4) + CompressionSlack);
    reserveLargeBuffer(out, at + 4 + qsizetype(room));
    out.resize(at + 4 + qsizetype(room));
    writeBigEndian(out.data() + at, quint32(text.size()));
    const size_t written = libdeflate_zlib_compress(c, text.data(), size_t(text.size()),
                                                    out.data() + at + 4, size_t(room));
    if (written == 0 || qint64(written) > longest - 4) {
        out.truncate(at);
        return 0;
    }
    out.truncate(at + 4 + qsizetype(written));
    return 4 + qsizetype(written);
}

// The data of a record in the pieces it is written in, one after another:
// the text itself, or a compressed form (held here or viewed elsewhere).
struct RecordData
{
    bool compressed = false;
    QByteArray head;
    QByteArrayView body;
    QByteArray tail;

    qint64 size() const { return head.size() + body.size() + tail.size(); }
};

// What the store keeps of text, by its rule: compressed under the threshold
// percent, a given form standing in for compressing when it holds this text,
// and a text compressed ahead in the live reuse scope serving itself and
// itself behind a prefix.
RecordData recordData(QByteArrayView text, int compressionThreshold, QByteArrayView compressedForm)
{
    RecordData data;
    if (compressionThreshold <= 0 || text.isEmpty()) {
        data.body = text;
        return data;
    }
    const qint64 longest = longestCompressedData(text.size(), compressionThreshold);
    const quint32 original = quint32(text.size());
    // A stored form made for a text of another length (the copy lost
    // carriage returns on the way) does not hold this text.
    if (compressedForm.isEmpty() && quint64(text.size()) <= 0xFFFFFFFFu) {
        if (const CompressedRecordReuse *reuse = CompressedRecordReuse::current()) {
            if (reuse->piecesFor(text, compressionThreshold, &data.compressed, &data.head,
                                 &data.body, &data.tail))
                return data;
            compressedForm = reuse->formFor(text);
        }
    }
    if (compressedForm.size() > 4 && quint64(text.size()) <= 0xFFFFFFFFu
        && readBigEndian(compressedForm.data()) == original) {
        data.compressed = compressedForm.size() <= longest;
        data.body = data.compressed ? compressedForm : text;
        return data;
    }
    data.compressed = appendCompressedText(text, data.head, longest) > 0;
    if (!data.compressed) {
        data.head = QByteArray();
        data.body = text;
    }
    return data;
}

void fillRecordEntry(char *entry, const RecordData &data, quint32 original)
{
    quint32 flags = readLittleEndian(entry + BinFormat::FlagsField);
    flags = data.compressed ? (flags | BinFormat::CompressedFlag)
                            : (flags & ~BinFormat::CompressedFlag);
    writeLittleEndian(entry + BinFormat::FlagsField, flags);
    writeLittleEndian(entry + BinFormat::StoredSizeField, quint32(data.size()));
    writeLittleEndian(entry + BinFormat::OriginalSizeField, original);
}

} // namespace

QByteArray compressMessageText(QByteArrayView text)
{
    QByteArray out;
    return appendCompressedText(text, out) > 0 ? out : QByteArray();
}

bool inflateMessageText(QByteArrayView zlibStream, quint32 originalSize, QByteArray &text)
{
    text.clear();
    // An empty text has a stream too, but no record holds one.
    if (originalSize == 0 || zlibStream.size() < 6)
        return false;
    if (quint64(originalSize) > quint64(zlibStream.size()) * MaxInflateRatio + 1024)
        return false;
    libdeflate_decompressor *d = decompressor();
    if (!d)
        return false;
    text.resize(qsizetype(originalSize));
    size_t actual = 0;
    // With an actual-size result libdeflate accepts a stream that fills
    // less than the buffer, and stops with INSUFFICIENT_SPACE at a stream
    // that would write beyond it: never out of bounds either way.
    const libdeflate_result result
            = libdeflate_zlib_decompress(d, zlibStream.data(), size_t(zlibStream.size()),
                                         text.data(), size_t(originalSize), &actual);
    if (result != LIBDEFLATE_SUCCESS || actual != originalSize) {
        text.clear();
        return false;
    }
    return true;
}

QByteArray decodeBinData(QByteArrayView data, const BinHeader &header, BinDataError *error,
                         quint32 *prefixFound)
{
    auto fail = [&](BinDataError why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (error)
        *error = BinDataError::None;
    const quint32 original = header.originalSize();
    if (quint64(data.size()) == quint64(original))
        return data.toByteArray();
    QByteArray text;
    if (header.flags() & BinFormat::CompressedFlag) {
        if (data.size() < 4)
            return fail(BinDataError::Decompression);
        const quint32 prefix = readBigEndian(data.data());
        if (prefix != original) {
            if (prefixFound)
                *prefixFound = prefix;
            return fail(BinDataError::InconsistentSize);
        }
        if (!inflateMessageText(data.sliced(4), original, text))
            return fail(BinDataError::Decompression);
    } else if (!inflateMessageText(data, original, text)) {
        // An older record: the stream without qCompress' prefix.
        return fail(BinDataError::Decompression);
    }
    return text;
}

QByteArray encodeBinRecord(QByteArrayView text, char *entry, int compressionThreshold,
                           QByteArrayView compressedForm)
{
    const RecordData data = recordData(text, compressionThreshold, compressedForm);
    fillRecordEntry(entry, data, quint32(text.size()));
    QByteArray record;
    record.reserve(BinFormat::HeaderSize + data.size());
    record.append("MSGD", 4);
    record.append(entry, BinFormat::EntrySize);
    record.append(data.head);
    record.append(data.body);
    record.append(data.tail);
    return record;
}

QByteArray readBinRecord(QIODevice &file, const BinHeader &header, bool quiet,
                         QByteArray *compressedForm)
{
    if (compressedForm)
        compressedForm->clear();
    const quint32 stored = header.storedSize();
    QByteArray data(qsizetype(stored), Qt::Uninitialized);
    if (file.read(data.data(), data.size()) != data.size()) {
        if (!quiet)
            showWarning(QStringLiteral("Unable to read message from bin file"));
        return {};
    }
    BinDataError error = BinDataError::None;
    quint32 prefix = 0;
    QByteArray text = decodeBinData(data, header, &error, &prefix);
    if (error == BinDataError::InconsistentSize) {
        if (!quiet)
            showWarning(
                    QStringLiteral("Inconsistent size data stored in compressed message (%1 != %2)")
                            .arg(prefix)
                            .arg(header.originalSize()));
        return {};
    }
    if (error == BinDataError::Decompression) {
        if (!quiet)
            showWarning(QStringLiteral("Decompression failure when reading message"));
        return {};
    }
    // Only qCompress' form (flag and prefix) is handed on: the decode above
    // has just checked it against the text it gives.
    if ((header.flags() & BinFormat::CompressedFlag)
        && data.size() != qsizetype(header.originalSize())) {
        if (compressedForm)
            *compressedForm = data;
        if (CompressedRecordReuse *reuse = CompressedRecordReuse::current())
            reuse->keep(text, data);
    }
    return text;
}

bool appendBinRecord(QIODevice &file, QByteArrayView text, char *entry, int compressionThreshold,
                     QByteArrayView compressedForm)
{
    const quint64 offset = quint64(qMax<qint64>(file.size(), 0));
    const RecordData data = recordData(text, compressionThreshold, compressedForm);
    bool ok = offset + BinFormat::HeaderSize + quint64(data.size()) <= BinFormat::MaxBinSize;
    if (ok) {
        writeLittleEndian(entry + BinFormat::OffsetField, quint32(offset));
        fillRecordEntry(entry, data, quint32(text.size()));
        const BinHeader header = BinHeader::forEntry(entry);
        // The header and the data go out as they lie, never copied into one
        // buffer: a message of many megabytes would cost a second copy of
        // fresh memory. Each write lands at the end of the file, so a crash
        // still leaves at most one incomplete record there.
        const auto put = [&file](const char *bytes, qint64 size) {
            return size == 0 || file.write(bytes, size) == size;
        };
        ok = put(header.bytes.data(), BinFormat::HeaderSize)
                && put(data.head.constData(), data.head.size())
                && put(data.body.data(), data.body.size())
                && put(data.tail.constData(), data.tail.size());
    }
    if (ok) {
        if (auto *f = qobject_cast<QFileDevice *>(&file))
            ok = f->flush();
    }
    if (!ok) {
        showWarning(QStringLiteral("Failed to write to message bin file"));
        return false;
    }
    return true;
}

namespace {
CompressedRecordReuse *innermostReuse = nullptr;
}

CompressedRecordReuse::CompressedRecordReuse() : m_outer(innermostReuse)
{
    innermostReuse = this;
}

CompressedRecordReuse::~CompressedRecordReuse()
{
    innermostReuse = m_outer;
}

CompressedRecordReuse *CompressedRecordReuse::current()
{
    return innermostReuse;
}

void CompressedRecordReuse::keep(const QByteArray &text, const QByteArray &compressedForm)
{
    m_text = text;
    m_form = compressedForm;
}

QByteArrayView CompressedRecordReuse::formFor(QByteArrayView text) const
{
    if (m_form.isEmpty() || text != QByteArrayView(m_text))
        return {};
    return m_form;
}

namespace {

// The two bytes that open libdeflate's zlib streams at the store's level,
// taken from the compressor itself rather than written down here.
QByteArray zlibHeader()
{
    static const QByteArray header = [] {
        char out[64];
        libdeflate_compressor *c = compressor();
        const size_t written = c ? libdeflate_zlib_compress(c, "", 0, out, sizeof out) : 0;
        return written >= 2 ? QByteArray(out, 2) : QByteArray();
    }();
    return header;
}

// A stored block (RFC 1951 section 3.2.4) that is not the last: the bit
// header in a byte of its own, then LEN and its complement, little-endian.
constexpr qsizetype StoredBlockHeaderSize = 5;
constexpr qsizetype MaxStoredBlock = 65535;

} // namespace

void CompressedRecordReuse::compressAhead(const QByteArray &text, int compressionThreshold)
{
    m_aheadText = QByteArray();
    m_aheadDeflate = QByteArray();
    m_aheadThreshold = compressionThreshold;
    libdeflate_compressor *c = compressor();
    if (text.isEmpty() || quint64(text.size()) + MaxStoredBlock > 0xFFFFFFFFu || !c
        || zlibHeader().size() != 2)
        return;
    m_aheadText = text;
    if (compressionThreshold <= 0)
        return;
    // The longest stream any record could use: the text alone (length
    // prefix, zlib header and Adler-32 around it), or behind the longest
    // prefix (its stored block as well). Whatever stops short of that
    // would pay for no record.
    const qint64 alone = longestCompressedData(text.size(), compressionThreshold) - 10;
    const qint64 behindPrefix
            = longestCompressedData(text.size() + MaxStoredBlock, compressionThreshold)
            - MaxStoredBlock - StoredBlockHeaderSize - 10;
    const qint64 longest = qMax(alone, behindPrefix) + 1;
    if (longest <= 0)
        return;
    const quint64 room = qMin<quint64>(libdeflate_deflate_compress_bound(c, size_t(text.size())),
                                       quint64(longest) + CompressionSlack);
    QByteArray stream;
    reserveLargeBuffer(stream, qsizetype(room));
    stream.resize(qsizetype(room));
    const size_t written = libdeflate_deflate_compress(c, text.constData(), size_t(text.size()),
                                                       stream.data(), size_t(room));
    if (written == 0 || qint64(written) > longest)
        return;
    stream.truncate(qsizetype(written));
    stream.squeeze();
    m_aheadDeflate = std::move(stream);
}

bool CompressedRecordReuse::piecesFor(QByteArrayView text, int compressionThreshold,
                                      bool *compressed, QByteArray *head, QByteArrayView *body,
                                      QByteArray *tail) const
{
    if (m_aheadText.isNull() || compressionThreshold != m_aheadThreshold)
        return false;
    const qsizetype kept = m_aheadText.size();
    if (text.size() < kept || text.size() - kept > MaxStoredBlock)
        return false;
    const qsizetype prefix = text.size() - kept;
    const char *rest = text.data() + prefix;
    // The outbox piece usually shares the filed copy's bytes; only another
    // buffer needs comparing.
    if (rest != m_aheadText.constData() && std::memcmp(rest, m_aheadText.constData(), size_t(kept)) != 0)
        return false;
    const qint64 formSize = m_aheadDeflate.isEmpty()
            ? -1
            : 4 + 2 + (prefix > 0 ? StoredBlockHeaderSize + prefix : 0) + m_aheadDeflate.size() + 4;
    *compressed = formSize > 0
            && formSize <= longestCompressedData(text.size(), compressionThreshold);
    if (!*compressed) {
        *head = QByteArray();
        *body = text;
        *tail = QByteArray();
        return true;
    }
    head->resize(4);
    writeBigEndian(head->data(), quint32(text.size()));
    head->append(zlibHeader());
    if (prefix > 0) {
        const char block[StoredBlockHeaderSize]
                = {0, char(prefix & 0xFF), char(prefix >> 8), char(~prefix & 0xFF),
                   char((~prefix >> 8) & 0xFF)};
        head->append(block, StoredBlockHeaderSize);
        head->append(text.data(), prefix);
    }
    *body = m_aheadDeflate;
    tail->resize(4);
    writeBigEndian(tail->data(), quint32(libdeflate_adler32(1, text.data(), size_t(text.size()))));
    return true;
}

BinRecordScanner::BinRecordScanner(QIODevice &file, Mode mode, quint32 start)
    : m_file(file),
      m_mode(mode),
      m_fileSize(quint64(qMax<qint64>(file.size(), 0))),
      m_position(start),
      m_recordStart(start),
      m_cleanEnd(start),
      m_minSize(binMinMessageSize()),
      m_maxSize(binMaxMessageSize())
{
    if (m_fileSize > BinFormat::MaxBinSize)
        m_fileSize = BinFormat::MaxBinSize;
}

bool BinRecordScanner::fillWindow(quint64 position, qsizetype needed)
{
    const quint64 windowEnd = m_windowStart + quint64(m_window.size());
    if (position >= m_windowStart && position + quint64(needed) <= windowEnd)
        return true;
    if (position + quint64(needed) > m_fileSize)
        return false;
    const qsizetype length = qsizetype(qMin<quint64>(m_fileSize - position, quint64(ScanWindow)));
    m_window.resize(qMax(length, needed));
    m_windowStart = position;
    if (!m_file.seek(qint64(position))) {
        m_window.clear();
        return false;
    }
    const qint64 got = m_file.read(m_window.data(), m_window.size());
    m_window.resize(qMax<qint64>(got, 0));
    return got >= needed;
}

bool BinRecordScanner::readHeaderAt(quint64 position)
{
    if (!fillWindow(position, BinFormat::HeaderSize))
        return false;
    std::memcpy(m_header.bytes.data(), m_window.constData() + (position - m_windowStart),
                BinFormat::HeaderSize);
    if (!isValidBinHeader(m_header, m_minSize, m_maxSize))
        return false;
    // A record whose data does not fit in the file was cut off.
    return position + BinFormat::HeaderSize + m_header.storedSize() <= m_fileSize;
}

bool BinRecordScanner::next()
{
    if (m_mode == Mode::Strict) {
        if (m_position + BinFormat::HeaderSize > m_fileSize || !readHeaderAt(m_position))
            return false;
        m_recordStart = quint32(m_position);
        return true;
    }
    while (m_position + BinFormat::HeaderSize <= m_fileSize) {
        if (!fillWindow(m_position, 4))
            return false;
        const char *base = m_window.constData();
        const qsizetype from = qsizetype(m_position - m_windowStart);
        const void *found = memmem(base + from, size_t(m_window.size() - from), "MSGD", 4);
        if (!found) {
            // Keep the last three bytes: the magic may straddle windows.
            const quint64 windowEnd = m_windowStart + quint64(m_window.size());
            if (windowEnd >= m_fileSize)
                return false;
            m_position = qMax(m_position + 1, windowEnd - 3);
            continue;
        }
        const quint64 candidate = m_windowStart + quint64(static_cast<const char *>(found) - base);
        if (readHeaderAt(candidate)) {
            m_recordStart = quint32(candidate);
            m_position = candidate;
            return true;
        }
        ++m_damaged;
        m_position = candidate + 1;
    }
    return false;
}

bool BinRecordScanner::readData(QByteArray &buffer, qsizetype *size)
{
    const qsizetype stored = qsizetype(m_header.storedSize());
    if (buffer.size() < stored)
        buffer.resize(stored + 1024);
    skipData();
    if (!m_file.seek(qint64(m_recordStart) + BinFormat::HeaderSize))
        return false;
    if (size)
        *size = stored;
    return m_file.read(buffer.data(), stored) == stored;
}

void BinRecordScanner::skipData()
{
    m_position = quint64(m_recordStart) + BinFormat::HeaderSize + m_header.storedSize();
    if (m_mode == Mode::Strict)
        m_cleanEnd = quint32(m_position);
}

void BinRecordScanner::skipByte()
{
    m_position = quint64(m_recordStart) + 1;
    if (m_mode == Mode::Strict)
        m_position = m_fileSize; // a strict walk cannot go on past garbage
}

bool trimTornBinTail(const QString &path, quint32 knownEnd, bool *truncated)
{
    if (truncated)
        *truncated = false;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadWrite))
        return false;
    quint32 cleanEnd = 0;
    {
        BinRecordScanner strict(file, BinRecordScanner::Mode::Strict, knownEnd);
        while (strict.next())
            strict.skipData();
        cleanEnd = strict.cleanEnd();
        if (quint64(cleanEnd) >= strict.fileSize())
            return true;
    }
    // Only a true tail is cut: a valid record behind the damage means the
    // bytes in between are for repair to judge.
    BinRecordScanner resync(file, BinRecordScanner::Mode::Resync, cleanEnd);
    if (resync.next())
        return true;
    if (!file.resize(cleanEnd))
        return false;
    if (truncated)
        *truncated = true;
    return file.flush();
}
