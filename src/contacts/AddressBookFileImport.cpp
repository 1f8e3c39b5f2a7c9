#include "contacts/AddressBookFileImport.h"

#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "app/BoxPresenter.h"
#include "message/AddressList.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <optional>

namespace {

// The file's lines without their line ends, or nothing (after the warning)
// when it cannot be read.
std::optional<QStringList> readLines(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        showWarning(QCoreApplication::translate("AddressBookFileImport",
                                                "Unable to read address book file"));
        return std::nullopt;
    }
    QString text;
    const auto encoding = QStringConverter::encodingForData(bytes);
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(bytes);
    } else {
        // decodeContactText drops a UTF-8 byte-order mark.
        text = decodeContactText(bytes);
    }
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// A plain entry with the fields these files carry.
void addEntry(const QString &name, const QString &address, const QString &alias,
              const QString &org, const QString &notes, quint32 parent)
{
    new Contact(0, QString(), name, QString(), address, org, alias, 0, QString(),
                ContactDetails(), ContactDetails(), QString(), QString(), notes, parent, QDate(),
                QString());
}

// The address of a field of the comma-separated file, where quotes have no
// meaning: the text between "<" and ">" wherever they stand, so that
// "Paul <paul@pluto.test>" in quotes gives the address inside, as a plain
// Paul <paul@pluto.test> does.
QString csvAddress(const QString &field)
{
    const qsizetype open = field.indexOf(u'<');
    const qsizetype close = open >= 0 ? field.indexOf(u'>', open + 1) : -1;
    if (close >= 0)
        return field.sliced(open + 1, close - open - 1).trimmed();
    return extractAddress(field).trimmed();
}

} // namespace

bool importAgentAddressBook(const QString &path)
{
    const std::optional<QStringList> lines = readLines(path);
    if (!lines)
        return false;
    const QLatin1String namePrefix("Name: ");
    const QLatin1String addressesPrefix("Addresses: ");
    const QLatin1String commentsPrefix("Comments: ");
    QString name;
    QString addresses;
    QString comments;
    bool continuing = false;
    for (const QString &line : *lines) {
        const bool blankLed = line.startsWith(u' ');
        if (blankLed && continuing)
            comments += u'\n' + line.mid(1);
        if (!blankLed)
            continuing = false;
        if (line.startsWith(namePrefix)) {
            if (!name.isEmpty()) {
                addEntry(name, addresses, QString(), QString(), comments, 0);
                addresses.clear();
                comments.clear();
            }
            name = line.mid(namePrefix.size());
        } else if (line.startsWith(addressesPrefix)) {
            addresses = line.mid(addressesPrefix.size());
        } else if (line.startsWith(commentsPrefix)) {
            comments = line.mid(commentsPrefix.size());
            continuing = true;
        }
    }
    if (!name.isEmpty())
        addEntry(name, addresses, QString(), QString(), comments, 0);
    return true;
}

bool importRiscOsAddressBook(const QString &path)
{
    const std::optional<QStringList> lines = readLines(path);
    if (!lines)
        return false;
    // The root folders by name, the first in list order for each name, so
    // a group costs one look-up instead of a walk of the whole book.
    QHash<QString, quint32> folders;
    for (Contact *entry : Contact::all()) {
        if (entry->isFolder() && entry->parent() == 0 && !folders.contains(entry->name()))
            folders.insert(entry->name(), entry->id());
    }
    for (const QString &line : *lines) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 2)
            continue;
        const QString address = extractAddress(fields.at(1)).trimmed();
        if (address.startsWith(u'#'))
            continue;
        const QString group = fields.value(6).trimmed();
        quint32 parent = 0;
        if (!group.isEmpty()) {
            auto found = folders.constFind(group);
            if (found == folders.constEnd())
                found = folders.insert(group, (new Contact(group))->id());
            parent = *found;
        }
        addEntry(fields.at(0).trimmed(), address, fields.value(2).trimmed(), group, QString(),
                 parent);
    }
    return true;
}

bool importPlutoCsv(const QString &path)
{
    const std::optional<QStringList> lines = readLines(path);
    if (!lines)
        return false;
    for (const QString &line : *lines) {
        const QStringList fields = line.split(u',');
        if (fields.size() < 2)
            continue;
        addEntry(fields.at(0).trimmed(), csvAddress(fields.at(1)),
                 fields.value(2).trimmed(), QString(), QString(), 0);
    }
    return true;
}
