#include "addressbook/ContactStore.h"

#include "addressbook/Contact.h"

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

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString storeText(const char *text)
{
    return QCoreApplication::translate("ContactStore", text);
}

const QString kContacts = QStringLiteral("Contacts");
const QString kLegacy = QStringLiteral("AddressBook");
const QString kBackupSuffix = QStringLiteral(".backup");

// The text fields in writing order, with their keywords.
struct TextField
{
    const char *keyword;
    QString Contact::*own = nullptr;
    QString ContactDetails::*detail = nullptr;
    bool work = false;
};

// A record as read, before it becomes an entry.
struct Record
{
    quint32 id = 0;
    quint32 flags = 0;
    quint32 parent = 0;
    QDate birthdate;
    QString title, name, surname, address, org, alias, sample, charset, jobtitle, department, notes;
    ContactDetails home, work;
};

struct RecordField
{
    const char *keyword;
    QString Record::*field = nullptr;
    QString ContactDetails::*detail = nullptr;
    bool work = false;
};

const RecordField kFields[] = {
        {"alias ", &Record::alias},
        {"title ", &Record::title},
        {"name ", &Record::name},
        {"surname ", &Record::surname},
        {"address ", &Record::address},
        {"org ", &Record::org},
        {"sample ", &Record::sample},
        {"charset ", &Record::charset},
        {"homeaddress ", nullptr, &ContactDetails::address},
        {"homeaddress2 ", nullptr, &ContactDetails::address2},
        {"homeaddress3 ", nullptr, &ContactDetails::address3},
        {"hometown ", nullptr, &ContactDetails::town},
        {"homecounty ", nullptr, &ContactDetails::county},
        {"homepostcode ", nullptr, &ContactDetails::postcode},
        {"homecountry ", nullptr, &ContactDetails::country},
        {"homephone ", nullptr, &ContactDetails::phone},
        {"homefax ", nullptr, &ContactDetails::fax},
        {"homemobile ", nullptr, &ContactDetails::mobile},
        {"homeemail ", nullptr, &ContactDetails::email},
        {"homeurl ", nullptr, &ContactDetails::url},
        {"workaddress ", nullptr, &ContactDetails::address, true},
        {"workaddress2 ", nullptr, &ContactDetails::address2, true},
        {"workaddress3 ", nullptr, &ContactDetails::address3, true},
        {"worktown ", nullptr, &ContactDetails::town, true},
        {"workcounty ", nullptr, &ContactDetails::county, true},
        {"workpostcode ", nullptr, &ContactDetails::postcode, true},
        {"workcountry ", nullptr, &ContactDetails::country, true},
        {"workphone ", nullptr, &ContactDetails::phone, true},
        {"workfax ", nullptr, &ContactDetails::fax, true},
        {"workmobile ", nullptr, &ContactDetails::mobile, true},
        {"workemail ", nullptr, &ContactDetails::email, true},
        {"workurl ", nullptr, &ContactDetails::url, true},
        {"jobtitle ", &Record::jobtitle},
        {"department ", &Record::department},
        {"notes ", &Record::notes},
};

// The text field whose keyword (blank included) starts the line, or null.
// Looked up by a view of the line's bytes: no allocation per line on load.
const RecordField *fieldForLine(QByteArrayView line)
{
    static const QHash<QByteArrayView, const RecordField *> byKeyword = [] {
        QHash<QByteArrayView, const RecordField *> table;
        for (const RecordField &field : kFields)
            table.insert(QByteArrayView(field.keyword), &field);
        return table;
    }();
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0)
        return nullptr;
    return byKeyword.value(line.first(blank + 1));
}

// The record's field of a keyword; const with a const record.
template<typename R>
auto &fieldOf(R &record, const RecordField &field)
{
    if (field.field)
        return record.*(field.field);
    return (field.work ? record.work : record.home).*(field.detail);
}

Record recordOf(const Contact *c)
{
    Record r;
    r.id = c->id();
    r.flags = c->flags();
    r.parent = c->parent();
    r.birthdate = c->birthdate();
    r.title = c->title();
    r.name = c->name();
    r.surname = c->surname();
    r.address = c->address();
    r.org = c->org();
    r.alias = c->alias();
    r.sample = c->sample();
    r.charset = c->charset();
    r.jobtitle = c->jobtitle();
    r.department = c->department();
    r.notes = c->notes();
    r.home = c->home();
    r.work = c->work();
    return r;
}

// Builds the entry of a record. Ids must stay unique, or parents, shares
// and deletions would reach the wrong entry: a record whose id was already
// read (the book was emptied before reading, so it holds exactly the ids
// read), or that has none, gets the next id (which marks the book changed),
// as does a shared entry that would show itself.
void buildEntry(Record &r)
{
    bool ok = false;
    if ((r.flags & Contact::Shared) && r.address.toUInt(&ok) == r.id && ok)
        r.id = 0;
    if (r.id != 0 && findContactById(r.id))
        r.id = 0;
    if (r.id != 0 && r.id > lastContactId())
        setLastContactId(r.id);
    // The list owns the entry.
    new Contact(r.id, r.title, r.name, r.surname, r.address, r.org, r.alias, r.flags, r.sample,
                r.home, r.work, r.jobtitle, r.department, r.notes, r.parent, r.birthdate,
                r.charset);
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
bool readContactsText(const QByteArray &data)
{
    QByteArrayView bytes(data);
    QByteArray converted;
    if (QUtf8StringView(data).isValidUtf8()) {
        // The decoder drops a byte-order mark at the start.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
    } else {
        converted = decodeContactText(data).toUtf8();
        bytes = converted;
    }
    // Room for every record at once: the book's indexes then never grow
    // and rehash while the entries arrive.
    reserveContacts(bytes.count("endcontact"));
    ByteLines lines(bytes);
    QByteArrayView line;
    if (!lines.next(line))
        return false;
    setLastContactId(numberOf(line));
    Record record;
    bool open = false;
    while (lines.next(line)) {
        if (line == "end")
            return true;
        if (line == "endcontact") {
            buildEntry(record);
            record = Record();
            open = false;
            continue;
        }
        open = true;
        if (line.startsWith("contact "))
            record.id = numberOf(line.sliced(8));
        else if (line.startsWith("flags "))
            record.flags = numberOf(line.sliced(6));
        else if (line.startsWith("parent "))
            record.parent = numberOf(line.sliced(7));
        else if (line.startsWith("birthdate "))
            record.birthdate = dateOf(QString::fromUtf8(line.sliced(10)));
        else if (const RecordField *field = fieldForLine(line))
            fieldOf(record, *field)
                    = unescapeField(QString::fromUtf8(line.sliced(qstrlen(field->keyword))));
    }
    // Cut off: what was read so far stays, the last record too.
    if (open)
        buildEntry(record);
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

namespace {

// Hands the book's text to sink in pieces of about a megabyte, written
// straight as UTF-8 into one buffer that is reused for every piece: a large
// book never stands whole in memory, neither as UTF-16 nor as bytes, and
// no string is built per line.
void produceContactsText(const FileContentSink &sink)
{
    constexpr qsizetype pieceSize = 1024 * 1024;
    QByteArray out;
    out.reserve(pieceSize + pieceSize / 4);
    QStringEncoder utf8(QStringEncoder::Utf8);
    const auto append = [&](QStringView text) {
        const qsizetype at = out.size();
        out.resize(at + text.size() * 3);
        char *end = utf8.appendToBuffer(out.data() + at, text);
        out.truncate(end - out.constData());
    };
    const auto appendLine = [&](const char *keyword, QStringView value) {
        out += keyword;
        append(value);
        out += '\n';
    };
    const auto appendNumberLine = [&](const char *keyword, quint32 value) {
        out += keyword;
        out += QByteArray::number(value);
        out += '\n';
    };
    appendNumberLine("", lastContactId());
    for (const Contact *c : Contact::all()) {
        const Record r = recordOf(c);
        appendNumberLine("contact ", r.id);
        appendNumberLine("flags ", r.flags);
        appendNumberLine("parent ", r.parent);
        if (r.birthdate.isValid())
            appendLine("birthdate ", r.birthdate.toString(Qt::TextDate));
        for (const RecordField &field : kFields) {
            const QString &value = fieldOf(r, field);
            if (!value.isEmpty())
                appendLine(field.keyword, escapeField(value));
        }
        out += "endcontact\n";
        if (out.size() >= pieceSize) {
            if (!sink(out))
                return;
            out.resize(0);
        }
    }
    out += "end\n";
    sink(out);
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
    if (!backupHolds(backupPath, data) && !writeFileAtomically(backupPath, data))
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
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i) == u"end") {
            whole = true;
            break;
        }
        const QList<QStringView> fields = lines.at(i).split(u'\t');
        if (fields.size() < 2)
            continue;
        Record r;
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
                r.sample = tagged.mid(1).toString();
        }
        buildEntry(r);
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
