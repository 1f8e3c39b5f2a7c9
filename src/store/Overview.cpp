/*
 * Turns TAB-separated overview lines into message summaries. Each summary keeps six texts end to
 * end in one block of characters, with m_ends recording where each stops. fromLine places that
 * block right behind the object, in an arena if one is given, and operator delete must know which
 * it was. A later update goes through setTexts, which reuses the room behind the object or moves
 * to a heap block. Times and size are copied from the index entry, while identity, score and
 * account are looked up in the group on each call.
 */
#include "store/Overview.h"

#include "app/TextUtils.h"
#include "store/Group.h"
#include "store/IndexEntry.h"
#include "store/StoreServices.h"
#include "store/SummaryArena.h"

#include <cstring>

namespace {

// The overview line's fields by position (0-based) in the order the
// summary stores them: Message-ID, subject, from, references, to,
// newsgroups.
constexpr std::array<int, 6> StoredFieldPositions = {3, 1, 2, 4, 6, 8};
// Runs parallel to StoredFieldPositions. Message-ID and references are not cut, since a shortened
// ID would no longer match the message it names.
constexpr std::array<bool, 6> StoredFieldTruncated = {false, true, true, false, true, true};
constexpr int OverviewLineFieldCount = 9;

// Cuts line at TAB into at most OverviewLineFieldCount parts; missing parts stay empty
// views and parts after the ninth are ignored.
void splitFields(QStringView line, std::array<QStringView, OverviewLineFieldCount> &parts)
{
    // "7", TAB, "Hi", TAB gives "7", "Hi" and an empty third part; the rest stay empty views.
    qsizetype start = 0;
    for (int i = 0; i < OverviewLineFieldCount; ++i) {
        if (start > line.size())
            break;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        const qsizetype end = tab < 0 ? line.size() : tab;
        parts[size_t(i)] = line.sliced(start, end - start);
        start = end + 1;
        if (tab < 0)
            break;
    }
}

// Cuts an overview line into its fields. A line without any TAB is first
// unescaped as a whole into storage (its separators were escaped), and the
// parts view that.
void splitLine(QStringView line, QString &storage, std::array<QStringView, OverviewLineFieldCount> &parts)
{
    if (!line.contains(QLatin1Char('\t'))) {
        // The caller owns storage because the parts point into it; it must live as long as they
        // are used.
        storage = unescapeField(line.toString(), false);
        line = storage;
    }
    splitFields(line, parts);
}

// unescapeField without decoding blanks, writing to out; returns the
// number of characters written (never more than the input's length).
qsizetype unescapeInto(QStringView text, QChar *out)
{
    const QChar *in = text.data();
    const QChar *end = in + text.size();
    QChar *to = out;
    while (in < end) {
        const QChar c = *in++;
        if (c != u'\\') {
            *to++ = c;
            continue;
        }
        if (in == end)
            break; // a backslash at the very end is dropped
        const QChar n = *in++;
        switch (n.unicode()) {
        case u'n':
            *to++ = QChar(u'\n');
            break;
        case u'r':
            *to++ = QChar(u'\r');
            break;
        case u't':
            *to++ = QChar(u'\t');
            break;
        // Any other character after a backslash stands for itself, so two backslashes give one.
        default:
            *to++ = n;
        }
    }
    return to - out;
}

// Cuts a field of length characters at out to the display limit.
qsizetype truncateField(QChar *out, qsizetype length)
{
    if (length <= OverviewFieldLimit)
        return length;
    // The text is longer than the limit, so the dots overwrite existing characters. The returned
    // length relies on OverviewTruncatedLength + 3 being OverviewFieldLimit.
    out[OverviewTruncatedLength] = QLatin1Char('.');
    out[OverviewTruncatedLength + 1] = QLatin1Char('.');
    out[OverviewTruncatedLength + 2] = QLatin1Char('.');
    return OverviewFieldLimit;
}

// Removes every occurrence of id from text[0, length) in place.
qsizetype removeOccurrences(QChar *text, qsizetype length, QStringView id)
{
    if (id.isEmpty() || length < id.size())
        return length;
    const qsizetype idLength = id.size();
    qsizetype read = 0;
    qsizetype write = 0;
    // Write never gets ahead of read, so the text can be closed up in place. Taking "<a>" out of
    // "<a><b><a>" leaves "<b>" and returns 3. Blanks around a removed id stay.
    while (read < length) {
        if (read + idLength <= length
            && std::memcmp(text + read, id.data(), size_t(idLength) * sizeof(QChar)) == 0) {
            read += idLength;
            continue;
        }
        text[write++] = text[read++];
    }
    return write;
}

} // namespace

OverviewFields parseOverviewLine(QStringView line, bool truncate)
{
    QString unescapedLine;
    std::array<QStringView, OverviewLineFieldCount> parts;
    splitLine(line, unescapedLine, parts);
    // Unescapes before it measures, as fromLine does, so an escape pair counts as one character
    // towards the limit.
    auto field = [&](int position, bool cut) {
        QString value = unescapeField(parts[size_t(position)].toString(), false);
        if (cut && value.size() > OverviewFieldLimit) {
            value.truncate(OverviewTruncatedLength);
            value += QLatin1String("...");
        }
        return value;
    };
    OverviewFields fields;
    fields.number = field(0, false);
    fields.subject = field(1, truncate);
    fields.from = field(2, truncate);
    fields.messageId = field(3, false);
    fields.references = field(4, false);
    fields.to = field(6, truncate);
    fields.newsgroups = field(8, truncate);
    return fields;
}

// Reads the leading digits: "12", TAB, "Hi" gives 12, and a line without them gives 0. Testing
// after each digit returns 0 at "2147483648", long before 64 bits could overflow.
int overviewLineArticle(QStringView line)
{
    qint64 number = 0;
    for (const QChar c : line) {
        if (c < u'0' || c > u'9')
            break;
        number = number * 10 + (c.unicode() - u'0');
        if (number > std::numeric_limits<int>::max())
            return 0;
    }
    return int(number);
}

Overview::Overview(Group *group, int article, const QString &from, const QString &subject)
    : m_group(group), m_article(article)
{
    setTexts({QStringView(), subject, from, QStringView(), QStringView(), QStringView()});
}

Overview::Overview(Group *group, const OverviewFields &fields, const IndexEntry &entry,
                   bool standalone)
    : m_group(group), m_article(fields.number.toInt()), m_standalone(standalone)
{
    setTexts({fields.messageId, fields.subject, fields.from, fields.references, fields.to,
              fields.newsgroups});
    setTimes(entry);
}

Overview::~Overview() = default;

// A destroying delete is called with the object still alive, so the flag can be read before the
// destructor ends it. Arena memory is not given back here; other memory goes to the global
// operator delete that matches fromLine's allocation.
void Overview::operator delete(Overview *summary, std::destroying_delete_t)
{
    const bool inArena = summary->m_inArena;
    summary->~Overview();
    if (!inArena)
        ::operator delete(summary);
}

void Overview::update(const OverviewFields &fields, const IndexEntry &entry)
{
    setTexts({fields.messageId, fields.subject, fields.from, fields.references, fields.to,
              fields.newsgroups});
    setTimes(entry);
}

// Texts come in the stored order, Message-ID first. They must not point into this summary's own
// characters, which the copy may overwrite.
void Overview::setTexts(const std::array<QStringView, TextCount> &texts)
{
    qsizetype total = 0;
    for (const QStringView text : texts)
        total += text.size();
    QChar *out = m_inlineCapacity > 0 ? reinterpret_cast<QChar *>(this + 1) : nullptr;
    std::unique_ptr<QChar[]> heap;
    // With room for 40 characters behind the object, 55 go to a heap block; a later update with 30
    // uses the inline room again and frees that block.
    if (total > qsizetype(m_inlineCapacity)) {
        heap = std::make_unique_for_overwrite<QChar[]>(size_t(total));
        out = heap.get();
    }
    qsizetype end = 0;
    for (int i = 0; i < TextCount; ++i) {
        const QStringView text = texts[size_t(i)];
        if (!text.isEmpty()) // an empty view may have no data pointer at all
            std::memcpy(out + end, text.data(), size_t(text.size()) * sizeof(QChar));
        end += text.size();
        // Lengths 4, 2 and 0 give ends 4, 6 and 6: each text starts where the one before it ends,
        // and equal ends mean an empty text.
        m_ends[size_t(i)] = quint32(end);
    }
    m_heapChars = std::move(heap);
    m_chars = out;
}

// Copies the values as they are now; a later change to the index entry shows only after update().
void Overview::setTimes(const IndexEntry &entry)
{
    m_date = entry.date;
    m_storedTime = entry.storedTime;
    m_receivedTime = entry.received;
    m_size = entry.originalSize;
}

// 0 stands for no time and gives a null QDateTime rather than the start of 1970.
QDateTime Overview::toDateTime(quint32 seconds)
{
    if (seconds == 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

Overview *Overview::fromLine(Group *group, int article, QStringView line, const IndexEntry &entry,
                             bool truncate, bool standalone, const QString *subject,
                             bool ownMessageIdRemoved, SummaryArena *arena)
{
    QString unescapedLine;
    std::array<QStringView, OverviewLineFieldCount> parts;
    splitLine(line, unescapedLine, parts);

    // Unescaping and truncation only ever shorten a field, so the raw
    // lengths bound the storage.
    qsizetype capacity = 0;
    // A given subject is copied as it is, neither unescaped nor cut, so its own size counts
    // instead of the line's.
    for (size_t i = 0; i < StoredFieldPositions.size(); ++i)
        capacity += (i == SubjectText && subject) ? subject->size()
                                                  : parts[size_t(StoredFieldPositions[i])].size();

    // The texts go behind the object, in the same allocation.
    static_assert(alignof(Overview) >= alignof(QChar));
    const size_t bytes = sizeof(Overview) + size_t(capacity) * sizeof(QChar);
    // Without an arena, or when it returns null, the global operator new serves; m_inArena keeps
    // the outcome for operator delete.
    void *memory = arena ? arena->allocate(bytes, alignof(Overview)) : nullptr;
    const bool inArena = memory != nullptr;
    if (!memory)
        memory = ::operator new(bytes);
    auto *summary = ::new (memory) Overview;
    summary->m_inArena = inArena;
    summary->m_group = group;
    summary->m_article = article;
    summary->m_standalone = standalone;
    // Remembered so that setTexts knows how many characters fit behind the object.
    summary->m_inlineCapacity = quint32(capacity);
    QChar *out = reinterpret_cast<QChar *>(summary + 1);
    summary->m_chars = out;
    qsizetype end = 0;
    for (size_t i = 0; i < StoredFieldPositions.size(); ++i) {
        qsizetype length = 0;
        if (i == SubjectText && subject) {
            length = subject->size();
            if (length > 0)
                std::memcpy(out + end, subject->constData(), size_t(length) * sizeof(QChar));
        } else {
            length = unescapeInto(parts[size_t(StoredFieldPositions[i])], out + end);
            if (truncate && StoredFieldTruncated[i])
                length = truncateField(out + end, length);
        }
        if (i == ReferencesText && ownMessageIdRemoved) {
            // The Message-ID is stored first, so it starts at out and its end is its length. It
            // must be complete before the references are handled, which the field order ensures.
            const QStringView id(out, summary->m_ends[MessageIdText]);
            length = removeOccurrences(out + end, length, id);
        }
        end += length;
        summary->m_ends[i] = quint32(end);
    }
    summary->setTimes(entry);
    return summary;
}

int Overview::identityId() const
{
    if (!m_group || m_article == 0)
        return 0;
    const std::optional<IndexEntry> entry = m_group->findEntry(m_article, true);
    return entry ? entry->identity : 0;
}

// -1 when there is no group or no index entry, which keeps it apart from a score of 0.
int Overview::score() const
{
    if (!m_group)
        return -1;
    const std::optional<IndexEntry> entry = m_group->findEntry(m_article, true);
    return entry ? entry->score : -1;
}

Account *Overview::account() const
{
    if (!m_group)
        return nullptr;
    const std::optional<IndexEntry> entry = m_group->findEntry(m_article, true);
    return entry && entry->account != 0 ? accountById(entry->account) : nullptr;
}

int Overview::junkProbability()
{
    // -1 means not asked yet. The group's answer is kept for later calls, but the 0 for a summary
    // without group or article is not.
    if (m_junkProbability != -1)
        return m_junkProbability;
    if (!m_group || m_article == 0)
        return 0;
    m_junkProbability = m_group->junkProbability(m_article);
    return m_junkProbability;
}
