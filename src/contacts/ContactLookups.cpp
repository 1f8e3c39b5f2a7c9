#include "contacts/Aliases.h"
#include "contacts/Contact.h"
#include "contacts/ContactIndex.h"
#include "contacts/ContactStore.h"

#include "app/BoxPresenter.h"
#include "app/TextUtils.h"
#include "filters/FilterServices.h"
#include "filters/JunkAddress.h"
#include "message/AddressList.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <climits>

// The look-ups answer as a scan of the list in list order would (the first
// match wins, addresses and aliases ignore case) but read the book's
// indexes, which hold each key's entries in list order.

Contact *findContactByAddress(const QString &address)
{
    if (address.isEmpty())
        return nullptr;
    return contactByAddressKey(address.toLower());
}

Contact *findContactByAlias(const QString &text)
{
    const QString key = text.trimmed().toLower();
    if (key.isEmpty())
        return nullptr;
    return contactByAliasKey(key);
}

QString contactNameForAddress(const QString &address)
{
    // The message list hands over addresses as the headers spell them,
    // blanks around them included.
    const Contact *contact = findContactByAddress(address.trimmed());
    return contact ? contact->displayName(false) : QString();
}

QString contactSampleForAddress(const QString &addressText)
{
    const Contact *contact = findContactByAddress(extractAddress(addressText));
    return contact ? contact->sample() : QString();
}

bool addAddressesToAddressBook(const QString &addressList)
{
    for (const QString &element : splitAddressList(addressList)) {
        const QString address = extractAddress(element).trimmed();
        if (address.isEmpty() || findContactByAddress(address))
            continue;
        QString name = extractDisplayName(element, false, false).trimmed();
        // A quoted display name ("Bar, Bo") is stored as the words it
        // stands for; the address text quotes it again where needed.
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"'))
            && name.endsWith(QLatin1Char('"')))
            name = unquoteString(name, true);
        new Contact(name, address, QString(), true);
    }
    return true;
}

QString Contact::addressText(bool expandInlineList) const
{
    if (m_address.isEmpty())
        return QString();
    if (expandInlineList && m_address.contains(u','))
        return expandAliases(m_address, true);
    if (hasFlag(FileList))
        return m_alias;
    // A name from a message or a card may hold anything: control
    // characters go, and a name with any character that means something
    // in an address is quoted, so it can never add or change a recipient.
    QString name;
    for (const QChar ch : displayName(false)) {
        if (ch.category() != QChar::Other_Control)
            name.append(ch);
    }
    name = name.trimmed();
    if (name.isEmpty() || name == m_address)
        return m_address;
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    const bool needsQuotes = std::any_of(name.cbegin(), name.cend(),
                                         [](QChar ch) { return specials.contains(ch); });
    if (needsQuotes)
        name = quoteString(name, true);
    return name + QLatin1String(" <") + m_address + u'>';
}

namespace {

QSet<Contact *> &markedEntries()
{
    static QSet<Contact *> marked;
    return marked;
}

// One outside call's state. Each entry's expansion is worked out once per
// call and reused: aliases that name each other several times per level
// would otherwise take exponential time. A result is only reused when it
// does not depend on the chain above the entry, that is when every loop
// met inside it led back to the entry itself or below.
struct Expansion
{
    AliasLoopReport report;
    bool boxShown = false;
    QHash<Contact *, int> depthOnChain;
    QHash<Contact *, QString> done;
};

void reportLoop(Expansion &run)
{
    if (run.boxShown)
        return;
    run.boxShown = true;
    if (run.report == AliasLoopReport::Quiet)
        return;
    showMessage(1,
                QCoreApplication::translate("Aliases",
                                            "One or more of your aliases refers to itself\n"
                                            "(possibly through other aliases).  The alias\n"
                                            "has not been expanded any further."));
}

QString expandText(const QString &text, Expansion &run, int depth, int &loopDepth);

QString expandEntry(Contact *entry, Expansion &run, int depth, int &loopDepth)
{
    const auto known = run.done.constFind(entry);
    if (known != run.done.cend())
        return *known;
    entry->visited = true;
    markedEntries().insert(entry);
    run.depthOnChain.insert(entry, depth);
    int innerLoop = INT_MAX;
    QString result;
    if (entry->hasFlag(Contact::FileList)) {
        result = expandListFile(entry->listFile());
    } else {
        const QString address = entry->emailAddress();
        const QString expanded = expandText(address, run, depth + 1, innerLoop);
        if (expanded != address)
            result = expanded;
        else if (!address.contains(u',') && !entry->displayName(false).isEmpty())
            result = entry->addressText(false);
        else
            result = address.trimmed();
    }
    entry->visited = false;
    markedEntries().remove(entry);
    run.depthOnChain.remove(entry);
    if (innerLoop >= depth)
        run.done.insert(entry, result);
    loopDepth = std::min(loopDepth, innerLoop);
    return result;
}

QString expandText(const QString &text, Expansion &run, int depth, int &loopDepth)
{
    if (text.isEmpty())
        return QString();
    QStringList out;
    for (const QString &part : splitAddressList(text)) {
        const QString trimmed = part.trimmed();
        Contact *entry = findContactByAlias(trimmed);
        if (!entry || (!entry->hasFlag(Contact::FileList) && entry->emailAddress().isEmpty())) {
            out.append(trimmed);
            continue;
        }
        if (entry->visited) {
            reportLoop(run);
            loopDepth = std::min(loopDepth, run.depthOnChain.value(entry, 0));
            continue;
        }
        out.append(expandEntry(entry, run, depth, loopDepth));
    }
    return out.join(QLatin1String(", "));
}

} // namespace

QString expandAliases(const QString &text, bool resetMarks, AliasLoopReport report)
{
    if (text.isEmpty())
        return QString();
    if (resetMarks) {
        // Every mark set is cleared on the way back, so only marks left by
        // a caller that set them itself can remain: those are cleared
        // without walking the whole book.
        for (Contact *entry : std::as_const(markedEntries()))
            entry->visited = false;
        markedEntries().clear();
    }
    Expansion run;
    run.report = report;
    int loopDepth = INT_MAX;
    return expandText(text, run, 0, loopDepth);
}

QString expandListFile(const QString &path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showInformation(
                QCoreApplication::translate("Aliases", "Unable to expand distribution list"));
        return QString();
    }
    QString text = decodeContactText(file.readAll());
    text.remove(u'\r');
    return text.split(u'\n', Qt::SkipEmptyParts).join(QLatin1String(", "));
}

QList<Contact *> contactsWithBirthday(const QDate &date)
{
    return contactsBornOn(date.month(), date.day());
}

namespace {

bool addressBookKnows(const QString &address)
{
    return findContactByAddress(address) != nullptr;
}

} // namespace

void installAddressBookServices()
{
    FilterServices services = filterServices();
    services.addAddressesToAddressBook = addAddressesToAddressBook;
    setFilterServices(services);
    setJunkContactLookup(addressBookKnows);
}
