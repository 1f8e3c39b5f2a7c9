#include "filters/FilterMessageTexts.h"

#include "filters/FilterBytes.h"
#include "message/DateParsing.h"
#include "message/Message.h"
#include "message/MessageStructure.h"

#include <QHash>
#include <QVarLengthArray>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Each ASCII byte's folded character, with the top bit set for white
// space: one look-up instead of the comparisons.
struct AsciiFoldTable
{
    char16_t value[256] = {};
    constexpr AsciiFoldTable()
    {
        for (int b = 0; b < 0x80; ++b) {
            value[b] = char16_t((b >= 'A' && b <= 'Z') ? (b | 0x20) : b);
            if (b == ' ' || (b >= '\t' && b <= '\r'))
                value[b] = char16_t(0x8000 | ' ');
        }
    }
};
constexpr AsciiFoldTable asciiFoldTable;

// The simplified, folded form of ASCII part bodies, each followed by a line
// end as the text of the parts has it: decoding would give the same
// characters one for one, so this is the bytes with their white space
// collapsed and their capitals made small. False (nothing made) when a
// body holds any other byte, or a line that may open a uuencoded or yEnc
// block, which the decoding leaves out: those take the decoding path.
// The bodies of the text parts; nearly always one.
using BodyViews = QVarLengthArray<QByteArrayView, 4>;

// One byte's step of the fold without branches on the bytes, which in
// text would mispredict at every blank. Once leading blanks are skipped, a
// blank is owed exactly before a byte that follows white space, so nothing
// a byte writes waits on the bytes before it but the count. Each byte
// writes the blank and itself and counts what it wrote: nothing goes past
// the bytes read so far plus one, within the room of the line ends.
inline void foldAsciiByte(unsigned char b, char *target, qsizetype &written,
                          qsizetype &afterSpace)
{
    const char16_t folded = asciiFoldTable.value[b];
    const qsizetype space = folded >> 15;
    const qsizetype other = space ^ 1;
    target[written] = ' ';
    written += afterSpace & other;
    target[written] = char(folded & 0x7F);
    written += other;
    afterSpace = space;
}

#ifdef __SSE2__
// Sixteen bytes folded at once when their white space is single bytes
// between words, as in nearly all text: then every white space byte is the
// one blank the fold writes in its place, and the block comes out as long
// as it went in (one shorter when it ends in white space, whose blank is
// owed to the next word). False, and nothing counted, for a block with a
// run of white space, which takes the bytes one by one. The bytes' top
// bits are gathered in seen.
inline bool foldAsciiBlock(const unsigned char *bytes, char *target, qsizetype &written,
                           qsizetype &afterSpace, __m128i &seen)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    const __m128i blank = _mm_set1_epi8(' ');
    // Bytes from 0x80 compare as negative: neither white space nor capitals.
    const __m128i space = _mm_or_si128(
            _mm_cmpeq_epi8(v, blank),
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                          _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1))));
    const unsigned spaces = unsigned(_mm_movemask_epi8(space));
    if (spaces & ((spaces << 1) | unsigned(afterSpace)))
        return false;
    seen = _mm_or_si128(seen, v);
    const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    __m128i folded = _mm_or_si128(v, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    folded = _mm_or_si128(_mm_andnot_si128(space, folded), _mm_and_si128(space, blank));
    // A blank owed from before the block goes first; the first byte is no
    // white space here.
    target[written] = ' ';
    written += afterSpace;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(target + written), folded);
    afterSpace = (spaces >> 15) & 1;
    written += 16 - afterSpace;
    return true;
}
#endif

bool foldedAsciiBodiesInto(const BodyViews &bodies, QByteArray &out)
{
    qsizetype total = 0;
    for (const QByteArrayView body : bodies)
        total += body.size() + 1;
    QByteArray result(total, Qt::Uninitialized);
    char *target = result.data();
    qsizetype written = 0;
    bool pendingSpace = false;
    for (const QByteArrayView body : bodies) {
        if (bytesContain(body, "begin "))
            return false;
        const auto *bytes = reinterpret_cast<const unsigned char *>(body.data());
        const qsizetype n = body.size();
        qsizetype i = 0;
        if (written == 0) {
            while (i < n && isAsciiSpace(bytes[i]))
                ++i;
        }
        unsigned char seen = 0;
        qsizetype afterSpace = (written > 0 && pendingSpace) ? 1 : 0;
#ifdef __SSE2__
        // A block writes at most one byte more than it reads, the blank
        // owed from before: within the room of the line end, as bytes.
        __m128i blockSeen = _mm_setzero_si128();
        while (i + 16 <= n) {
            if (!foldAsciiBlock(bytes + i, target, written, afterSpace, blockSeen)) {
                for (const qsizetype end = i + 16; i < end; ++i) {
                    seen |= bytes[i];
                    foldAsciiByte(bytes[i], target, written, afterSpace);
                }
                continue;
            }
            i += 16;
        }
        seen |= _mm_movemask_epi8(blockSeen) ? 0x80 : 0;
#endif
        for (; i < n; ++i) {
            seen |= bytes[i];
            foldAsciiByte(bytes[i], target, written, afterSpace);
        }
        if (seen & 0x80)
            return false;
        // The line end after each part's text.
        pendingSpace = written > 0;
    }
    result.truncate(written);
    out = std::move(result);
    return true;
}

// The bodies of the text parts when every one is read as it stands in a
// charset that reads ASCII as itself; false for any other message.
bool plainTextBodies(const Message &message, const QByteArray &working, BodyViews &bodies)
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
    // The message found its blank line in the same working text.
    const qsizetype bodyOffset = m_message.bodyOffset();
    m_single = !m_message.structure()
            && singlePlainTextBody(m_working, bodyOffset >= 2 ? bodyOffset - 2 : -1,
                                   &m_singleBody);
    m_ok = m_single || m_message.buildStructure(false) != nullptr;
    return m_ok;
}

const QString &FilterMessageTexts::partsText()
{
    if (!m_partsRead) {
        m_partsRead = true;
        m_parts.clear();
        if (split()) {
            if (m_single && isAsciiBytes(m_singleBody)
                && !bytesContain(m_singleBody, "begin "))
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

bool FilterMessageTexts::foldedAsciiBody(QByteArrayView *text)
{
    if (!m_bodyBytesFolded) {
        m_bodyBytesFolded = true;
        m_bodyBytesOk = false;
        if (split()) {
            BodyViews bodies;
            if (m_single)
                bodies.append(m_singleBody);
            m_bodyBytesOk = (m_single || plainTextBodies(m_message, m_working, bodies))
                    && foldedAsciiBodiesInto(bodies, m_foldedBodyBytes);
        }
    }
    if (m_bodyBytesOk)
        *text = m_foldedBodyBytes;
    return m_bodyBytesOk;
}

const QString &FilterMessageTexts::foldedBodyText()
{
    if (!m_bodyFolded) {
        m_bodyFolded = true;
        // Folded straight from ASCII bytes, the same characters.
        QByteArrayView bytes;
        if (!m_bodyMade && !m_partsRead && foldedAsciiBody(&bytes)) {
            m_foldedBody = QString::fromLatin1(bytes);
            return m_foldedBody;
        }
        if (m_bodyMade || !simplifiedFoldedAscii(partsText(), m_foldedBody))
            m_foldedBody = caseFolded(bodyText());
    }
    return m_foldedBody;
}

int FilterMessageTexts::headerSlot(const QByteArray &name)
{
    // Header names are compared without case, as the message reads them.
    static QHash<QByteArray, int> known;
    const QByteArray key = name.toLower();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return found.value();
    const int slot = int(known.size());
    known.insert(key, slot);
    return slot;
}

const QString &FilterMessageTexts::header(const QByteArray &name)
{
    return header(headerSlot(name), name);
}

FilterMessageTexts::HeaderEntry &FilterMessageTexts::headerEntry(int slot)
{
    if (slot >= m_headers.size())
        m_headers.resize(slot + 1);
    return m_headers[slot];
}

const QString &FilterMessageTexts::header(int slot, const QByteArray &name)
{
    HeaderEntry &entry = headerEntry(slot);
    switch (entry.state) {
    case HeaderEntry::Unread:
        entry.text = m_message.header(QLatin1StringView(name), false, true, true);
        entry.state = HeaderEntry::Text;
        break;
    case HeaderEntry::Bytes:
        // What header() makes of such bytes: an empty value is a null text.
        entry.text = entry.bytes.isEmpty() ? QString() : QString::fromLatin1(entry.bytes);
        entry.state = HeaderEntry::BytesAndText;
        break;
    case HeaderEntry::Text:
    case HeaderEntry::BytesAndText:
        break;
    }
    return entry.text;
}

bool FilterMessageTexts::plainHeader(int slot, const QByteArray &name, QByteArrayView *value)
{
    HeaderEntry &entry = headerEntry(slot);
    if (entry.state == HeaderEntry::Unread) {
        if (m_message.plainHeader(name, &entry.bytes)) {
            entry.state = HeaderEntry::Bytes;
        } else {
            entry.text = m_message.header(QLatin1StringView(name), false, true, true);
            entry.state = HeaderEntry::Text;
        }
    }
    if (entry.state != HeaderEntry::Bytes && entry.state != HeaderEntry::BytesAndText)
        return false;
    *value = entry.bytes;
    return true;
}

qint64 FilterMessageTexts::sentTime()
{
    if (!m_sentTimeRead) {
        m_sentTimeRead = true;
        // A plain Date header is read from its bytes without the header
        // cache; without one (or empty) the message looks further.
        QByteArrayView date;
        if (m_message.plainHeader("Date", &date) && !date.isEmpty())
            m_sentTime = qint64(parseDate(QString::fromLatin1(date)));
        else
            m_sentTime = qint64(m_message.sentTime());
    }
    return m_sentTime;
}

void FilterMessageTexts::forget()
{
    m_done = false;
    m_bodyBytesFolded = false;
    m_single = false;
    m_singleBody = QByteArrayView();
    m_working.clear();
    m_partsRead = false;
    m_headerMade = false;
    m_bodyMade = false;
    m_headerFolded = false;
    m_bodyFolded = false;
    m_sentTimeRead = false;
    for (HeaderEntry &entry : m_headers)
        entry.state = HeaderEntry::Unread;
}
