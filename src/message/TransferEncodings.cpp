#include "message/TransferEncodings.h"

#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <array>
#include <cstring>

namespace {

// -1 for a byte that is not a hexadecimal digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

const char upperHex[] = "0123456789ABCDEF";

// Calls f(line) for each LF-separated piece. With dropEmptyLast, the empty
// piece after a final LF is not reported (the decoders treat "abc\n" as one
// line, not two).
template<typename F>
void forEachLine(QByteArrayView bytes, bool dropEmptyLast, F f)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (true) {
        const void *lf = size > pos ? std::memchr(data + pos, '\n', size_t(size - pos)) : nullptr;
        const qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : size;
        if (!lf && dropEmptyLast && pos == size)
            return;
        if (!f(QByteArrayView(data + pos, lineEnd - pos)))
            return;
        if (!lf)
            return;
        pos = lineEnd + 1;
    }
}

// The name is text from outside; only the characters that would break the
// "begin"/"=ybegin" line itself are removed here.
QByteArray headerLineName(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    bytes.removeIf([](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; });
    return bytes;
}

} // namespace

QByteArray decodeQuotedPrintable(QByteArrayView bytes, bool headerMode)
{
    QByteArray out;
    if (bytes.isEmpty())
        return out;
    out.reserve(bytes.size() + 1);
    forEachLine(bytes, true, [&](QByteArrayView line) {
        qsizetype n = line.size();
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
            --n;
        bool softBreak = false;
        for (qsizetype i = 0; i < n; ++i) {
            const char c = line[i];
            const uchar u = uchar(c);
            if (headerMode && c == '_') {
                out.append(' ');
            } else if (c == '=') {
                const int high = i + 2 < n ? hexValue(line[i + 1]) : -1;
                const int low = i + 2 < n ? hexValue(line[i + 2]) : -1;
                if (i == n - 1) {
                    softBreak = true;
                } else if (high >= 0 && low >= 0) {
                    out.append(char(high * 16 + low));
                    i += 2;
                } else {
                    // Not an escape: senders that never encoded their text
                    // leave URLs such as "ref=od_aui?ie=UTF8" in it. RFC
                    // 2045 section 6.7 note 1: keep the "=" and read what
                    // follows as it stands, so no byte is lost.
                    out.append(c);
                }
            } else if ((u >= 0x21 && u <= 0x7E) || u >= 0x80 || c == ' ' || c == '\t') {
                // Raw 8-bit bytes may not appear in encoded text, yet large
                // senders put unencoded UTF-8 there; a robust decoder keeps
                // them (RFC 2045 section 6.7), or the characters are lost.
                out.append(c);
            }
            // Control characters other than TAB are dropped.
        }
        if (!headerMode && !softBreak)
            out.append('\n');
        return true;
    });
    return out;
}

QByteArray decodeQEncoding(QByteArrayView bytes)
{
    return decodeQuotedPrintable(bytes, true);
}

QByteArray decodeBase64(QByteArrayView bytes)
{
    static const auto table = [] {
        std::array<qint8, 256> t;
        t.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[uchar(alphabet[i])] = qint8(i);
        return t;
    }();

    QByteArray out;
    out.reserve(bytes.size() / 4 * 3 + 3);
    quint32 bits = 0;
    int count = 0; // sextets in the current group
    bool padSeen = false; // one "=" right after two sextets
    for (const char c : bytes) {
        if (c == '=') {
            // Padding that completes a group ("xxx=" or "xx==") ends the
            // data: what follows (an epilogue, a list footer, a second
            // block) is not part of this body, and decoding it would add
            // garbage to the attachment. A stray "=" elsewhere is skipped.
            if (count == 3) {
                out.append(char(bits >> 10));
                out.append(char(bits >> 2));
                return out;
            }
            if (count == 2) {
                if (padSeen) {
                    out.append(char(bits >> 4));
                    return out;
                }
                padSeen = true;
            }
            continue;
        }
        const int v = table[uchar(c)];
        if (v < 0)
            continue;
        padSeen = false;
        bits = (bits << 6) | quint32(v);
        if (++count == 4) {
            out.append(char(bits >> 16));
            out.append(char(bits >> 8));
            out.append(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // A truncated last group still gives the bytes it fully holds.
    if (count == 3) {
        out.append(char(bits >> 10));
        out.append(char(bits >> 2));
    } else if (count == 2) {
        out.append(char(bits >> 4));
    }
    return out;
}

bool isUuencodedLine(QByteArrayView line)
{
    if (line.isEmpty())
        return false;
    const char c = line[0];
    if (c != '`' && (c < ' ' || c > 'M'))
        return false;
    const int n = c == '`' ? 0 : c - ' ';
    for (const char b : line) {
        if (uchar(b) >= 0x61 && uchar(b) <= 0x7F)
            return false;
    }
    return line.size() >= 1 + 4 * ((n + 2) / 3);
}

QByteArray uudecodeLine(QByteArrayView line)
{
    QByteArray out;
    if (!isUuencodedLine(line))
        return out;
    const int n = line[0] == '`' ? 0 : line[0] - ' ';
    const qsizetype last = 1 + 4 * ((n + 2) / 3);
    out.reserve(n + 2);
    quint32 bits = 0;
    int count = 0;
    for (qsizetype i = 1; i < last && i < line.size(); ++i) {
        const char c = line[i];
        int v;
        if (c == '`')
            v = 0;
        else if (c >= ' ' && c <= '_')
            v = c - ' ';
        else
            continue;
        bits = (bits << 6) | quint32(v);
        if (++count == 4) {
            out.append(char(bits >> 16));
            out.append(char(bits >> 8));
            out.append(char(bits));
            bits = 0;
            count = 0;
        }
    }
    out.truncate(n);
    return out;
}

QByteArray uudecode(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() / 4 * 3);
    forEachLine(bytes, false, [&](QByteArrayView line) {
        if (line.startsWith("begin "))
            return true;
        if (line == "end")
            return false;
        out.append(uudecodeLine(line));
        return true;
    });
    return out;
}

QByteArray ydecode(QByteArrayView bytes, QString *name)
{
    QByteArray out;
    out.reserve(bytes.size());
    bool data = false;
    bool escaped = false;
    forEachLine(bytes, false, [&](QByteArrayView line) {
        if (line.startsWith("=ybegin ")) {
            const qsizetype at = line.indexOf("name=");
            if (name && at >= 0 && at + 5 < line.size()) {
                *name = encodedFileName(line.sliced(at + 5)).trimmed();
            }
            data = true;
            escaped = false;
            return true;
        }
        if (line.startsWith("=ypart "))
            return true;
        if (line.startsWith("=yend ")) {
            data = false;
            return true;
        }
        if (!data)
            return true;
        for (const char c : line) {
            if (c == '\r') // never data: encoders always escape CR
                continue;
            if (escaped) {
                out.append(char(uchar(c) - 106));
                escaped = false;
            } else if (c == '=') {
                escaped = true;
            } else {
                out.append(char(uchar(c) - 42));
            }
        }
        return true;
    });
    return out;
}

QByteArray ydecode(QByteArrayView bytes)
{
    return ydecode(bytes, nullptr);
}

QString encodedFileName(QByteArrayView bytes)
{
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

Base64Writer::Base64Writer(QByteArray &out, bool lineBreaks)
    : m_out(out), m_lineBreaks(lineBreaks)
{ }

qsizetype Base64Writer::encodedSize(qint64 size, bool lineBreaks)
{
    const qsizetype groups = qsizetype((size + 2) / 3);
    // A line end after every full line and one after the data.
    return groups * 4 + (lineBreaks ? groups / GroupsPerLine + 1 : 0);
}

namespace {

// Two base64 characters for every 12-bit value: a group of three bytes is
// two look-ups in a table that stays in the first-level cache, instead of
// four shifts, masks and look-ups.
struct Base64Pairs
{
    char pairs[4096][2];

    Base64Pairs()
    {
        static const char alphabet[]
                = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = alphabet[i >> 6];
            pairs[i][1] = alphabet[i & 63];
        }
    }
};

inline char *encodeGroup(const Base64Pairs &table, quint32 value, char *to)
{
    std::memcpy(to, table.pairs[value >> 12], 2);
    std::memcpy(to + 2, table.pairs[value & 0xFFF], 2);
    return to + 4;
}

inline quint32 groupAt(const uchar *data)
{
    return quint32(data[0]) << 16 | quint32(data[1]) << 8 | data[2];
}

} // namespace

void Base64Writer::add(QByteArrayView bytes)
{
    static const Base64Pairs table;
    Q_ASSERT(m_pendingSize == 0 || bytes.isEmpty() || m_pendingSize < 3);
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype size = bytes.size();
    // Bytes left over from the previous piece make a group with the first
    // ones of this piece.
    while (m_pendingSize > 0 && m_pendingSize < 3 && size > 0) {
        m_pending[m_pendingSize++] = *data++;
        --size;
    }
    const qsizetype whole = size / 3 * 3;
    const qsizetype groups = whole / 3 + (m_pendingSize == 3 ? 1 : 0);
    // Written through a pointer into room made once per piece: an
    // attachment of many megabytes costs no per-byte bookkeeping.
    const qsizetype start = m_out.size();
    m_out.resize(start + groups * 4 + (m_lineBreaks ? groups / GroupsPerLine + 1 : 0));
    char *to = m_out.data() + start;
    const auto group = [&](quint32 value) {
        to = encodeGroup(table, value, to);
        if (m_lineBreaks && ++m_inLine == GroupsPerLine) {
            *to++ = '\n';
            m_inLine = 0;
        }
    };
    if (m_pendingSize == 3) {
        group(groupAt(m_pending));
        m_pendingSize = 0;
    }
    qsizetype i = 0;
    if (m_lineBreaks) {
        // Up to the start of a line, then whole lines without counting
        // groups, then what is left.
        for (; i < whole && m_inLine != 0; i += 3)
            group(groupAt(data + i));
        constexpr qsizetype LineBytes = GroupsPerLine * 3;
        for (; whole - i >= LineBytes; i += LineBytes) {
            for (qsizetype g = 0; g < LineBytes; g += 3)
                to = encodeGroup(table, groupAt(data + i + g), to);
            *to++ = '\n';
        }
    }
    for (; i < whole; i += 3)
        group(groupAt(data + i));
    m_out.truncate(to - m_out.constData());
    for (qsizetype j = whole; j < size; ++j)
        m_pending[m_pendingSize++] = data[j];
}

void Base64Writer::finish()
{
    static const char alphabet[]
            = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (m_pendingSize > 0) {
        const quint32 value = quint32(m_pending[0]) << 16
                | (m_pendingSize > 1 ? quint32(m_pending[1]) << 8 : 0);
        m_out += alphabet[(value >> 18) & 63];
        m_out += alphabet[(value >> 12) & 63];
        m_out += m_pendingSize > 1 ? alphabet[(value >> 6) & 63] : '=';
        m_out += '=';
        m_pendingSize = 0;
        if (m_lineBreaks && ++m_inLine == GroupsPerLine) {
            m_out += '\n';
            m_inLine = 0;
        }
    }
    if (m_lineBreaks)
        m_out += '\n';
}

QByteArray encodeBase64(QByteArrayView bytes, bool noLineBreaks)
{
    QByteArray out;
    out.reserve(Base64Writer::encodedSize(bytes.size(), !noLineBreaks));
    Base64Writer writer(out, !noLineBreaks);
    writer.add(bytes);
    writer.finish();
    return out;
}

QByteArray encodeQuotedPrintable(QByteArrayView bytes, bool encodeLineEnds)
{
    static const char fromPrefix[] = "From ";
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    int column = 0;
    bool lastWasLiteralBlank = false;
    int fromMatched = 0; // letters of "From" matched at the start of this line; -1: watch over

    auto escape = [&](uchar b) {
        out.append('=');
        out.append(upperHex[b >> 4]);
        out.append(upperHex[b & 15]);
    };
    auto softBreakIfFull = [&] {
        if (column > 72) {
            out.append("=\n");
            column = 0;
            fromMatched = 0;
            lastWasLiteralBlank = false;
        }
    };

    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (c == '\n') {
            if (column > 0 && lastWasLiteralBlank) {
                const uchar blank = uchar(out.back());
                out.chop(1);
                escape(blank);
            }
            if (encodeLineEnds)
                out.append("=0A=\n");
            else
                out.append('\n');
            column = 0;
            fromMatched = 0;
            lastWasLiteralBlank = false;
            continue;
        }
        const bool literal = (b >= 0x20 && b <= 0x3C) || (b >= 0x3E && b <= 0x7E) || c == '\t';
        if (literal && fromMatched == 4 && c == ' ') {
            // A line starting "From " would be mangled by mbox writers.
            escape(b);
            column = 7;
            fromMatched = -1;
            lastWasLiteralBlank = false;
        } else if (literal) {
            if (fromMatched >= 0)
                fromMatched
                        = (fromMatched < 4 && c == fromPrefix[fromMatched]) ? fromMatched + 1 : -1;
            out.append(c);
            ++column;
            lastWasLiteralBlank = c == ' ' || c == '\t';
        } else {
            escape(b);
            column += 3;
            fromMatched = -1;
            lastWasLiteralBlank = false;
        }
        softBreakIfFull();
    }
    return out;
}

QByteArray encodeUuencode(const QString &fileName, QByteArrayView bytes)
{
    auto sextet = [](quint32 v) { return v == 0 ? '`' : char(v + 32); };
    QByteArray out;
    out.reserve(bytes.size() / 45 * 62 + 80 + fileName.size() * 3);
    out.append("begin 644 ");
    out.append(headerLineName(fileName));
    out.append('\n');
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype lineStart = 0; lineStart < size; lineStart += 45) {
        const qsizetype n = qMin<qsizetype>(45, size - lineStart);
        out.append(char(n + 32));
        for (qsizetype i = 0; i < n; i += 3) {
            const qsizetype at = lineStart + i;
            const qsizetype left = n - i;
            const quint32 group = quint32(data[at]) << 16
                    | (left > 1 ? quint32(data[at + 1]) << 8 : 0)
                    | (left > 2 ? quint32(data[at + 2]) : 0);
            out.append(sextet((group >> 18) & 63));
            out.append(sextet((group >> 12) & 63));
            out.append(sextet((group >> 6) & 63));
            out.append(sextet(group & 63));
        }
        out.append('\n');
    }
    out.append("`\nend\n");
    return out;
}

QByteArray encodeYEnc(const QString &fileName, QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 32 + 128 + fileName.size() * 3);
    out.append("=ybegin line=128 size=");
    out.append(QByteArray::number(bytes.size()));
    out.append(" name=");
    out.append(headerLineName(fileName));
    out.append('\n');
    int lineLength = 0;
    for (const char c : bytes) {
        const uchar v = uchar(uchar(c) + 42);
        if (v == 0 || v == '\n' || v == '\r' || v == '=') {
            out.append('=');
            out.append(char(uchar(v + 64)));
            lineLength += 2;
        } else {
            out.append(char(v));
            ++lineLength;
        }
        if (lineLength >= 128) {
            out.append('\n');
            lineLength = 0;
        }
    }
    if (lineLength > 0)
        out.append('\n');
    out.append("=yend size=");
    out.append(QByteArray::number(bytes.size()));
    out.append('\n');
    return out;
}

QByteArray cramMd5Response(const QByteArray &challenge, const QByteArray &userName,
                           const QByteArray &password)
{
    const QByteArray decoded = QByteArray::fromBase64(challenge.trimmed());
    const QByteArray digest
            = QMessageAuthenticationCode::hash(decoded, password, QCryptographicHash::Md5).toHex();
    return QByteArray(userName + ' ' + digest).toBase64();
}

bool needsEncoding(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 32 && u != '\t' && u != '\n') || u > 126)
            return true;
    }
    return false;
}

QString safeAttachmentFileName(const QString &name)
{
    // safeFileName maps "/" and "\" and the characters shells mangle; what
    // is left to stop is a name that is empty, hidden, a directory
    // reference or too long for one component.
    QString safe = safeFileName(name);
    safe.removeIf([](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format;
    });
    safe = safe.trimmed();
    qsizetype dots = 0;
    while (dots < safe.size() && (safe[dots] == QLatin1Char('.') || safe[dots].isSpace()))
        ++dots;
    safe = withoutLeadingDash(safe.remove(0, dots));
    // NAME_MAX is 255 bytes; keep well inside it in UTF-8, extension intact.
    constexpr qsizetype maxBytes = 200;
    if (safe.toUtf8().size() > maxBytes) {
        const QString extension = fileExtension(safe);
        QString stem = safe.left(safe.size() - extension.size());
        while (!stem.isEmpty() && (stem + extension).toUtf8().size() > maxBytes) {
            stem.chop(1);
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        safe = stem + extension;
    }
    if (safe.isEmpty())
        safe = QCoreApplication::translate("Message", "Untitled");
    return safe;
}
