#include "contacts/ContactStore.h"

#include "contacts/Contact.h"

#include "app/BoxPresenter.h"
#include "app/ByteLines.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

QString storeText(const char *text)
{
    return QCoreApplication::translate("ContactStore", text);
}

const QString kContacts = QStringLiteral("Contacts");
const QString kLegacy = QStringLiteral("AddressBook");
const QString kBackupSuffix = QStringLiteral(".backup");

// What a line of a record holds, by its keyword. The table lists them in
// writing order: the numbers, the birth date, then the texts.
struct RecordField
{
    enum Kind : quint8 { Id, Flags, Parent, Birthdate, Text, Extra, Detail };
    QByteArrayView keyword; // with the blank after it
    Kind kind;
    QString Contact::Fields::*text = nullptr;
    QString Contact::Extras::*extra = nullptr;
    QString ContactDetails::*detail = nullptr;
    bool work = false;
};

using F = RecordField;
using Fields = Contact::Fields;
using Extras = Contact::Extras;
const RecordField kFields[] = {
        {"contact ", F::Id},
        {"flags ", F::Flags},
        {"parent ", F::Parent},
        {"birthdate ", F::Birthdate},
        {"alias ", F::Text, &Fields::alias},
        {"title ", F::Extra, nullptr, &Extras::title},
        {"name ", F::Text, &Fields::name},
        {"surname ", F::Text, &Fields::surname},
        {"address ", F::Text, &Fields::address},
        {"org ", F::Text, &Fields::org},
        {"sample ", F::Extra, nullptr, &Extras::sample},
        {"charset ", F::Extra, nullptr, &Extras::charset},
        {"homeaddress ", F::Detail, nullptr, nullptr, &ContactDetails::address},
        {"homeaddress2 ", F::Detail, nullptr, nullptr, &ContactDetails::address2},
        {"homeaddress3 ", F::Detail, nullptr, nullptr, &ContactDetails::address3},
        {"hometown ", F::Detail, nullptr, nullptr, &ContactDetails::town},
        {"homecounty ", F::Detail, nullptr, nullptr, &ContactDetails::county},
        {"homepostcode ", F::Detail, nullptr, nullptr, &ContactDetails::postcode},
        {"homecountry ", F::Detail, nullptr, nullptr, &ContactDetails::country},
        {"homephone ", F::Detail, nullptr, nullptr, &ContactDetails::phone},
        {"homefax ", F::Detail, nullptr, nullptr, &ContactDetails::fax},
        {"homemobile ", F::Detail, nullptr, nullptr, &ContactDetails::mobile},
        {"homeemail ", F::Detail, nullptr, nullptr, &ContactDetails::email},
        {"homeurl ", F::Detail, nullptr, nullptr, &ContactDetails::url},
        {"workaddress ", F::Detail, nullptr, nullptr, &ContactDetails::address, true},
        {"workaddress2 ", F::Detail, nullptr, nullptr, &ContactDetails::address2, true},
        {"workaddress3 ", F::Detail, nullptr, nullptr, &ContactDetails::address3, true},
        {"worktown ", F::Detail, nullptr, nullptr, &ContactDetails::town, true},
        {"workcounty ", F::Detail, nullptr, nullptr, &ContactDetails::county, true},
        {"workpostcode ", F::Detail, nullptr, nullptr, &ContactDetails::postcode, true},
        {"workcountry ", F::Detail, nullptr, nullptr, &ContactDetails::country, true},
        {"workphone ", F::Detail, nullptr, nullptr, &ContactDetails::phone, true},
        {"workfax ", F::Detail, nullptr, nullptr, &ContactDetails::fax, true},
        {"workmobile ", F::Detail, nullptr, nullptr, &ContactDetails::mobile, true},
        {"workemail ", F::Detail, nullptr, nullptr, &ContactDetails::email, true},
        {"workurl ", F::Detail, nullptr, nullptr, &ContactDetails::url, true},
        {"jobtitle ", F::Extra, nullptr, &Extras::jobtitle},
        {"department ", F::Extra, nullptr, &Extras::department},
        {"notes ", F::Extra, nullptr, &Extras::notes},
};

// The field whose keyword (blank included) starts the line, or null. A
// book has over a dozen lines per entry, so the keyword is found without
// hashing its bytes: by its length and its first and last letters in a
// small open table, then compared whole.
const RecordField *fieldForLine(QByteArrayView line)
{
    constexpr qsizetype longest = 13; // "homepostcode ", blank included
    constexpr int slotCount = 128;
    const auto slotOf = [](QByteArrayView keyword) {
        return (int(keyword.size()) * 37 + uchar(keyword.front()) * 5 + uchar(keyword.back()))
                % slotCount;
    };
    static const auto table = [&] {
        std::array<const RecordField *, slotCount> made{};
        for (const RecordField &field : kFields) {
            int at = slotOf(field.keyword.chopped(1));
            while (made[at])
                at = (at + 1) % slotCount;
            made[at] = &field;
        }
        return made;
    }();
    const void *blankAt = std::memchr(line.data(), ' ', size_t(qMin(line.size(), longest)));
    if (!blankAt)
        return nullptr;
    const QByteArrayView keyword = line.first(static_cast<const char *>(blankAt) - line.data());
    if (keyword.isEmpty())
        return nullptr;
    for (int at = slotOf(keyword); table[at]; at = (at + 1) % slotCount) {
        if (table[at]->keyword.chopped(1) == keyword)
            return table[at];
    }
    return nullptr;
}

// The text a value stands for: escapes are rare, so the text is only
// scanned a second time when the bytes hold a backslash.
QString valueOf(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (!std::memchr(bytes.data(), '\\', size_t(bytes.size())))
        return text;
    return unescapeField(text);
}

// The extra or detail a field names in extras (const with const extras);
// null for other fields.
template<typename E>
auto extraOf(E &extras, const RecordField &field) -> decltype(&extras.title)
{
    if (field.kind == F::Extra)
        return &(extras.*(field.extra));
    if (field.kind == F::Detail)
        return &((field.work ? extras.work : extras.home).*(field.detail));
    return nullptr;
}

quint32 numberOf(QStringView text)
{
    bool ok = false;
    const quint32 value = text.toUInt(&ok);
    return ok ? value : 0;
}

// The same number from the bytes of a line: plain digits, nearly every
// number, are read in place; anything else as the text reader reads it.
quint32 numberOf(QByteArrayView text)
{
    // Nine digits cannot overflow; longer numbers take the checked path.
    if (!text.isEmpty() && text.size() <= 9) {
        quint32 value = 0;
        bool digits = true;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + quint32(c - '0');
        }
        if (digits)
            return value;
    }
    return numberOf(QStringView(QString::fromUtf8(text)));
}

// What a load has built so far: the book was emptied before it began, so
// it holds exactly the entries built since.
struct LoadState
{
    // The highest id in the book: a record with a higher one needs no look-up
    // to know that it is new, which is every record of a sound file.
    quint32 highestId = 0;
};

// Builds the entry of a record. Ids must stay unique, or parents, shares
// and deletions would reach the wrong entry: a record whose id was already
// read, or that has none, gets the next id (which marks the book changed),
// as does a shared entry that would show itself.
void buildEntry(Fields &&record, LoadState &state)
{
    bool ok = false;
    if ((record.flags & Contact::Shared) && record.address.toUInt(&ok) == record.id && ok)
        record.id = 0;
    if (record.id != 0 && record.id <= state.highestId && findContactById(record.id))
        record.id = 0;
    if (record.id != 0 && record.id > lastContactId())
        setLastContactId(record.id);
    // The list owns the entry.
    const Contact *made = new Contact(std::move(record));
    state.highestId = std::max(state.highestId, made->id());
}

QDate dateOf(const QString &text)
{
    QDate date = QDate::fromString(text, Qt::TextDate);
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    return date;
}

QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines = text.split(u'\n');
    // A final line feed leaves an empty last piece that is no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QStringView &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

enum class ReadResult { Missing, Unreadable, Read };

// Reads the whole file through the file-operations seam, so that tests can
// make a file unreadable although they run as root.
ReadResult readWholeFile(const QString &path, QByteArray &data)
{
    if (!QFile::exists(path))
        return ReadResult::Missing;
    FileOperations &ops = FileOperations::current();
    const int fd = ops.open(QFile::encodeName(path), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return ReadResult::Unreadable;
    data.clear();
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        data.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ops.close(fd);
            return ReadResult::Unreadable;
        }
        if (got == 0)
            break;
        data.append(buffer, got);
    }
    ops.close(fd);
    return ReadResult::Read;
}

void destroyAllEntries()
{
    Contact::clearAll();
    setContactsDirty(false);
}

// Reads the records of the file's bytes into the book; true when the file
// was whole (its "end" line read). A file of valid UTF-8, nearly every one,
// is read straight from its bytes, each value decoded on its own: no
// decoded copy of the whole file and no list of its lines are made, which
// for a large book would be several times the file's size in memory the
// process has never touched, and filling such memory costs more than the
// reading. Values are cut at line feeds and blanks, which never fall
// inside a UTF-8 sequence, so each decodes as it would inside the whole.
// Any other file is decoded by decodeContactText and read from that text.
// The extras are not decoded at all: each entry keeps where its lines of
// them lie in the bytes, which all its entries share.
bool readContactsText(const QByteArray &data)
{
    QByteArray bytes = data;
    qsizetype start = 0;
    if (QUtf8StringView(data).isValidUtf8()) {
        // The decoder drops a byte-order mark at the start.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            start = 3;
    } else {
        bytes = decodeContactText(data).toUtf8();
    }
    // Room for every record at once: the book's indexes then never grow
    // and rehash while the entries arrive.
    qsizetype records = 0;
    for (const char *at = bytes.constData(), *end = at + bytes.size();;) {
        at = static_cast<const char *>(::memmem(at, size_t(end - at), "endcontact", 10));
        if (!at)
            break;
        ++records;
        at += 10;
    }
    reserveContacts(records);
    ByteLines lines(QByteArrayView(bytes).sliced(start));
    QByteArrayView line;
    if (!lines.next(line))
        return false;
    setLastContactId(numberOf(line));
    LoadState state;
    Fields record;
    // Each entry is built when the record after it has been read: the
    // index slots of that next record are asked for first, and arrive
    // while this one is built.
    Fields pending;
    bool hasPending = false;
    // Where the record's first line of extras begins and its last ends.
    qsizetype extrasFrom = -1;
    qsizetype extrasTo = -1;
    bool open = false;
    const auto buildPending = [&] {
        if (hasPending)
            buildEntry(std::move(pending), state);
        hasPending = false;
    };
    const auto build = [&] {
        if (extrasFrom >= 0)
            record.stored = {bytes, extrasFrom, extrasTo - extrasFrom};
        prefetchContactIndexes(record);
        buildPending();
        pending = std::exchange(record, Fields());
        hasPending = true;
        extrasFrom = extrasTo = -1;
        open = false;
    };
    while (lines.next(line)) {
        if (line == "end") {
            buildPending();
            return true;
        }
        if (line == "endcontact") {
            build();
            continue;
        }
        open = true;
        const RecordField *field = fieldForLine(line);
        if (!field)
            continue;
        const QByteArrayView value = line.sliced(field->keyword.size());
        switch (field->kind) {
        case F::Id:
            record.id = numberOf(value);
            break;
        case F::Flags:
            record.flags = numberOf(value);
            break;
        case F::Parent:
            record.parent = numberOf(value);
            break;
        case F::Birthdate:
            record.birthdate = dateOf(QString::fromUtf8(value));
            break;
        case F::Text:
            record.*(field->text) = valueOf(value);
            break;
        case F::Extra:
        case F::Detail: {
            const qsizetype at = line.data() - bytes.constData();
            if (extrasFrom < 0)
                extrasFrom = at;
            extrasTo = at + line.size();
            break;
        }
        }
    }
    // Cut off: what was read so far stays, the last record too.
    if (open)
        build();
    buildPending();
    return false;
}

QString configPath(const QString &name)
{
    QString path = name;
    if (!configFilePath(path, false))
        return QString();
    return path;
}

} // namespace

QString decodeContactText(const QByteArray &data)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Windows-1252: Latin-1 but for the printable characters in 0x80-0x9F.
    static const char16_t high[32] = {
            0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString out;
    out.reserve(data.size());
    for (const char byte : data) {
        const uchar b = uchar(byte);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(char16_t(b)));
    }
    return out;
}

Contact::Extras readContactExtras(QByteArrayView lines)
{
    Extras extras;
    ByteLines reader(lines);
    QByteArrayView line;
    while (reader.next(line)) {
        if (const RecordField *field = fieldForLine(line)) {
            if (QString *value = extraOf(extras, *field))
                *value = valueOf(line.sliced(field->keyword.size()));
        }
    }
    return extras;
}

namespace {

// Writes the book's text as UTF-8 into one buffer, reused for every piece
// of about a megabyte it hands over: a large book never stands whole in
// memory, neither as UTF-16 nor as bytes, and no string is built per line.
class PieceWriter
{
public:
    explicit PieceWriter(const FileContentSink &sink) : m_sink(sink)
    {
        m_buffer.resize(kPieceSize + kPieceSize / 4);
        m_end = m_buffer.data();
    }

    void numberLine(QByteArrayView keyword, quint32 value)
    {
        char *out = keywordAt(keyword, 10 + 1);
        char digits[10];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            *out++ = digits[--count];
        *out++ = '\n';
        m_end = out;
    }

    // The keyword and the value, escaped as escapeField escapes it, then a
    // line feed.
    void valueLine(QByteArrayView keyword, const QString &value)
    {
        // Nearly every value is ASCII: escaped and copied in one pass.
        if (char *out = asciiEscaped(keywordAt(keyword, 2 * value.size() + 1), value)) {
            *out++ = '\n';
            m_end = out;
            return;
        }
        const QString escaped = escapeField(value);
        char *out = keywordAt(keyword, 3 * escaped.size() + 1);
        out = m_utf8.appendToBuffer(out, escaped);
        *out++ = '\n';
        m_end = out;
    }

    // The keyword and bytes that are already the value's written form.
    void rawLine(QByteArrayView keyword, QByteArrayView bytes)
    {
        char *out = keywordAt(keyword, bytes.size() + 1);
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
        out += bytes.size();
        *out++ = '\n';
        m_end = out;
    }

    void text(QByteArrayView text)
    {
        char *out = room(text.size());
        std::memcpy(out, text.data(), size_t(text.size()));
        m_end = out + text.size();
    }

    // Hands the piece over once it is full; false when the sink failed,
    // after which nothing more is wanted.
    bool pieceDone() { return m_end - m_buffer.data() < kPieceSize || flush(); }

    bool flush()
    {
        const QByteArrayView piece(m_buffer.constData(), m_end - m_buffer.constData());
        m_end = m_buffer.data();
        return m_sink(piece);
    }

private:
    static constexpr qsizetype kPieceSize = 1024 * 1024;

    // Room for size bytes at the end; only a value longer than the spare
    // quarter of the buffer makes it grow.
    char *room(qsizetype size)
    {
        const qsizetype used = m_end - m_buffer.data();
        if (used + size > m_buffer.size()) {
            m_buffer.resize(used + size);
            m_end = m_buffer.data() + used;
        }
        return m_end;
    }

    // Writes value escaped at out, two bytes at most for each character;
    // the end of what was written, or null when the value is not all ASCII.
    static char *asciiEscaped(char *out, QStringView value)
    {
        const char16_t *at = value.utf16();
        const char16_t *const end = at + value.size();
        while (at != end) {
#if defined(__SSE2__)
            // Eight characters at once while none of them is special:
            // nearly every value is plain text, and a save writes millions
            // of characters. A block holding a character from 0x80 up, a
            // backslash or one below 0x0E (tab, line feed and CR among
            // them) goes through the loop below.
            if (end - at >= 8) {
                const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
                const __m128i ascii = _mm_cmpeq_epi16(
                        _mm_and_si128(chars, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
                const __m128i special
                        = _mm_or_si128(_mm_cmplt_epi16(chars, _mm_set1_epi16(0x0E)),
                                       _mm_cmpeq_epi16(chars, _mm_set1_epi16(0x5C)));
                if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) == 0xFFFF) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                                     _mm_packus_epi16(chars, chars));
                    out += 8;
                    at += 8;
                    continue;
                }
            }
#endif
            const qsizetype block = std::min<qsizetype>(end - at, 8);
            for (const char16_t *const blockEnd = at + block; at != blockEnd; ++at) {
                const char16_t c = *at;
                if (c >= 0x80)
                    return nullptr;
                const char escape = c == u'\\' ? '\\'
                        : c == u'\t'           ? 't'
                        : c == u'\n'           ? 'n'
                        : c == u'\r'           ? 'r'
                                               : 0;
                if (escape) {
                    *out++ = '\\';
                    *out++ = escape;
                } else {
                    *out++ = char(c);
                }
            }
        }
        return out;
    }

    // The keyword written, with room for size more bytes after it.
    char *keywordAt(QByteArrayView keyword, qsizetype size)
    {
        char *out = room(keyword.size() + size);
        std::memcpy(out, keyword.data(), size_t(keyword.size()));
        return out + keyword.size();
    }

    const FileContentSink &m_sink;
    QByteArray m_buffer;
    char *m_end = nullptr;
    // Each value on its own: a lone surrogate at the end of one becomes a
    // replacement character there, instead of being held back and put in
    // front of the next value, in another field.
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

// The values of the extras in an entry's stored lines, by their place in
// kFields, when each is already written as the save would write it; false
// when one is not. Such a value is plain ASCII without a backslash, tab or
// CR: it reads back as itself and nothing in it is escaped, so copying its
// bytes writes what decoding and escaping it again would. A field given
// twice takes its last value, as the decoder does.
using StoredValues = std::array<QByteArrayView, std::size(kFields)>;
bool storedValuesAsWritten(QByteArrayView lines, StoredValues &values)
{
    values.fill(QByteArrayView());
    ByteLines reader(lines);
    QByteArrayView line;
    while (reader.next(line)) {
        const RecordField *field = fieldForLine(line);
        if (!field || (field->kind != F::Extra && field->kind != F::Detail))
            continue;
        const QByteArrayView value = line.sliced(field->keyword.size());
        for (const char c : value) {
            if (uchar(c) >= 0x80 || c == '\\' || c == '\t' || c == '\r')
                return false;
        }
        values[size_t(field - kFields)] = value;
    }
    return true;
}

// Hands the book's text to sink piece by piece.
void produceContactsText(const FileContentSink &sink)
{
    PieceWriter out(sink);
    out.numberLine("", lastContactId());
    Fields texts;
    Extras scratch;
    StoredValues storedValues;
    for (const Contact *c : Contact::all()) {
        out.numberLine("contact ", c->id());
        out.numberLine("flags ", c->flags());
        out.numberLine("parent ", c->parent());
        if (c->birthdate().isValid())
            out.valueLine("birthdate ", c->birthdate().toString(Qt::TextDate));
        texts.alias = c->alias();
        texts.name = c->name();
        texts.surname = c->surname();
        texts.address = c->address();
        texts.org = c->org();
        // Extras still held as the loaded file's lines are copied from it
        // when they can be, instead of decoded into texts and encoded again:
        // after a start-up nearly every entry holds them so.
        const Contact::StoredLines *stored = c->storedExtras();
        const bool copied = stored && storedValuesAsWritten(stored->lines(), storedValues);
        const Extras &extras = copied ? scratch : c->extras(scratch);
        for (const RecordField &field : kFields) {
            if (copied && field.kind != F::Text) {
                const QByteArrayView value = storedValues[size_t(&field - kFields)];
                if (!value.isEmpty())
                    out.rawLine(field.keyword, value);
                continue;
            }
            const QString *value
                    = field.kind == F::Text ? &(texts.*(field.text)) : extraOf(extras, field);
            if (value && !value->isEmpty())
                out.valueLine(field.keyword, *value);
        }
        out.text("endcontact\n");
        if (!out.pieceDone())
            return;
    }
    out.text("end\n");
    out.flush();
}

} // namespace

QByteArray contactsFileText()
{
    QByteArray text;
    produceContactsText([&text](QByteArrayView piece) {
        text.append(piece);
        return true;
    });
    return text;
}

bool saveContacts()
{
    if (!contactsDirty())
        return true;
    const QString path = configPath(kContacts);
    if (path.isEmpty())
        return false;
    QString error;
    if (!writeFileAtomically(path, produceContactsText, &error)) {
        qWarning("Address book save failed: %s", qPrintable(error));
        showWarning(storeText("Unable to write address book"));
        return false;
    }
    setContactsDirty(false);
    return true;
}

bool loadContacts(bool fromBackup)
{
    const QString mainPath = configPath(kContacts);
    if (mainPath.isEmpty())
        return false;
    const QString backupPath = mainPath + kBackupSuffix;
    const QString path = fromBackup ? backupPath : mainPath;
    QByteArray data;
    switch (readWholeFile(path, data)) {
    case ReadResult::Missing:
        return fromBackup ? loadLegacyAddressBook(false) : loadContacts(true);
    case ReadResult::Unreadable:
        showWarning(storeText("Unable to read address book"));
        return false;
    case ReadResult::Read:
        break;
    }
    destroyAllEntries();
    const bool whole = readContactsText(data);
    if (fromBackup) {
        repairContactParents();
        return true;
    }
    if (!whole) {
        // The next save rewrites "Contacts" from whatever is read in its
        // place; the damaged file is kept so that entries only it held
        // are not lost for good.
        const QString damaged = mainPath + QStringLiteral(".damaged");
        if (copyFile(mainPath, damaged, false))
            showWarning(storeText("The address book was damaged; it is kept as \"%1\" and its "
                                  "backup is read in its place.")
                                .arg(damaged));
        else
            showWarning(storeText("The address book \"%1\" is damaged and could not be kept.")
                                .arg(mainPath));
        const bool result = loadContacts(true);
        repairContactParents();
        return result;
    }
    repairContactParents();
    // The backup is the file just read: written from the bytes in hand
    // rather than read from disk a second time, and only when it does not
    // hold them already (every start after a run that changed nothing).
    if (!fileHolds(backupPath, data) && !writeFileAtomically(backupPath, data))
        showWarning(storeText("Unable to backup address book"));
    return true;
}

bool loadLegacyAddressBook(bool fromBackup)
{
    const QString mainPath = configPath(kLegacy);
    if (mainPath.isEmpty())
        return false;
    const QString backupPath = mainPath + kBackupSuffix;
    const QString path = fromBackup ? backupPath : mainPath;
    QByteArray data;
    switch (readWholeFile(path, data)) {
    case ReadResult::Missing:
        return fromBackup ? true : loadLegacyAddressBook(true);
    case ReadResult::Unreadable:
        showWarning(storeText("Unable to read address book"));
        return false;
    case ReadResult::Read:
        break;
    }
    destroyAllEntries();
    const QString text = decodeContactText(data);
    const QList<QStringView> lines = linesOf(text);
    setLastContactId(lines.isEmpty() ? 0 : numberOf(lines.first()));
    bool whole = false;
    LoadState state;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i) == u"end") {
            whole = true;
            break;
        }
        const QList<QStringView> fields = lines.at(i).split(u'\t');
        if (fields.size() < 2)
            continue;
        Fields r;
        bool ok = false;
        const int id = fields.at(0).toInt(&ok);
        r.id = ok && id > 0 ? quint32(id) : 0;
        r.name = fields.at(1).toString();
        r.address = fields.value(2).toString();
        r.org = fields.value(3).toString();
        r.alias = fields.value(4).toString();
        for (qsizetype f = 5; f < fields.size(); ++f) {
            const QStringView tagged = fields.at(f);
            if (tagged.startsWith(u'F'))
                r.flags = numberOf(tagged.mid(1));
            else if (tagged.startsWith(u'S'))
                r.extras.sample = tagged.mid(1).toString();
        }
        buildEntry(std::move(r), state);
    }
    repairContactParents();
    if (fromBackup)
        return true;
    if (!whole)
        return loadLegacyAddressBook(true);
    if (!copyFile(mainPath, backupPath, false))
        showWarning(storeText("Unable to backup address book"));
    return true;
}
