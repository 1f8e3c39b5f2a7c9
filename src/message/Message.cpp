#include "message/Message.h"

#include "message/MessageLookups.h"
#include "message/MessageStructure.h"
#include "message/MessageText.h"

#include <cstring>
#include <optional>
#include <type_traits>

namespace {

// Every CR goes, wherever it stands. Most stored messages have none, and
// then the bytes are shared instead of copied.
QByteArray withoutCarriageReturns(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    const void *firstCr = size > 0 ? std::memchr(data, '\r', size_t(size)) : nullptr;
    if (!firstCr)
        return bytes;
    const qsizetype prefix = static_cast<const char *>(firstCr) - data;
    QByteArray out(size, Qt::Uninitialized);
    char *target = out.data();
    std::memcpy(target, data, size_t(prefix));
    qsizetype written = prefix;
    for (qsizetype i = prefix + 1; i < size; ++i) {
        if (data[i] != '\r')
            target[written++] = data[i];
    }
    out.truncate(written);
    return out;
}

// Removes, on every line, the run from the first "(" to the last ")" after
// it: a greedy comment match that does not cross line ends.
QString withoutGreedyComments(const QString &value)
{
    QString out;
    out.reserve(value.size());
    qsizetype lineStart = 0;
    while (lineStart <= value.size()) {
        qsizetype lineEnd = value.indexOf(QLatin1Char('\n'), lineStart);
        const bool last = lineEnd < 0;
        if (last)
            lineEnd = value.size();
        const QStringView line = QStringView(value).mid(lineStart, lineEnd - lineStart);
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) {
            out += line.first(open);
            out += line.mid(close + 1);
        } else {
            out += line;
        }
        if (last)
            break;
        out += QLatin1Char('\n');
        lineStart = lineEnd + 1;
    }
    return out;
}

// The bytes of a header name as given; names are ASCII, so a UTF-16 name is
// narrowed.
QByteArrayView nameBytes(QAnyStringView name, QByteArray &storage)
{
    return name.visit([&storage](auto view) -> QByteArrayView {
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            storage = view.toLatin1();
            return storage;
        } else {
            return QByteArrayView(reinterpret_cast<const char *>(view.data()), view.size());
        }
    });
}

// The line index of the header block last read from. The filters, the
// summary and the list columns ask one message for many headers in a row.
// The index shares the block's bytes, and shared bytes never change in
// place (a write makes a copy first): the same allocation, start and size
// mean the same text. Bytes the array does not own (raw data) carry no
// such promise and are searched directly.
thread_local std::optional<HeaderLineIndex> lastHeaderIndex;

const HeaderLineIndex *headerIndexOf(const QByteArray &block)
{
    // data_ptr() is not const, but reading it neither copies nor changes.
    const QByteArray::DataPointer &bytes = const_cast<QByteArray &>(block).data_ptr();
    if (!bytes.isMutable())
        return nullptr;
    std::optional<HeaderLineIndex> &last = lastHeaderIndex;
    if (last) {
        const QByteArray::DataPointer &indexed
                = const_cast<QByteArray &>(last->block()).data_ptr();
        if (indexed.isSharedWith(bytes) && indexed.data() == bytes.data()
            && indexed.size == bytes.size)
            return &*last;
    }
    if (last)
        last->reset(block);
    else
        last.emplace(block);
    return &*last;
}

// Drops the line index when it is that of block. The index shares the
// block's bytes: kept after the block's message has gone, it would hold a
// whole header block that nothing else uses, which for a message of one
// huge header is the message's size again. Another copy of the message
// only indexes its block anew.
void forgetHeaderIndexOf(const QByteArray &block)
{
    if (!lastHeaderIndex || block.isEmpty())
        return;
    const QByteArray::DataPointer &indexed
            = const_cast<QByteArray &>(lastHeaderIndex->block()).data_ptr();
    const QByteArray::DataPointer &bytes = const_cast<QByteArray &>(block).data_ptr();
    if (indexed.isSharedWith(bytes))
        lastHeaderIndex.reset();
}
} // namespace

Message::Message() = default;

Message::Message(const QByteArray &bytes, Group *group, int articleNumber, Account *account)
    : m_stored(withoutCarriageReturns(bytes)),
      m_working(m_stored),
      m_group(group),
      m_articleNumber(articleNumber),
      m_account(account)
{
    if (!account && group) {
        if (const auto &groupAccount = messageLookups().groupAccount)
            m_account = groupAccount(group);
    }
    splitHeader();
}

Message::Message(Group *group, int articleNumber)
{
    QByteArray bytes;
    if (group) {
        if (const auto &messageData = messageLookups().messageData)
            bytes = messageData(group, articleNumber);
    }
    *this = Message(bytes, group, articleNumber);
}

Message::Message(const Message &other)
{
    copyFieldsFrom(other);
}

Message &Message::operator=(const Message &other)
{
    if (this != &other)
        copyFieldsFrom(other);
    return *this;
}

Message::Message(Message &&other) noexcept
{
    *this = std::move(other);
}

Message &Message::operator=(Message &&other) noexcept
{
    if (this != &other)
        assignFields(std::move(other));
    return *this;
}

Message::~Message()
{
    forgetHeaderIndexOf(m_headerBlock);
}

void Message::copyFieldsFrom(const Message &other)
{
    assignFields(other);
}

// One list of the fields for copying and moving alike. The group list is
// left out on purpose: it stays with its owner.
template<typename Source>
void Message::assignFields(Source &&other)
{
    forgetHeaderIndexOf(m_headerBlock);
    m_stored = std::forward<Source>(other).m_stored;
    m_working = std::forward<Source>(other).m_working;
    m_headerBlock = std::forward<Source>(other).m_headerBlock;
    m_bodyOffset = other.m_bodyOffset;
    m_group = std::forward<Source>(other).m_group;
    m_articleNumber = other.m_articleNumber;
    m_pgpProcessed = other.m_pgpProcessed;
    m_pgpMarked = other.m_pgpMarked;
    m_pgpSignatureTested = other.m_pgpSignatureTested;
    m_pgpSignatureGood = other.m_pgpSignatureGood;
    m_pgpSigner = std::forward<Source>(other).m_pgpSigner;
    m_pgpStatus = std::forward<Source>(other).m_pgpStatus;
    m_signedRanges = std::forward<Source>(other).m_signedRanges;
    m_account = std::forward<Source>(other).m_account;
    m_remoteId = other.m_remoteId;
    m_identityId = other.m_identityId;
    m_score = other.m_score;
    m_colour = other.m_colour;
    m_read = other.m_read;
    m_replied = other.m_replied;
    m_attachments = other.m_attachments;
    m_flagged = other.m_flagged;
    m_junk = other.m_junk;
    m_headersOnly = other.m_headersOnly;
    m_noSentCopy = other.m_noSentCopy;
    if constexpr (std::is_rvalue_reference_v<Source &&>)
        m_structure = std::move(other.m_structure);
    else
        m_structure = other.m_structure ? std::make_unique<MessageStructure>(*other.m_structure)
                                        : nullptr;
    m_headerCache = std::forward<Source>(other).m_headerCache;
}

void Message::splitHeader()
{
    forgetHeaderIndexOf(m_headerBlock);
    // One search finds the split; the header block is unfolded once here so
    // that no look-up ever meets a continuation line.
    const qsizetype blank = firstBlankLine(m_working);
    if (blank >= 0) {
        m_headerBlock = unfoldHeaderBlock(m_working, blank + 1);
        m_bodyOffset = blank + 2;
    } else {
        m_headerBlock = unfoldHeaderBlock(m_working);
        m_bodyOffset = -1;
    }
}

void Message::setWorkingText(const QByteArray &text)
{
    m_working = text;
    m_signedRanges.clear();
    m_structure.reset();
    splitHeader();
}

QByteArray Message::headerBytes() const
{
    if (m_bodyOffset < 0)
        return QByteArray();
    return m_working.first(qMin(m_bodyOffset, m_working.size()));
}

QByteArray Message::bodyBytes() const
{
    if (m_bodyOffset < 0)
        return m_working;
    return m_working.mid(m_bodyOffset);
}

QString Message::header(QAnyStringView name, bool stripComments, bool unescape,
                        bool keepQuotes) const
{
    QByteArray storage;
    const QByteArrayView key = nameBytes(name, storage);
    for (const CachedHeader &cached : std::as_const(m_headerCache)) {
        if (headerNamesEqual(cached.name(), key))
            return cached.value;
    }
    const HeaderLineIndex *index = headerIndexOf(m_headerBlock);
    const QString value
            = index ? decodedHeaderField(*index, key, stripComments, unescape, keepQuotes)
                    : decodedHeaderField(m_headerBlock, key, stripComments, unescape, keepQuotes);
    if (m_headerCache.capacity() == 0)
        m_headerCache.reserve(16);
    m_headerCache.emplaceBack(key, value);
    return stripComments ? withoutGreedyComments(value) : value;
}

bool Message::plainHeader(QByteArrayView name, QByteArrayView *value) const
{
    // A name read before keeps the value its first reading decided.
    for (const CachedHeader &cached : std::as_const(m_headerCache)) {
        if (headerNamesEqual(cached.name(), name))
            return false;
    }
    const HeaderLineIndex *index = headerIndexOf(m_headerBlock);
    return index && plainHeaderValue(*index, name, value) != PlainHeaderValue::Other;
}

Group *Message::group() const
{
    return m_group.data();
}

void Message::setGroup(Group *group)
{
    m_group = group;
}

Account *Message::account() const
{
    return m_account.data();
}

void Message::setAccount(Account *account)
{
    m_account = account;
}

QList<Group *> Message::groups() const
{
    QList<Group *> list;
    if (m_groups.isEmpty() && m_group) {
        list.append(m_group.data());
        return list;
    }
    list.reserve(m_groups.size());
    for (const ObjectGuard<Group> &group : m_groups) {
        if (group)
            list.append(group.data());
    }
    return list;
}

bool Message::isInGroups(const Group *group) const
{
    if (!group)
        return false;
    if (m_groups.isEmpty())
        return m_group.data() == group;
    for (const ObjectGuard<Group> &member : m_groups) {
        if (member.data() == group)
            return true;
    }
    return false;
}

void Message::setGroups(const QList<Group *> &groups)
{
    m_groups.clear();
    m_groups.reserve(groups.size());
    for (Group *group : groups)
        m_groups.append(group);
}

void Message::setPgpFlags(bool processed, bool signatureTested, bool signatureGood)
{
    m_pgpProcessed = processed;
    m_pgpMarked = processed;
    m_pgpSignatureTested = signatureTested;
    m_pgpSignatureGood = signatureGood;
}

int Message::pgpState() const
{
    if (!m_pgpProcessed)
        return 0;
    if (!m_pgpSignatureTested)
        return 1;
    return m_pgpSignatureGood ? 2 : 3;
}

const MessageStructure *Message::buildStructure(bool rebuild)
{
    if (m_structure && !rebuild)
        return m_structure.get();
    // Header block and body offset already follow the working text
    // (setWorkingText keeps them in step), so nothing is unfolded again.
    auto structure = std::make_unique<MessageStructure>();
    structure->parse(m_working);
    m_structure = std::move(structure);
    return m_structure.get();
}

void Message::setStructure(std::unique_ptr<MessageStructure> structure)
{
    m_structure = std::move(structure);
}

int Message::partCount() const
{
    if (!m_structure)
        return 0;
    return int(m_structure->parts.size() + m_structure->blocks.size());
}

bool Message::isSinglePart() const
{
    return !m_structure || m_structure->parts.size() == 1;
}
