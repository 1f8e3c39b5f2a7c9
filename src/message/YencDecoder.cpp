/*
 * Splits the joined bodies of posts into one result per file name and notes what does not add up
 * as text in that result's problems, so a failed check never costs decoded data. decodeYencFiles
 * walks the lines once: "=ybegin" opens a part, "=ypart" gives it a range, the lines that follow
 * fill it and "=yend" closes it. assembleYencFile then sorts each file's parts, checks them one by
 * one, joins them and compares the whole with its header and trailer. Header values are optional
 * throughout, and an absent or malformed one just turns off the checks that need it.
 */
#include "message/YencDecoder.h"

#include "message/TransferEncodings.h"

#include <QCoreApplication>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

QString yencTr(const char *text)
{
    return QCoreApplication::translate("YencDecoder", text);
}

// One part as read: its header, part and trailer numbers (absent when the
// poster left them out or wrote something that is no number) and its data.
struct YencPart
{
    std::optional<qint64> number;
    // Offsets count from 1 and the end is inclusive: 101 to 200 is 100 bytes. An impossible range
    // is cleared from both fields while reading.
    std::optional<qint64> begin;
    std::optional<qint64> end;
    std::optional<qint64> trailerSize;
    std::optional<quint32> partCrc;
    QByteArray data;
    // Stays false when another "=ybegin" or the end of the input comes before the part's "=yend".
    bool closed = false;
};

// Parts are gathered here by name, in order of arrival until assembleYencFile sorts them. The size
// is the one on the first "=ybegin" line of that name, while total and crc follow the latest line
// that gives them.
struct YencFile
{
    QString name;
    std::optional<qint64> size;
    std::optional<qint64> total;
    std::optional<quint32> crc;
    QList<YencPart> parts;
    QStringList problems;
};

// The value of " key=" up to the next blank. Keys are looked for only before
// " name=", since the name runs to the end of the line and may hold
// anything.
QByteArrayView yencField(QByteArrayView line, const char *key)
{
    qsizetype limit = line.indexOf(" name=");
    if (limit < 0)
        limit = line.size();
    const QByteArrayView head = line.first(limit);
    // The leading blank makes the key match whole: " crc32=" is not found inside " pcrc32=". The
    // view returned below points into the caller's line, not into this temporary.
    const QByteArray needle = QByteArray(" ") + key + '=';
    const qsizetype at = head.indexOf(needle);
    if (at < 0)
        return {};
    const qsizetype start = at + needle.size();
    qsizetype stop = start;
    while (stop < head.size() && head[stop] != ' ' && head[stop] != '\t')
        ++stop;
    return head.sliced(start, stop - start);
}

// A size, offset or part number: decimal digits only, within 2^53 so that
// sums of them cannot overflow.
std::optional<qint64> yencNumber(QByteArrayView line, const char *key)
{
    const QByteArrayView value = yencField(line, key);
    // The largest value let through, 999999999999999, is below 2^53. Leading zeros count as digits
    // here, and an absent key ends here too, as an empty value.
    if (value.isEmpty() || value.size() > 15)
        return std::nullopt;
    qint64 n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Reads up to eight hexadecimal digits in either case, with or without "0x". Leading zeros may be
// missing: "1f" gives 1, then 1 * 16 + 15 = 31. A ninth digit would push the first one out of the
// 32 bits, so longer values are refused.
std::optional<quint32> yencChecksum(QByteArrayView line, const char *key)
{
    QByteArrayView value = yencField(line, key);
    if (value.startsWith("0x") || value.startsWith("0X"))
        value = value.sliced(2);
    if (value.isEmpty() || value.size() > 8)
        return std::nullopt;
    quint32 n = 0;
    for (const char c : value) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        n = (n << 4) | quint32(digit);
    }
    return n;
}

// Padded to eight digits, so that two checksums in one message line up: 31 is shown as "0000001f".
QString yencHex(quint32 crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

QString yencPartLabel(const YencPart &part)
{
    return part.number ? yencTr("Part %1").arg(*part.number) : yencTr("The data");
}

// The part's own checks: its trailer and its "=ypart" range against what
// was decoded.
void checkYencPart(const YencPart &part, QStringList &problems)
{
    const qint64 decoded = part.data.size();
    if (!part.closed)
        problems << yencTr("%1 ends without its \"=yend\" line: it may be cut short.")
                            .arg(yencPartLabel(part));
    // The range is only compared when the trailer's size is absent or agrees, so a part that is
    // short by both measures is reported once.
    if (part.trailerSize && *part.trailerSize != decoded)
        problems << yencTr("%1 has %2 bytes, its trailer announces %3.")
                            .arg(yencPartLabel(part))
                            .arg(decoded)
                            .arg(*part.trailerSize);
    else if (part.begin && part.end && *part.end - *part.begin + 1 != decoded)
        problems << yencTr("%1 has %2 bytes, its range announces %3.")
                            .arg(yencPartLabel(part))
                            .arg(decoded)
                            .arg(*part.end - *part.begin + 1);
    if (part.partCrc) {
        const quint32 crc = yencCrc32(part.data);
        if (crc != *part.partCrc)
            problems << yencTr("%1 has the CRC32 %2, its trailer announces %3.")
                                .arg(yencPartLabel(part), yencHex(crc), yencHex(*part.partCrc));
    }
}

// Sorts file.parts in place, hence the non-const reference. Problems found while reading come
// first, then those of the parts in file order, then those of the whole file.
DecodedBinary assembleYencFile(YencFile &file)
{
    DecodedBinary out;
    out.name = file.name;
    out.problems = file.problems;

    // By offset when every part gives one, else by part number when every
    // part has one, else as they came.
    const bool allOffsets = std::all_of(file.parts.cbegin(), file.parts.cend(),
                                        [](const YencPart &p) { return p.begin.has_value(); });
    const bool allNumbers = std::all_of(file.parts.cbegin(), file.parts.cend(),
                                        [](const YencPart &p) { return p.number.has_value(); });
    // The comparators dereference the optionals, which is valid only because every part was just
    // found to have the value. The stable sort leaves parts with equal keys in order of arrival.
    if (allOffsets)
        std::stable_sort(file.parts.begin(), file.parts.end(),
                         [](const YencPart &a, const YencPart &b) { return *a.begin < *b.begin; });
    else if (allNumbers)
        std::stable_sort(file.parts.begin(), file.parts.end(),
                         [](const YencPart &a, const YencPart &b) { return *a.number < *b.number; });
    qint64 total = 0;
    for (const YencPart &part : std::as_const(file.parts))
        total += part.data.size();
    out.data.reserve(qsizetype(total));

    qint64 next = 1; // the offset the next part should begin at
    for (const YencPart &part : std::as_const(file.parts)) {
        checkYencPart(part, out.problems);
        // With next at 51 and a part beginning at 101, bytes 51 to 100 are reported. Nothing is
        // put in their place: the data that follows moves up.
        if (part.begin && *part.begin > next)
            out.problems << yencTr("Bytes %1 to %2 are missing.").arg(next).arg(*part.begin - 1);
        out.data.append(part.data);
        // The announced end counts before the decoded size: a part with range 1 to 100 but only 90
        // bytes still moves next to 101, so its shortage is not reported again as a gap. qMax
        // keeps a part that ends earlier from moving next back.
        next = part.end ? qMax(next, *part.end + 1) : next + part.data.size();
    }

    // The total comes from the input, and the loop searches the parts once for each number up to
    // it. The upper bound keeps an absurd header from costing endless time and a huge message.
    if (file.total && *file.total > 0 && *file.total <= 100000) {
        QStringList missing;
        for (qint64 n = 1; n <= *file.total; ++n) {
            // A part without a number equals no n, so it fills no place in this list.
            const bool seen = std::any_of(file.parts.cbegin(), file.parts.cend(),
                                          [n](const YencPart &part) { return part.number == n; });
            if (!seen)
                missing << QString::number(n);
        }
        if (!missing.isEmpty())
            out.problems << yencTr("Missing parts: %1 (of %2).")
                                    .arg(missing.join(QLatin1String(", ")))
                                    .arg(*file.total);
    }
    if (file.size && *file.size != out.data.size())
        out.problems << yencTr("The file has %1 bytes, its header announces %2.")
                                .arg(out.data.size())
                                .arg(*file.size);
    if (file.crc) {
        const quint32 crc = yencCrc32(out.data);
        if (crc != *file.crc)
            out.problems << yencTr("The file has the CRC32 %1, its trailer announces %2.")
                                    .arg(yencHex(crc), yencHex(*file.crc));
    }
    return out;
}

} // namespace

quint32 yencCrc32(QByteArrayView bytes)
{
    return quint32(libdeflate_crc32(0, bytes.data(), size_t(bytes.size())));
}

QList<DecodedBinary> decodeYencFiles(QByteArrayView bytes)
{
    QList<YencFile> files;
    // Both are set together and cleared together, so testing part is enough before using file.
    // They point into lists whose elements may move on append, which is why each is taken anew
    // after its append.
    YencFile *file = nullptr;
    YencPart *part = nullptr;
    // Lives outside the loop so that a "=" ending one line applies to the first byte of the next.
    bool escaped = false;

    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        const void *lf = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : size;
        QByteArrayView line(data + pos, lineEnd - pos);
        // For a last line without LF this gives size + 1, which ends the loop as well.
        pos = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);

        // Keyword lines can be told from data because "=y" would stand for byte 15, which is
        // written as "9" and needs no escape.
        if (line.startsWith("=ybegin ")) {
            // A part left open is cut short; it keeps what it has.
            QString name;
            // The name is the key that joins parts, so it is trimmed before the comparison. Lines
            // without a name all share one entry with an empty name.
            const qsizetype at = line.indexOf(" name=");
            if (at >= 0)
                name = encodedFileName(line.sliced(at + 6)).trimmed();
            const std::optional<qint64> number = yencNumber(line, "part");
            const std::optional<qint64> fileSize = yencNumber(line, "size");
            auto found = std::find_if(files.begin(), files.end(), [&](const YencFile &f) {
                return f.name == name;
            });
            if (found == files.end()) {
                files.append(YencFile());
                found = files.end() - 1;
                found->name = name;
                found->size = fileSize;
            } else if (fileSize && found->size && *fileSize != *found->size) {
                found->problems << yencTr("The parts announce different sizes: %1 and %2.")
                                           .arg(*found->size)
                                           .arg(*fileSize);
            }
            file = &*found;
            if (const std::optional<qint64> total = yencNumber(line, "total"))
                file->total = total;
            // The test of number comes first because two empty optionals compare equal: without
            // it, a second unnumbered part would be taken for a repeat and lost.
            const bool repeated = number && std::any_of(file->parts.cbegin(), file->parts.cend(),
                                                        [&](const YencPart &p) {
                                                            return p.number == number;
                                                        });
            if (repeated) {
                // A part posted twice is read past: the first copy stays.
                file->problems << yencTr("Part %1 appears twice; the second copy was left out.")
                                          .arg(*number);
                // With both cleared, the copy's range, data and trailer lines are passed over
                // until the next "=ybegin".
                part = nullptr;
                file = nullptr;
                continue;
            }
            file->parts.append(YencPart());
            part = &file->parts.last();
            part->number = number;
            escaped = false;
            continue;
        }
        if (line.startsWith("=ypart ")) {
            if (part) {
                part->begin = yencNumber(line, "begin");
                part->end = yencNumber(line, "end");
                if (part->begin && part->end
                    && (*part->begin < 1 || *part->end < *part->begin
                        || (file->size && *part->end > *file->size))) {
                    file->problems << yencTr("%1 names the impossible range %2 to %3.")
                                              .arg(yencPartLabel(*part))
                                              .arg(*part->begin)
                                              .arg(*part->end);
                    // The part now counts as one without an offset, so assembleYencFile orders the
                    // whole file by part number or arrival rather than by a false position.
                    part->begin.reset();
                    part->end.reset();
                }
            }
            continue;
        }
        // A bare "=yend" counts too. The size test guards line[5], which a five-byte line does not
        // have.
        if (line.startsWith("=yend") && (line.size() == 5 || line[5] == ' ')) {
            if (part) {
                part->closed = true;
                part->trailerSize = yencNumber(line, "size");
                // A single-part file's crc32 is its part's too.
                part->partCrc = yencChecksum(line, "pcrc32");
                const std::optional<quint32> crc = yencChecksum(line, "crc32");
                if (crc) {
                    // In a numbered part, or beside a pcrc32, crc32 is kept for the joined file
                    // and checked only after assembly.
                    if (!part->number && !part->partCrc)
                        part->partCrc = crc;
                    else
                        file->crc = crc;
                }
            }
            part = nullptr;
            file = nullptr;
            continue;
        }
        if (!part)
            continue;
        QByteArray &out = part->data;
        // Encoding adds 42 modulo 256, and 64 more after "=", so 42 or 106 is taken off again. "*"
        // (42) gives byte 0; "=}" gives 125 - 106 = 19, which unescaped would have been "=" itself
        // (61). "=@" gives 64 - 106 = -42, which wraps to 214.
        for (const char c : line) {
            if (escaped) {
                out.append(char(uchar(c) - 106));
                escaped = false;
            } else if (c == '=') {
                escaped = true;
            } else {
                out.append(char(uchar(c) - 42));
            }
        }
    }

    QList<DecodedBinary> result;
    result.reserve(files.size());
    // Files come out in the order in which their names first appeared.
    for (YencFile &f : files)
        result.append(assembleYencFile(f));
    return result;
}
