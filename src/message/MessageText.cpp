#include "message/MessageText.h"

#include "message/EncodedWords.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

inline bool isFoldingWhiteByte(char c)
{
    return c == ' ' || c == '\t';
}

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

} // namespace

bool headerNamesEqual(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

QList<QByteArray> splitLines(const QByteArray &bytes, bool dropTrailingEmpty)
{
    QList<QByteArray> lines;
    if (bytes.isEmpty())
        return lines;
    lines.reserve(bytes.count('\n') + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0) {
            lines.append(bytes.mid(start));
            break;
        }
        lines.append(bytes.mid(start, lf - start));
        start = lf + 1;
    }
    if (dropTrailingEmpty) {
        while (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
    }
    return lines;
}

qsizetype firstBlankLine(QByteArrayView text)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    for (qsizetype from = 0; from < size;) {
        const void *lf = std::memchr(data + from, '\n', size_t(size - from));
        if (!lf)
            return -1;
        const qsizetype at = static_cast<const char *>(lf) - data;
        if (at + 1 < size && data[at + 1] == '\n')
            return at;
        from = at + 1;
    }
    return -1;
}

QByteArray unfoldHeaderBlock(const QByteArray &bytes, qsizetype length)
{
    const char *data = bytes.constData();
    // Only the first length bytes, read in place: a copy of them first would
    // be a second header block in memory while the unfolded one is built,
    // which for a message of one huge folded header is its whole size again.
    const qsizetype size = length < 0 ? bytes.size() : qMin(length, bytes.size());
    const auto unchanged = [&] { return size == bytes.size() ? bytes : bytes.first(size); };
    // Built only once the first fold is met, so unfolded input is shared;
    // the text between folds is copied in runs, not byte by byte.
    // Most blocks have no fold at all: the line ends alone find the first.
    // The quote state starts afresh on every header line, so the walk can
    // start on the line of the first fold.
    qsizetype walkFrom = -1;
    for (qsizetype lineStart = 0; lineStart < size;) {
        const void *lf = std::memchr(data + lineStart, '\n', size_t(size - lineStart));
        if (!lf)
            break;
        const qsizetype at = static_cast<const char *>(lf) - data;
        if (at + 1 < size && isFoldingWhiteByte(data[at + 1])) {
            walkFrom = lineStart;
            break;
        }
        lineStart = at + 1;
    }
    if (walkFrom < 0)
        return unchanged();
    QByteArray out;
    qsizetype runStart = 0;
    bool escaped = false;
    bool quoted = false;
    for (qsizetype i = walkFrom; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            escaped = false;
            if (i + 1 < size && isFoldingWhiteByte(data[i + 1])) {
                if (out.isNull())
                    out.reserve(size);
                out.append(data + runStart, i - runStart);
                if (!quoted)
                    out.append(' ');
                ++i; // the one whitespace byte that made the fold
                runStart = i + 1;
                continue;
            }
            // A new header line: a quote left open above ends with its header.
            quoted = false;
        } else if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        }
    }
    if (out.isNull())
        return unchanged();
    out.append(data + runStart, size - runStart);
    return out;
}

namespace {

qsizetype lineEndIn(const char *data, qsizetype size, qsizetype from)
{
    const void *lf = from < size ? std::memchr(data + from, '\n', size_t(size - from)) : nullptr;
    return lf ? static_cast<const char *>(lf) - data : size;
}

// The value of a header whose colon stands at colon: the white space after
// it skipped, continuation lines joined with one blank.
QByteArray rawValueAfterColon(const char *data, qsizetype size, qsizetype colon)
{
    qsizetype p = colon + 1;
    while (p < size && isFoldingWhiteByte(data[p]))
        ++p;
    QByteArray value;
    for (;;) {
        const qsizetype lineEnd = lineEndIn(data, size, p);
        value.append(data + p, lineEnd - p);
        if (lineEnd + 1 < size && isFoldingWhiteByte(data[lineEnd + 1])) {
            value.append(' ');
            p = lineEnd + 2;
            continue;
        }
        break;
    }
    return value;
}

// A name the line index cannot compare by its colon: one that holds a
// colon or white space itself (never a real header name).
bool isIndexableName(QByteArrayView name)
{
    for (const char c : name) {
        if (c == ':' || c == ' ' || c == '\t' || c == '\n')
            return false;
    }
    return !name.isEmpty();
}

} // namespace

HeaderLineIndex::HeaderLineIndex(const QByteArray &block)
{
    reset(block);
}

void HeaderLineIndex::reset(const QByteArray &block)
{
    m_block = block;
    m_lines.clear();
    if (m_lines.capacity() == 0)
        m_lines.reserve(32);
    // The same lines findRawHeader tries: the first, then every line that
    // is no continuation line, up to the first empty line.
    const char *data = m_block.constData();
    const qsizetype size = m_block.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (pos > 0 && data[pos] == '\n')
            break;
        const qsizetype lineEnd = lineEndIn(data, size, pos);
        const void *colon = std::memchr(data + pos, ':', size_t(lineEnd - pos));
        const qsizetype start = pos;
        bool last = false;
        bool continued = false;
        for (qsizetype from = pos;;) {
            const qsizetype lf = lineEndIn(data, size, from);
            if (lf >= size) {
                last = true;
                break;
            }
            pos = lf + 1;
            if (pos >= size || !isFoldingWhiteByte(data[pos]))
                break;
            continued = true;
            from = pos;
        }
        if (colon) {
            const qsizetype at = static_cast<const char *>(colon) - data;
            qsizetype nameEnd = at;
            while (nameEnd > start && isFoldingWhiteByte(data[nameEnd - 1]))
                --nameEnd;
            m_lines.append({start, at, nameEnd, lineEnd, continued});
        }
        if (last)
            break;
    }
}

const HeaderLineIndex::Line *HeaderLineIndex::lineOf(QByteArrayView name) const
{
    const char *data = m_block.constData();
    // The name, then nothing but blanks before the colon: a name holds no
    // blank, so the name must fill the line's name exactly.
    for (const Line &line : m_lines) {
        if (line.nameEnd - line.start == name.size()
            && headerNamesEqual(QByteArrayView(data + line.start, name.size()), name))
            return &line;
    }
    return nullptr;
}

QByteArray HeaderLineIndex::find(QByteArrayView name) const
{
    if (!isIndexableName(name))
        return findRawHeader(m_block, name);
    const Line *line = lineOf(name);
    return line ? rawValueAfterColon(m_block.constData(), m_block.size(), line->colon)
                : QByteArray();
}

HeaderLineIndex::Found HeaderLineIndex::findOneLine(QByteArrayView name,
                                                    QByteArrayView *value) const
{
    if (!isIndexableName(name))
        return findRawHeader(m_block, name).isEmpty() ? Found::Absent : Found::Continued;
    const Line *line = lineOf(name);
    if (!line)
        return Found::Absent;
    if (line->continued)
        return Found::Continued;
    // As rawValueAfterColon reads it: the blanks after the colon skipped.
    const char *data = m_block.constData();
    qsizetype p = line->colon + 1;
    while (p < line->end && isFoldingWhiteByte(data[p]))
        ++p;
    *value = QByteArrayView(data + p, line->end - p);
    return Found::OneLine;
}

QByteArray findRawHeader(QByteArrayView text, QByteArrayView name)
{
    if (name.isEmpty())
        return QByteArray();
    // The header region ends at the first "\n\n", which the walk meets as an
    // empty line after the first: it stops there instead of searching for
    // the end before every look-up.
    const char *data = text.data();
    const qsizetype size = text.size();
    const auto lineEndFrom = [&](qsizetype from) { return lineEndIn(data, size, from); };
    qsizetype pos = 0;
    while (pos < size) {
        if (pos > 0 && data[pos] == '\n')
            return QByteArray();
        if (name.size() >= size - pos)
            return QByteArray();
        bool matched = true;
        for (qsizetype k = 0; k < name.size(); ++k) {
            if (asciiLower(data[pos + k]) != asciiLower(name[k])) {
                matched = false;
                break;
            }
        }
        if (matched) {
            qsizetype p = pos + name.size();
            while (p < size && isFoldingWhiteByte(data[p]))
                ++p;
            if (p < size && data[p] == ':')
                return rawValueAfterColon(data, size, p);
        }
        // Next candidate: the start of the next line that is not a
        // continuation line.
        for (;;) {
            const qsizetype lf = lineEndFrom(pos);
            if (lf >= size)
                return QByteArray();
            pos = lf + 1;
            if (pos >= size || !isFoldingWhiteByte(data[pos]))
                break;
        }
    }
    return QByteArray();
}

QByteArray unquoteHeaderValue(QByteArrayView bytes, bool keepQuotes)
{
    QByteArray out;
    out.reserve(bytes.size());
    bool escaped = false;
    bool quoted = false;
    for (const char c : bytes) {
        if (escaped) {
            out.append(c);
            escaped = false;
        } else if (c == '"') {
            quoted = !quoted;
            if (keepQuotes)
                out.append(c);
        } else if (c == '\\' && quoted) {
            escaped = true;
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray headerField(QByteArrayView text, QByteArrayView name, bool stripComments, bool unescape,
                       bool keepQuotes)
{
    return cleanedHeaderValue(findRawHeader(text, name), stripComments, unescape, keepQuotes);
}

QByteArray cleanedHeaderValue(QByteArray value, bool stripComments, bool unescape, bool keepQuotes)
{
    // Without a quote there is nothing to unquote (a backslash escapes only
    // inside quotes), and most values have none.
    if (unescape && value.contains('"'))
        value = unquoteHeaderValue(value, keepQuotes);
    if (stripComments) {
        qsizetype open = value.indexOf('(');
        while (open >= 0) {
            const qsizetype close = value.indexOf(')', open + 1);
            if (close < 0) {
                value.truncate(open);
                break;
            }
            value.remove(open, close - open + 1);
            open = value.indexOf('(', open);
        }
    }
    return value;
}

QString decodedHeaderField(QByteArrayView text, QByteArrayView name, bool stripComments,
                           bool unescape, bool keepQuotes)
{
    const QByteArray raw = headerField(text, name, stripComments, unescape, keepQuotes);
    return decodeEncodedWords(raw).trimmed();
}

namespace {

// Most header values are plain ASCII on one line that neither the
// unquoting nor the comment removal would change, with no encoded word:
// their decoded text is their bytes, trimmed. False for any other value.
bool plainHeaderText(QByteArrayView value, bool stripComments, bool unescape, QString &text)
{
    const char *data = value.data();
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c <= 0 || (c == '"' && unescape) || (c == '(' && stripComments)
            || (c == '=' && i + 1 < size && data[i + 1] == '?'))
            return false;
    }
    // An empty value reads as a null text, as the copying path gives it.
    text = size == 0 ? QString() : QString::fromLatin1(value.trimmed());
    return true;
}

} // namespace

QString decodedHeaderField(const HeaderLineIndex &index, QByteArrayView name, bool stripComments,
                           bool unescape, bool keepQuotes)
{
    QByteArrayView line;
    QByteArray raw;
    switch (index.findOneLine(name, &line)) {
    case HeaderLineIndex::Found::Absent:
        break;
    case HeaderLineIndex::Found::OneLine: {
        QString text;
        if (plainHeaderText(line, stripComments, unescape, text))
            return text;
        raw = line.toByteArray();
        break;
    }
    case HeaderLineIndex::Found::Continued:
        raw = index.find(name);
        break;
    }
    return decodeEncodedWords(cleanedHeaderValue(raw, stripComments, unescape, keepQuotes))
            .trimmed();
}

PlainHeaderValue plainHeaderValue(const HeaderLineIndex &index, QByteArrayView name,
                                  QByteArrayView *value)
{
    QByteArrayView line;
    switch (index.findOneLine(name, &line)) {
    case HeaderLineIndex::Found::Absent:
        *value = QByteArrayView();
        return PlainHeaderValue::Absent;
    case HeaderLineIndex::Found::Continued:
        return PlainHeaderValue::Other;
    case HeaderLineIndex::Found::OneLine:
        break;
    }
    // Whatever the flags of a reading, these bytes stay as they are.
    const char *data = line.data();
    const qsizetype size = line.size();
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time while none is one to look at closer.
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i closer = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8('('))),
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(1)))); // NUL and 8-bit bytes
        if (_mm_movemask_epi8(closer) != 0)
            break;
    }
#endif
    for (; i < size; ++i) {
        const char c = data[i];
        // NUL and 8-bit bytes, whether char is signed or not.
        if (c == '\0' || uchar(c) >= 0x80 || c == '"' || c == '('
            || (c == '=' && i + 1 < size && data[i + 1] == '?'))
            return PlainHeaderValue::Other;
    }
    *value = line.trimmed();
    return PlainHeaderValue::Plain;
}
