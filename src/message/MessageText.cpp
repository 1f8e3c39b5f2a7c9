#include "message/MessageText.h"

#include "message/EncodedWords.h"

#include <cstring>

namespace {

inline bool isFoldingWhite(char c)
{
    return c == ' ' || c == '\t';
}

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// End of the header region: the first "\n\n", or the end of the text.
qsizetype headerRegionEnd(QByteArrayView text)
{
    const qsizetype blank = text.indexOf(QByteArrayView("\n\n"));
    return blank < 0 ? text.size() : blank;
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
    // Built only once the first fold is met, so unfolded input is shared.
    QByteArray out;
    bool copying = false;
    bool escaped = false;
    bool quoted = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            escaped = false;
            if (i + 1 < size && isFoldingWhite(data[i + 1])) {
                if (!copying) {
                    out.reserve(size);
                    out.append(data, i);
                    copying = true;
                }
                if (!quoted)
                    out.append(' ');
                ++i; // the one whitespace byte that made the fold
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
        if (copying)
            out.append(c);
    }
    return copying ? out : bytes;
}

QByteArray findRawHeader(QByteArrayView text, QByteArrayView name)
{
    if (name.isEmpty())
        return QByteArray();
    const qsizetype regionEnd = headerRegionEnd(text);
    const char *data = text.data();
    qsizetype pos = 0;
    while (pos < regionEnd) {
        if (name.size() >= regionEnd - pos)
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
            while (p < regionEnd && isFoldingWhite(data[p]))
                ++p;
            if (p < regionEnd && data[p] == ':') {
                ++p;
                while (p < regionEnd && isFoldingWhite(data[p]))
                    ++p;
                QByteArray value;
                for (;;) {
                    const qsizetype lf = text.first(regionEnd).indexOf('\n', p);
                    const qsizetype lineEnd = lf < 0 ? regionEnd : lf;
                    value.append(data + p, lineEnd - p);
                    if (lineEnd + 1 < regionEnd && isFoldingWhite(data[lineEnd + 1])) {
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
            const qsizetype lf = text.first(regionEnd).indexOf('\n', pos);
            if (lf < 0)
                return QByteArray();
            pos = lf + 1;
            if (pos >= regionEnd || !isFoldingWhite(data[pos]))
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
    if (unescape)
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
