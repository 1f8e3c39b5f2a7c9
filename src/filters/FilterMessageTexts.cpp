#include "filters/FilterMessageTexts.h"

#include "message/Message.h"
#include "message/MessageStructure.h"

#include <cstring>

namespace {

// Most texts are plain ASCII, which folds by one bit; Unicode folding
// through Qt's tables costs more than all the searches it saves.
QString caseFolded(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80)
            return text.toCaseFolded();
        out[i] = (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c;
    }
    return folded;
}

// The white space QString::simplified() collapses, as far as ASCII goes.
inline bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// One character of a simplified, folded ASCII text written at target:
// white space becomes one blank between words (none before the first),
// capitals become small. False for a character outside ASCII, which the
// callers leave to the decoding path.
inline bool foldAscii(char16_t c, char16_t *target, qsizetype &written, bool &pendingSpace)
{
    if (c >= 0x80)
        return false;
    if (isAsciiSpace(c)) {
        pendingSpace = written > 0;
        return true;
    }
    if (pendingSpace) {
        target[written++] = u' ';
        pendingSpace = false;
    }
    target[written++] = (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c;
    return true;
}

// simplified() and caseFolded() in one pass for an ASCII text; false (and
// nothing made) when the text holds any other character, which takes the
// two steps through Qt.
bool simplifiedFoldedAscii(const QString &text, QString &out)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    QString result(n, Qt::Uninitialized);
    char16_t *target = reinterpret_cast<char16_t *>(result.data());
    qsizetype written = 0;
    bool pendingSpace = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (!foldAscii(in[i], target, written, pendingSpace))
            return false;
    }
    result.truncate(written);
    out = std::move(result);
    return true;
}

// Charsets that read ASCII bytes as ASCII characters.
bool readsAsciiAsItself(const QString &charset)
{
    return charset.compare(QLatin1String("iso-8859-1"), Qt::CaseInsensitive) == 0
            || charset.compare(QLatin1String("us-ascii"), Qt::CaseInsensitive) == 0
            || charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
}

// The simplified, folded form of ASCII part bodies, each followed by a line
// end as the text of the parts has it: decoding would give the same
// characters one for one, so this is the bytes with their white space
// collapsed and their capitals made small. False (nothing made) when a
// body holds any other byte, or a line that may open a uuencoded or yEnc
// block, which the decoding leaves out: those take the decoding path.
bool foldedAsciiBodies(const QList<QByteArrayView> &bodies, QString &out)
{
    qsizetype total = 0;
    for (const QByteArrayView body : bodies)
        total += body.size() + 1;
    QString result(total, Qt::Uninitialized);
    char16_t *target = reinterpret_cast<char16_t *>(result.data());
    qsizetype written = 0;
    bool pendingSpace = false;
    for (const QByteArrayView body : bodies) {
        if (body.contains("begin "))
            return false;
        for (const char byte : body) {
            if (!foldAscii(static_cast<unsigned char>(byte), target, written, pendingSpace))
                return false;
        }
        // The line end after each part's text.
        pendingSpace = written > 0;
    }
    result.truncate(written);
    out = std::move(result);
    return true;
}

// The bodies of the text parts when every one is read as it stands in a
// charset that reads ASCII as itself; false for any other message.
bool plainTextBodies(const Message &message, const QByteArray &working,
                     QList<QByteArrayView> &bodies)
{
    const MessageStructure *structure = message.structure();
    if (!structure)
        return false;
    const qint64 size = working.size();
    for (const MessagePart &part : structure->parts) {
        if (!(part.kind & 0x100))
            continue;
        if (part.transferEncoding < Encoding7Bit || part.transferEncoding > EncodingBinary
            || !readsAsciiAsItself(part.charset))
            return false;
        const qint64 begin = qBound(qint64(0), qint64(part.bodyStart), size);
        const qint64 end = qBound(begin, qint64(part.bodyStart) + part.bodyLength, size);
        bodies.append(QByteArrayView(working.constData() + begin, qsizetype(end - begin)));
    }
    return true;
}

bool isAsciiBytes(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool FilterMessageTexts::split()
{
    if (m_done)
        return m_ok;
    m_done = true;
    // One text part read as it stands needs no MIME split: its body is
    // known from the header lines, and the message can always be split.
    m_working = m_message.workingText();
    m_single = !m_message.structure() && singlePlainTextBody(m_working, &m_singleBody);
    m_ok = m_single || m_message.buildStructure(false) != nullptr;
    return m_ok;
}

const QString &FilterMessageTexts::partsText()
{
    if (!m_partsRead) {
        m_partsRead = true;
        m_parts.clear();
        if (split()) {
            if (m_single && isAsciiBytes(m_singleBody) && !m_singleBody.contains("begin "))
                m_parts = QString::fromLatin1(m_singleBody) + QLatin1Char('\n');
            else
                (void)m_message.filterTexts(nullptr, nullptr, &m_parts);
        }
    }
    return m_parts;
}

const QString &FilterMessageTexts::headerText()
{
    if (!m_headerMade) {
        m_headerMade = true;
        m_header.clear();
        QByteArray headers;
        QByteArray partHeaders;
        // One part has no part headers of its own.
        if (split() && m_single)
            m_header = QString::fromLatin1(m_message.headerBytes());
        else if (split() && m_message.filterTexts(&headers, &partHeaders, nullptr))
            m_header = QString::fromLatin1(headers) + QString::fromLatin1(partHeaders);
    }
    return m_header;
}

const QString &FilterMessageTexts::bodyText()
{
    if (!m_bodyMade) {
        m_bodyMade = true;
        m_body = partsText().simplified();
    }
    return m_body;
}

const QString &FilterMessageTexts::foldedHeaderText()
{
    if (!m_headerFolded) {
        m_headerFolded = true;
        m_foldedHeader = caseFolded(headerText());
    }
    return m_foldedHeader;
}

const QString &FilterMessageTexts::foldedBodyText()
{
    if (!m_bodyFolded) {
        m_bodyFolded = true;
        if (!m_bodyMade && !m_partsRead && split()) {
            QList<QByteArrayView> bodies;
            if (m_single)
                bodies.append(m_singleBody);
            if ((m_single || plainTextBodies(m_message, m_working, bodies))
                && foldedAsciiBodies(bodies, m_foldedBody))
                return m_foldedBody;
        }
        if (m_bodyMade || !simplifiedFoldedAscii(partsText(), m_foldedBody))
            m_foldedBody = caseFolded(bodyText());
    }
    return m_foldedBody;
}

const QString &FilterMessageTexts::header(const QByteArray &name)
{
    for (const auto &known : std::as_const(m_headers)) {
        if (known.first == name)
            return known.second;
    }
    if (m_headers.capacity() == 0)
        m_headers.reserve(16);
    m_headers.append({name, m_message.header(QLatin1StringView(name), false, true, true)});
    return m_headers.constLast().second;
}

qint64 FilterMessageTexts::sentTime()
{
    if (!m_sentTimeRead) {
        m_sentTimeRead = true;
        m_sentTime = qint64(m_message.sentTime());
    }
    return m_sentTime;
}

void FilterMessageTexts::forget()
{
    m_done = false;
    m_single = false;
    m_singleBody = QByteArrayView();
    m_working.clear();
    m_partsRead = false;
    m_headerMade = false;
    m_bodyMade = false;
    m_headerFolded = false;
    m_bodyFolded = false;
    m_sentTimeRead = false;
    m_headers.clear();
}
