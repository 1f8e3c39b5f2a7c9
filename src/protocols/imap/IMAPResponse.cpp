#include "protocols/imap/IMAPResponse.h"

#include <cstring>
#include <limits>

namespace {
// Appends bytes with a CR before an LF dropped: stored text has LF line
// ends. A CR at the very end stays (the LF, if any, came in the next piece
// only when a literal ended between them, which no sound server sends).
void appendWithoutCr(QByteArray &out, const char *data, qsizetype length)
{
    if (length >= 2 && data[length - 1] == '\n' && data[length - 2] == '\r') {
        out.append(data, length - 2);
        out.append('\n');
        return;
    }
    out.append(data, length);
}

// A literal announced at the end of a text piece: "{digits}" just before
// its CR LF (RFC 3501 section 4.3; "{n+}" of RFC 7888 is accepted too).
// Returns the position of "{" or -1; size gets the number, saturated.
qsizetype findAnnouncement(const QByteArray &piece, quint64 &size, bool &tooLarge)
{
    qsizetype end = piece.size();
    if (end > 0 && piece.at(end - 1) == '\n')
        --end;
    if (end > 0 && piece.at(end - 1) == '\r')
        --end;
    if (end < 3 || piece.at(end - 1) != '}')
        return -1;
    qsizetype digitsEnd = end - 1;
    if (piece.at(digitsEnd - 1) == '+')
        --digitsEnd;
    qsizetype start = digitsEnd;
    while (start > 0 && piece.at(start - 1) >= '0' && piece.at(start - 1) <= '9')
        --start;
    if (start == digitsEnd || start == 0 || piece.at(start - 1) != '{')
        return -1;
    size = 0;
    tooLarge = false;
    for (qsizetype i = start; i < digitsEnd; ++i) {
        if (size > IMAPResponse::MaxLiteralSize) {
            tooLarge = true;
            break;
        }
        size = size * 10 + quint64(piece.at(i) - '0');
    }
    if (size > IMAPResponse::MaxLiteralSize)
        tooLarge = true;
    return start - 1;
}
// The digits after "KEY " anywhere in text (see IMAPResponse::numberAfter);
// empty when there is no such number.
QByteArrayView digitsAfterKey(const QByteArray &text, const char *key)
{
    const QLatin1StringView haystack(text);
    const QLatin1StringView needle(key);
    for (qsizetype at = haystack.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = haystack.indexOf(needle, at + 1, Qt::CaseInsensitive)) {
        if (at > 0 && QChar::isLetterOrNumber(uchar(text.at(at - 1))))
            continue;
        const qsizetype start = at + needle.size() + 1;
        if (start > text.size() || text.at(start - 1) != ' ')
            continue;
        qsizetype end = start;
        while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
            ++end;
        if (end > start)
            return QByteArrayView(text.constData() + start, end - start);
    }
    return {};
}
} // namespace

std::optional<quint32> IMAPResponse::numberAfter(const QByteArray &text, const char *key)
{
    const QByteArrayView digits = digitsAfterKey(text, key);
    bool ok = false;
    const qulonglong value = digits.isEmpty() ? 0 : digits.toULongLong(&ok);
    if (!ok || value > 0xffffffffu)
        return std::nullopt;
    return quint32(value);
}

std::optional<quint64> IMAPResponse::sizeAfter(const QByteArray &text, const char *key)
{
    const QByteArrayView digits = digitsAfterKey(text, key);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint64 size = digits.toULongLong(&ok);
    return ok ? size : std::numeric_limits<quint64>::max();
}

void IMAPResponse::clear()
{
    m_text.clear();
    m_literals.clear();
    m_literalBytes = 0;
    m_literalSize = 0;
    m_remaining = 0;
    m_inLiteral = false;
    m_pendingCr = false;
}

void IMAPResponse::appendLiteralData(const char *data, qsizetype length, bool more)
{
    QByteArray &out = m_literals.last();
    const char *p = data;
    const char *const end = data + length;
    if (m_pendingCr) {
        m_pendingCr = false;
        if (p == end || *p != '\n')
            out.append('\r');
    }
    while (p < end) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        if (!cr) {
            out.append(p, end - p);
            return;
        }
        out.append(p, cr - p);
        if (cr + 1 == end) {
            // Whether the LF follows is known only with the next piece.
            if (more)
                m_pendingCr = true;
            else
                out.append('\r');
            return;
        }
        if (cr[1] == '\n') {
            out.append('\n');
            p = cr + 2;
        } else {
            out.append('\r');
            p = cr + 1;
        }
    }
}

QByteArray IMAPResponse::literal(qsizetype index) const
{
    if (index < 1 || index > m_literals.size())
        return QByteArray();
    return m_literals.at(index - 1);
}

const QByteArray *IMAPResponse::literalFor(const QByteArray &number) const
{
    bool ok = false;
    const qulonglong index = number.toULongLong(&ok);
    if (!ok || index < 1 || index > quint64(m_literals.size()))
        return nullptr;
    return &m_literals.at(qsizetype(index - 1));
}

QByteArray IMAPResponse::takeLiteral(qsizetype index)
{
    if (index < 1 || index > m_literals.size())
        return QByteArray();
    return std::exchange(m_literals[index - 1], QByteArray());
}

int IMAPResponse::literalPercent() const
{
    if (m_literalSize == 0)
        return 100;
    return int((m_literalSize - m_remaining) * 100 / m_literalSize);
}

IMAPResponse::Result IMAPResponse::addLine(const QByteArray &line)
{
    qsizetype pos = 0;
    const qsizetype size = line.size();
    while (true) {
        if (m_inLiteral) {
            const quint64 available = quint64(size - pos);
            const qsizetype take = qsizetype(qMin(m_remaining, available));
            m_remaining -= quint64(take);
            if (take > 0)
                appendLiteralData(line.constData() + pos, take, m_remaining > 0);
            pos += take;
            if (m_remaining > 0)
                return Result::Incomplete;
            m_inLiteral = false;
            // The literal ended exactly at the line's end: the response
            // goes on with the next line.
            if (pos >= size)
                return Result::Incomplete;
        }
        const QByteArray piece = QByteArray::fromRawData(line.constData() + pos, size - pos);
        if (m_text.size() + piece.size() > MaxTextSize) {
            m_error = QStringLiteral("The server sent a response longer than %1 bytes")
                              .arg(MaxTextSize);
            return Result::TooLarge;
        }
        quint64 announced = 0;
        bool tooLarge = false;
        const qsizetype brace = findAnnouncement(piece, announced, tooLarge);
        if (brace < 0) {
            appendWithoutCr(m_text, piece.constData(), piece.size());
            return Result::Complete;
        }
        if (tooLarge || m_literalBytes + announced > MaxLiteralSize) {
            m_error = QStringLiteral("The server announced %1 bytes of data, more than the "
                                     "%2 bytes accepted")
                              .arg(tooLarge ? QStringLiteral("too many")
                                            : QString::number(announced))
                              .arg(MaxLiteralSize);
            return Result::TooLarge;
        }
        m_text.append(piece.constData(), brace);
        m_literals.append(QByteArray());
        m_text += '{' + QByteArray::number(m_literals.size()) + "} ";
        // Room for the data up to a megabyte at once, so a message does not
        // grow by copies; beyond that it grows as the data arrives, so a
        // server that announces much and sends little costs little.
        m_literals.last().reserve(qsizetype(qMin<quint64>(announced, LiteralReserveBytes)));
        m_literalBytes += announced;
        m_literalSize = announced;
        m_remaining = announced;
        m_inLiteral = true;
        pos = size;
        if (announced > 0)
            return Result::Incomplete;
        // A zero-length literal: the next line goes on with text.
        m_inLiteral = false;
        return Result::Incomplete;
    }
}
