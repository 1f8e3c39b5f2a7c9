#include "store/BinRecord.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"

#include <QFile>
#include <QIODevice>
#include <QString>

#include <libdeflate.h>

#include <cstring>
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

// Appends the text in qCompress' form to out; the form's length, 0 when the
// text cannot be compressed (out then as it was). A record is compressed
// straight after its header this way: a second buffer the size of the
// message, fresh memory the system must hand over page by page, costs more
// than the compression on a large one.
qsizetype appendCompressedText(QByteArrayView text, QByteArray &out)
{
    libdeflate_compressor *c = compressor();
    if (!c || quint64(text.size()) > 0xFFFFFFFFu)
        return 0;
    const qsizetype at = out.size();
    const size_t bound = libdeflate_zlib_compress_bound(c, size_t(text.size()));
    out.resize(at + 4 + qsizetype(bound));
    writeBigEndian(out.data() + at, quint32(text.size()));
    const size_t written = libdeflate_zlib_compress(c, text.data(), size_t(text.size()),
                                                    out.data() + at + 4, bound);
    if (written == 0) {
        out.truncate(at);
        return 0;
    }
    out.truncate(at + 4 + qsizetype(written));
    return 4 + qsizetype(written);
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
    const quint32 original = quint32(text.size());
    const bool tryCompressing = compressionThreshold > 0 && !text.isEmpty();
    QByteArray record;
    if (!tryCompressing)
        record.reserve(BinFormat::HeaderSize + text.size());
    // The header's room; its entry is written once the data is known.
    record.resize(BinFormat::HeaderSize);
    std::memcpy(record.data(), "MSGD", 4);
    bool isCompressed = false;
    if (tryCompressing) {
        const qint64 limit = qint64(text.size()) * compressionThreshold / 100;
        // A stored form made for a text of another length (the copy lost
        // carriage returns on the way) does not hold this text.
        if (compressedForm.size() > 4 && quint64(text.size()) <= 0xFFFFFFFFu
            && readBigEndian(compressedForm.data()) == original) {
            isCompressed = compressedForm.size() < limit;
            if (isCompressed)
                record.append(compressedForm);
        } else {
            const qsizetype length = appendCompressedText(text, record);
            isCompressed = length > 0 && length < limit;
            if (!isCompressed)
                record.truncate(BinFormat::HeaderSize);
        }
    }
    // Not worth compressing: the text as it is, in the room the attempt
    // left (a stream's bound is never below the text's length).
    if (!isCompressed)
        record.append(text);

    quint32 flags = readLittleEndian(entry + BinFormat::FlagsField);
    flags = isCompressed ? (flags | BinFormat::CompressedFlag)
                         : (flags & ~BinFormat::CompressedFlag);
    writeLittleEndian(entry + BinFormat::FlagsField, flags);
    writeLittleEndian(entry + BinFormat::StoredSizeField,
                      quint32(record.size() - BinFormat::HeaderSize));
    writeLittleEndian(entry + BinFormat::OriginalSizeField, original);
    std::memcpy(record.data() + 4, entry, BinFormat::EntrySize);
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
    const quint32 oldOffset = readLittleEndian(entry + BinFormat::OffsetField);
    writeLittleEndian(entry + BinFormat::OffsetField, quint32(offset));
    if (compressedForm.isEmpty() && compressionThreshold > 0) {
        if (const CompressedRecordReuse *reuse = CompressedRecordReuse::current())
            compressedForm = reuse->formFor(text);
    }
    const QByteArray record = encodeBinRecord(text, entry, compressionThreshold, compressedForm);
    bool ok = offset + quint64(record.size()) <= BinFormat::MaxBinSize;
    if (!ok)
        writeLittleEndian(entry + BinFormat::OffsetField, oldOffset);
    else
        ok = file.write(record) == record.size();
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
