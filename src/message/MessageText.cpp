#include "message/MessageText.h"

#include "message/EncodedWords.h"

#include <cstring>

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

QByteArray unfoldHeaderBlock(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    // Built only once the first fold is met, so unfolded input is shared;
    // the text between folds is copied in runs, not byte by byte.
    QByteArray out;
    qsizetype runStart = 0;
    bool escaped = false;
    bool quoted = false;
    for (qsizetype i = 0; i < size; ++i) {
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
        return bytes;
    out.append(data + runStart, size - runStart);
    return out;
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
    const auto lineEndFrom = [&](qsizetype from) {
        const void *lf
                = from < size ? std::memchr(data + from, '\n', size_t(size - from)) : nullptr;
        return lf ? static_cast<const char *>(lf) - data : size;
    };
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
            if (p < size && data[p] == ':') {
                ++p;
                while (p < size && isFoldingWhiteByte(data[p]))
                    ++p;
                QByteArray value;
                for (;;) {
                    const qsizetype lineEnd = lineEndFrom(p);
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
    QByteArray value = findRawHeader(text, name);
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
