// The one forward pass that builds a MessageStructure. It walks the text
// line by line with memchr and keeps offsets only; bytes are copied just for
// the few "Content-" fields it reads, so parsing a message with a large
// attachment costs one scan of it.

#include "message/MessageStructure.h"

#include "message/EncodedWords.h"
#include "message/MessageText.h"
#include "message/TransferEncodings.h"

#include <cstring>
#include <limits>

namespace {

// The longest "Content-" field read: real ones, long RFC 2231 file names
// included, stay far below it, and a hostile megabyte-long field costs no
// more than this to decode.
constexpr qsizetype maxFieldLength = 64 * 1024;

MessagePart newPart()
{
    MessagePart part;
    part.kind = KindPlainText;
    part.transferEncoding = Encoding8Bit;
    return part;
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size()
            && qstrnicmp(text.data(), prefix.size(), prefix.data(), prefix.size()) == 0;
}

bool isUuencodeBegin(QByteArrayView line)
{
    return line.size() >= 9 && line.startsWith("begin ") && line[6] >= '0' && line[6] <= '9'
            && line[7] >= '0' && line[7] <= '9' && line[8] >= '0' && line[8] <= '9';
}

bool isYEncBegin(QByteArrayView line)
{
    return line.startsWith("=ybegin ") && line.indexOf("line=") >= 0 && line.indexOf("size=") >= 0
            && line.indexOf("name=") >= 0;
}

// The name of a yEnc begin line: everything after the first "name=".
QString yEncName(QByteArrayView line)
{
    const qsizetype at = line.indexOf("name=");
    return at < 0 ? QString() : encodedFileName(line.sliced(at + 5)).trimmed();
}

// boundaryType, also telling which open boundary matched.
int delimiterType(QByteArrayView line, const QList<QByteArray> &boundaries, qsizetype *matched)
{
    if (!line.startsWith("--"))
        return 0;
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.size() < 2)
        return 0;
    const QByteArrayView rest = trimmed.sliced(2);
    for (qsizetype i = 0; i < boundaries.size(); ++i) {
        const QByteArray &boundary = boundaries.at(i);
        if (!rest.startsWith(boundary))
            continue;
        if (rest.size() == boundary.size() + 2 && rest.endsWith("--")) {
            *matched = i;
            return 2;
        }
        if (rest.size() == boundary.size()) {
            *matched = i;
            return 1;
        }
    }
    return 0;
}

} // namespace

namespace {

bool isPlainTypeByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '.' || c == '+' || c == '_' || c == ';' || c == '=' || c == ' '
            || c == '\t';
}

bool asciiNoCaseEquals(QByteArrayView a, const char *b)
{
    const QByteArrayView other(b);
    return a.size() == other.size() && qstrnicmp(a.data(), a.size(), b, other.size()) == 0;
}

// A Content-Type value that parseContentType reads as a text type in a
// charset reading ASCII as itself, restricted to the forms whose reading
// is plain: bytes that cannot quote, escape, encode or continue anything.
bool isPlainTextTypeValue(QByteArrayView value)
{
    for (const char c : value) {
        if (!isPlainTypeByte(c))
            return false;
    }
    QByteArrayView charset;
    bool first = true;
    for (QByteArrayView rest = value; first || !rest.isEmpty(); first = false) {
        const qsizetype semicolon = rest.indexOf(';');
        const QByteArrayView piece = semicolon < 0 ? rest : rest.first(semicolon);
        rest = semicolon < 0 ? QByteArrayView() : rest.sliced(semicolon + 1);
        if (first) {
            const QByteArrayView type = piece.trimmed();
            if (type.isEmpty())
                return false;
            const qsizetype slashes = type.count('/');
            const bool text = slashes == 1 ? startsWithNoCase(type, "text/")
                                           : !asciiNoCaseEquals(type, "multipart")
                            && !asciiNoCaseEquals(type, "message");
            if (!text)
                return false;
            continue;
        }
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            continue;
        // The last of several wins, as in the parameter map.
        if (asciiNoCaseEquals(piece.first(equals).trimmed(), "charset"))
            charset = piece.sliced(equals + 1).trimmed();
    }
    return charset.isEmpty() || asciiNoCaseEquals(charset, "us-ascii")
            || asciiNoCaseEquals(charset, "iso-8859-1") || asciiNoCaseEquals(charset, "utf-8");
}

bool isPlainTransferEncodingValue(QByteArrayView value)
{
    const QByteArrayView trimmed = value.trimmed();
    return asciiNoCaseEquals(trimmed, "7bit") || asciiNoCaseEquals(trimmed, "8bit")
            || asciiNoCaseEquals(trimmed, "binary");
}

} // namespace

bool singlePlainTextBody(QByteArrayView text, QByteArrayView *body)
{
    return singlePlainTextBody(text, firstBlankLine(text), body);
}

bool singlePlainTextBody(QByteArrayView text, qsizetype blank, QByteArrayView *body)
{
    // A first empty line and offsets beyond 32 bits are parse's own cases.
    if (text.isEmpty() || text.front() == '\n'
        || text.size() > qsizetype(std::numeric_limits<qint32>::max() - 2))
        return false;
    if (blank < 0)
        return false;
    const char *data = text.data();
    bool typeSeen = false;
    qsizetype pos = 0;
    while (pos <= blank) {
        // The field and its continuation lines; the LF at blank ends the
        // last one.
        qsizetype fieldEnd = static_cast<const char *>(
                                     std::memchr(data + pos, '\n', size_t(blank + 1 - pos)))
                - data;
        bool folded = false;
        while (fieldEnd < blank && (data[fieldEnd + 1] == ' ' || data[fieldEnd + 1] == '\t')) {
            folded = true;
            fieldEnd = static_cast<const char *>(std::memchr(data + fieldEnd + 1, '\n',
                                                             size_t(blank - fieldEnd)))
                    - data;
        }
        const QByteArrayView field(data + pos, fieldEnd - pos);
        pos = fieldEnd + 1;
        if (field.isEmpty() || (field.front() | 0x20) != 'c' || !startsWithNoCase(field, "content-"))
            continue;
        // The other Content- fields name or describe the part; its text
        // stays the same.
        const bool type = startsWithNoCase(field, "content-type:");
        if (!type && !startsWithNoCase(field, "content-transfer-encoding:"))
            continue;
        if (folded || field.size() > 1024)
            return false;
        if (type) {
            if (typeSeen || !isPlainTextTypeValue(field.sliced(13)))
                return false;
            typeSeen = true;
        } else if (!isPlainTransferEncodingValue(field.sliced(26))) {
            return false;
        }
    }
    *body = text.sliced(blank + 2);
    return true;
}

namespace {

// Whether a line may stand in a header: a field name (printable characters
// other than the colon, the colon itself right after them), a continuation
// line, or an mbox "From " line that mailers leave in. Any other line (a
// blank or an 8-bit byte before the first colon, or no colon at all) is
// text.
bool canBeHeaderField(QByteArrayView line)
{
    if (line.isEmpty() || line.front() == ' ' || line.front() == '\t'
        || line.startsWith("From "))
        return true;
    for (const char c : line) {
        if (c == ':')
            return true;
        if (uchar(c) < 0x21 || uchar(c) > 0x7e)
            return false;
    }
    return false;
}

} // namespace

int boundaryType(QByteArrayView line, const QList<QByteArray> &boundaries)
{
    qsizetype matched = -1;
    return delimiterType(line, boundaries, &matched);
}

void MessageStructure::parse(QByteArrayView input)
{
    // Offsets are 32-bit and may point one past the last line; a text beyond
    // that is parsed as far as they reach rather than wrapping around.
    const QByteArrayView text
            = input.first(qMin(input.size(), qsizetype(std::numeric_limits<qint32>::max() - 2)));
    const char *const data = text.data();
    const qsizetype size = text.size();
    auto clamp = [size](qsizetype offset) { return qint32(qMin(offset, size)); };

    QList<QByteArray> boundaries;
    MessagePart current = newPart();
    bool headerMode = true;
    bool ownHeaderPending = true;
    bool closed = false;
    int pgpLookAhead = 0;
    bool uuOpen = false;
    bool yEncOpen = false;
    EncodedBlock uuBlock;
    EncodedBlock yEncBlock;
    qsizetype tableOffset = 0;
    int tableCountdown = 0;
    bool leafMultipart = false;

    qsizetype pos = 0; // start of the next line
    qsizetype end = 0; // just after the current line's LF
    bool more = size > 0;

    // Ends the current part's header before the line at lineStart.
    auto endHeader = [&](qsizetype bodyStart) {
        headerMode = false;
        current.bodyStart = clamp(bodyStart);
        if (ownHeaderPending) {
            ownHeaderPending = false;
            pgpLookAhead = 5;
        }
    };

    while (more) {
        const qsizetype lineStart = pos;
        const void *lf = std::memchr(data + pos, '\n', size_t(size - pos));
        qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : size;
        more = lf != nullptr;
        pos = lineEnd + 1;
        end = pos;
        QByteArrayView line(data + lineStart, lineEnd - lineStart);

        if (headerMode) {
            if (line.isEmpty()) {
                endHeader(end);
            } else if (boundaryType(line, boundaries) != 0) {
                // A delimiter where a header line should be: the part has no
                // blank line after its header. Treat the header as ended so
                // the delimiter still separates the parts that follow,
                // rather than swallowing them into this header.
                endHeader(lineStart);
            } else if (!ownHeaderPending && !canBeHeaderField(line)) {
                // A part's header ends at a line that cannot be a field (a
                // part without the blank line after its header): the line
                // is the first of its body, not lost as a header line.
                endHeader(lineStart);
            } else {
                // The field and its continuation lines.
                while (more && pos < size && (data[pos] == ' ' || data[pos] == '\t')) {
                    const void *next = std::memchr(data + pos, '\n', size_t(size - pos));
                    lineEnd = next ? static_cast<const char *>(next) - data : size;
                    more = next != nullptr;
                    pos = lineEnd + 1;
                    end = pos;
                }
                const QByteArrayView field(data + lineStart, lineEnd - lineStart);
                if (startsWithNoCase(field, "content-")) {
                    const QByteArray unfolded = unfoldHeaderBlock(
                            field.first(qMin(field.size(), maxFieldLength)).toByteArray());
                    auto valueAfter = [&](QByteArrayView prefix) -> std::optional<QString> {
                        if (!startsWithNoCase(unfolded, prefix))
                            return std::nullopt;
                        return decodeEncodedWords(unfolded.mid(prefix.size()));
                    };
                    if (auto value = valueAfter("content-type:")) {
                        const qsizetype open = boundaries.size();
                        parseContentType(*value, current, boundaries);
                        // A multipart whose parts cannot be told apart (no
                        // boundary, or nested too deep) is one leaf: its
                        // body is offered whole rather than lost.
                        leafMultipart = partFamily(current.kind) == 0x600
                                && boundaries.size() == open && kind != KindMultipartSigned;
                    } else if (auto value = valueAfter("content-disposition:")) {
                        parseContentDisposition(*value, current);
                    } else if (auto value = valueAfter("content-transfer-encoding:")) {
                        setTransferEncoding(value->trimmed().toLower(), current);
                    } else if (auto value = valueAfter("content-description:")) {
                        current.description = value->trimmed();
                    } else if (auto value = valueAfter("content-id:")) {
                        current.contentId = value->trimmed();
                    } else if (auto value = valueAfter("content-location:")) {
                        QString location = value->trimmed();
                        location.remove(QLatin1Char(' '));
                        location.remove(QLatin1Char('\t'));
                        current.contentLocation = location;
                    }
                    if (kind != 0 && kind != KindMultipartSigned
                        && current.kind == KindMultipartAlternative)
                        kind = KindMultipartAlternative;
                }
                continue;
            }
        }

        // A body line (also the blank line or delimiter that ended a header).
        if (pgpLookAhead > 0) {
            // Only the first body lines of the whole text can start inline
            // PGP armour; base64 and uuencoded bodies are never examined.
            --pgpLookAhead;
            QByteArray decoded;
            QByteArrayView examined;
            if (current.transferEncoding == Encoding7Bit
                || current.transferEncoding == Encoding8Bit) {
                examined = line;
            } else if (current.transferEncoding == EncodingQuotedPrintable) {
                decoded = decodeQuotedPrintable(line, true);
                examined = decoded;
            }
            if (examined.startsWith("-----BEGIN PGP SIGNED MESSAGE-----")) {
                pgpSigned = true;
                current.hasInlineContent = true;
            } else if (examined.startsWith("-----BEGIN PGP MESSAGE-----")) {
                pgpEncrypted = true;
                current.hasInlineContent = true;
            }
        }

        if (isYEncBegin(line) && !yEncName(line).isEmpty()) {
            // A second begin line while one is open starts the block afresh.
            yEncOpen = true;
            yEncBlock = EncodedBlock();
            yEncBlock.name = yEncName(line);
            yEncBlock.kind = EncodedBlock::YEnc;
            yEncBlock.partEncoding = current.transferEncoding;
            yEncBlock.start = clamp(lineStart);
            current.hasInlineContent = true;
        } else if (yEncOpen && line.startsWith("=yend ")) {
            yEncOpen = false;
            yEncBlock.length = clamp(end) - yEncBlock.start;
            blocks.append(yEncBlock);
        }

        bool thirdAfterTable = false;
        if (tableCountdown > 0)
            thirdAfterTable = --tableCountdown == 0;

        if (line == "table" && !uuOpen && current.transferEncoding != EncodingUuencode) {
            // A uuencode translation table may precede "begin": it only
            // widens the block's range.
            tableOffset = lineStart;
            tableCountdown = 3;
            continue;
        }

        const bool uuBegin = isUuencodeBegin(line);
        if (uuBegin && !uuOpen && current.transferEncoding != EncodingUuencode) {
            const QString name = encodedFileName(line.sliced(9)).trimmed();
            if (!name.isEmpty()) {
                uuOpen = true;
                uuBlock = EncodedBlock();
                uuBlock.name = name;
                uuBlock.kind = EncodedBlock::Uuencode;
                uuBlock.partEncoding = current.transferEncoding;
                uuBlock.start = clamp(thirdAfterTable ? tableOffset : lineStart);
                current.hasInlineContent = true;
            }
            continue;
        }
        if (uuOpen && line == "end") {
            uuOpen = false;
            uuBlock.length = clamp(end) - uuBlock.start;
            blocks.append(uuBlock);
            continue;
        }
        qsizetype matched = -1;
        const int delimiter = delimiterType(line, boundaries, &matched);
        if (delimiter == 0)
            continue;
        if (kind == 0)
            kind = current.kind; // the message's own kind is fixed here
        // The body ends before the LF that precedes the delimiter line.
        current.bodyLength = qint32(qMax<qsizetype>(0, lineStart - 1 - current.bodyStart));
        if (!closed) {
            if (partFamily(current.kind) != 0x600 || leafMultipart
                || (kind == KindMultipartSigned && current.kind != KindMultipartSigned))
                parts.append(current);
            closed = true;
        }
        if (delimiter == 2) {
            // The lines up to the next outer delimiter (the epilogue) belong
            // to no part.
            boundaries.removeAt(matched);
        } else {
            current = newPart();
            leafMultipart = false;
            current.headerStart = current.bodyStart = clamp(end);
            headerMode = true;
            closed = false;
        }
    }

    if (!closed) {
        if (kind == 0)
            kind = current.kind;
        // Cut off inside its header (no blank line, no final LF): every
        // line read was a header line, so the part has no body. Taking the
        // header as body would show it as the part's text.
        if (headerMode)
            current.bodyStart = clamp(size);
        current.bodyLength = qint32(qMax<qsizetype>(0, qMin(end, size) - current.bodyStart));
        parts.append(current);
    }
    if (kind == KindMultipartSigned)
        pgpSigned = true;
    if (kind == KindMultipartEncrypted)
        pgpEncrypted = true;
}
