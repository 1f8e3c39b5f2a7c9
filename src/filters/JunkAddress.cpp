/*
 * Keeps two maps of address entries, the senders and the own addresses, in step with a text file
 * and answers match queries against them. An entry joins its map in its constructor and leaves it
 * in its destructor, so creating or deleting one is the whole edit; both also set the shared dirty
 * flag and tell the observer, if set. Queries walk a map until an entry matches. Loading rebuilds
 * both maps through the same create call and then clears the flag, which saving checks first.
 */
#include "filters/JunkAddress.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/SafeFile.h"
#include "message/AddressList.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>

namespace {

struct AddressLists
{
    // The maps hold plain pointers and do not free them: an entry lives until it is deleted,
    // replaced or cleared. Each key is the entry's own text, and the map's key order is also the
    // order of the file and of the walks.
    QMap<QString, JunkAddress *> senders;
    QMap<QString, JunkAddress *> own;
    bool dirty = false;
    JunkAddressObserver *observer = nullptr;
    JunkContactLookup contacts = nullptr;
};

AddressLists &addressLists()
{
    static AddressLists l;
    return l;
}

QMap<QString, JunkAddress *> &listOf(bool own)
{
    return own ? addressLists().own : addressLists().senders;
}

QString addressTr(const char *text)
{
    return QCoreApplication::translate("JunkAddress", text);
}

QChar foldedChar(QChar c)
{
    return c.toCaseFolded();
}

// One "[...]" set at pattern[i] (just past the "["): whether c is in it,
// and where the pattern goes on; false from the return when the set is
// not closed.
bool matchSet(QStringView pattern, qsizetype &i, QChar c, bool &inSet)
{
    qsizetype k = i;
    bool negate = false;
    if (k < pattern.size() && (pattern[k] == QLatin1Char('!') || pattern[k] == QLatin1Char('^'))) {
        negate = true;
        ++k;
    }
    const QChar f = foldedChar(c);
    bool found = false;
    // A "]" in first place, also after "!" or "^", is a member of the set and does not close it.
    // So "[]]" matches "]", while "[]" alone counts as unclosed.
    bool first = true;
    while (k < pattern.size() && (first || pattern[k] != QLatin1Char(']'))) {
        first = false;
        QChar low = pattern[k];
        QChar high = low;
        // A "-" makes a range only between two members; in "[a-]" it stands for itself.
        if (k + 2 < pattern.size() && pattern[k + 1] == QLatin1Char('-')
            && pattern[k + 2] != QLatin1Char(']')) {
            high = pattern[k + 2];
            k += 3;
        } else {
            ++k;
        }
        // Both tests are needed. The folded one lets "B" match "[a-c]". The plain one serves
        // ranges whose ends fold out of order: "[Z-_]" folds to "z" up to "_", which is empty, yet
        // "Z" itself must still match.
        if ((f >= foldedChar(low) && f <= foldedChar(high)) || (c >= low && c <= high))
            found = true;
    }
    if (k >= pattern.size())
        return false;
    i = k + 1;
    // For "[!a-c]" and "d", found is false and negate true, so the character is accepted.
    inSet = found != negate;
    return true;
}

bool setsClosed(QStringView pattern)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('['))
            continue;
        // Whether a set closes does not depend on the character tested, so a space serves as a
        // dummy.
        qsizetype k = i + 1;
        bool inSet = false;
        if (!matchSet(pattern, k, QLatin1Char(' '), inSet))
            return false;
        // k is just past the "]"; one less makes up for the loop's own increment.
        i = k - 1;
    }
    return true;
}

// approved is 1 or 0 to consider only entries with that flag; a negative value considers them all.
bool anyMatches(bool own, const QString &address, int approved)
{
    const QStringView text(address);
    for (JunkAddress *entry : std::as_const(listOf(own))) {
        if (approved >= 0 && entry->isApproved() != bool(approved))
            continue;
        if (entry->matches(text))
            return true;
    }
    return false;
}

void nextOf(bool own, JunkAddress **entry, bool *more)
{
    // The position is the text of the last entry given, so entries added or
    // removed between two steps cannot make the walk skip or repeat one.
    static QString positions[2];
    // Each list has a single position, so two walks of the same list at one time would disturb
    // each other.
    QString &position = positions[own ? 1 : 0];
    const QMap<QString, JunkAddress *> &list = listOf(own);
    *entry = nullptr;
    if (list.isEmpty())
        return;
    const auto it = *more ? list.upperBound(position) : list.begin();
    *more = it != list.end();
    if (*more) {
        position = it.key();
        *entry = it.value();
    }
}

QString sendersPath(bool backup)
{
    return configPathOrEmpty(backup ? QStringLiteral("Senders.backup") : QStringLiteral("Senders"),
                             false);
}

bool isSetFlag(QStringView field)
{
    // Any nonzero number counts as set; text that is not a number counts as clear.
    bool ok = false;
    const qlonglong value = field.trimmed().toLongLong(&ok);
    return ok && value != 0;
}

} // namespace

JunkAddressObserver::~JunkAddressObserver() = default;

void setJunkAddressObserver(JunkAddressObserver *observer)
{
    addressLists().observer = observer;
}

bool JunkAddress::isStorable(QStringView address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u == '\t' || u == '\r' || u == '\n' || u == 0)
            return false;
    }
    return true;
}

JunkAddress *JunkAddress::create(const QString &address, bool own, bool approved, bool automatic)
{
    if (!isStorable(address))
        return nullptr;
    return new JunkAddress(address, own, approved, automatic);
}

JunkAddress::JunkAddress(const QString &address, bool own, bool approved, bool automatic)
    : m_address(address), m_own(own), m_approved(approved), m_automatic(automatic)
{
    QMap<QString, JunkAddress *> &list = listOf(own);
    // The old entry must go before the insert: its destructor looks itself up under this same key
    // and erases it. Deleting null, when there is no such entry, does nothing.
    delete list.value(address);
    list.insert(address, this);
    addressLists().dirty = true;
    if (addressLists().observer)
        addressLists().observer->senderAdded(this);
}

JunkAddress::~JunkAddress()
{
    // The observer is told first, while the entry is still listed and its fields can be read.
    if (addressLists().observer)
        addressLists().observer->senderRemoved(this);
    QMap<QString, JunkAddress *> &list = listOf(m_own);
    const auto it = list.constFind(m_address);
    // Erases only if the map still points to this very entry, so another one under the same text
    // stays.
    if (it != list.cend() && it.value() == this)
        list.erase(it);
    addressLists().dirty = true;
}

bool JunkAddress::matches(QStringView address) const
{
    // Equality comes first so that a text with an unclosed "[" can still match itself.
    return QStringView(m_address) == address || junkPatternMatches(m_address, address);
}

bool junkPatternMatches(QStringView pattern, QStringView address)
{
    // An empty pattern is no pattern: it must never stand for everyone.
    if (pattern.isEmpty() || !setsClosed(pattern))
        return false;
    // Greedy matching with one step back to the last "*": linear for
    // patterns without sets, and never exponential.
    qsizetype p = 0;
    qsizetype a = 0;
    // starP is the pattern position just after the last "*", or -1 before one is met; starA is
    // where the text after that "*" is currently tried. With "*ab" and "aab", "a" matches, then
    // "b" fails against the second "a"; the match resumes at "ab" from address position 1 and
    // succeeds.
    qsizetype starP = -1;
    qsizetype starA = 0;
    while (a < address.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == QLatin1Char('*')) {
                starP = ++p;
                starA = a;
                continue;
            }
            if (pc == QLatin1Char('?')) {
                ++p;
                ++a;
                continue;
            }
            if (pc == QLatin1Char('[')) {
                qsizetype next = p + 1;
                bool inSet = false;
                if (matchSet(pattern, next, address[a], inSet) && inSet) {
                    p = next;
                    ++a;
                    continue;
                }
            } else if (foldedChar(pc) == foldedChar(address[a])) {
                ++p;
                ++a;
                continue;
            }
        }
        if (starP < 0)
            return false;
        // Lets the last "*" swallow one more character and tries the rest of the pattern again
        // from there.
        p = starP;
        a = ++starA;
    }
    // The address is used up; only "*" can match nothing, so any other remaining pattern character
    // means failure.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool isApprovedSender(const QString &address)
{
    return anyMatches(false, address, 1);
}

bool isBlockedSender(const QString &address)
{
    return anyMatches(false, address, 0);
}

bool isOwnAddress(const QString &address)
{
    return anyMatches(true, address, 1);
}

bool isAddressedToOwnAddress(const QString &addressList)
{
    if (addressLists().own.isEmpty())
        return false;
    for (const QString &element : splitAddressList(addressList)) {
        // An element may carry a display name, so it is reduced to its address before the lookup.
        if (isOwnAddress(extractAddress(element)))
            return true;
    }
    return false;
}

void setJunkContactLookup(JunkContactLookup lookup)
{
    addressLists().contacts = lookup;
}

bool junkContactKnows(const QString &address)
{
    return addressLists().contacts && addressLists().contacts(address);
}

void addAutomaticSender(const QString &address)
{
    if (configBool(Cfg::JunkCheckContacts) && junkContactKnows(address))
        return;
    if (configBool(Cfg::JunkCheckWhitelist)
        && (isApprovedSender(address) || isBlockedSender(address)))
        return;
    JunkAddress::create(address, false, true, true);
}

void nextSender(JunkAddress **entry, bool *more)
{
    nextOf(false, entry, more);
}

void nextOwnAddress(JunkAddress **entry, bool *more)
{
    nextOf(true, entry, more);
}

void clearJunkAddresses()
{
    for (const bool own : {false, true}) {
        QMap<QString, JunkAddress *> &list = listOf(own);
        // Deleting an entry also erases it from the map, which ends this loop and would invalidate
        // an iterator held across it.
        while (!list.isEmpty())
            delete list.first();
    }
}

bool junkAddressesDirty()
{
    return addressLists().dirty;
}

bool saveSenders()
{
    if (!addressLists().dirty)
        return true;
    QByteArray data;
    for (const bool own : {false, true}) {
        for (const JunkAddress *entry : std::as_const(listOf(own))) {
            data += entry->address().toUtf8();
            data += entry->isOwn() ? "\t1" : "\t0";
            data += entry->isApproved() ? "\t1" : "\t0";
            data += entry->isAutomatic() ? "\t1\n" : "\t0\n";
        }
    }
    data += "end\n";
    const QString path = sendersPath(false);
    QString error;
    // Without a configuration path error stays empty, so only the general warning appears. Either
    // failure leaves the dirty flag set.
    if (path.isEmpty() || !writeFileAtomically(path, data, &error)) {
        if (!error.isEmpty())
            qWarning("Senders save failed: %s", qPrintable(error));
        showWarning(addressTr("Unable to write senders"));
        return false;
    }
    addressLists().dirty = false;
    return true;
}

bool loadSenders(bool fromBackup, bool *complete)
{
    if (complete)
        *complete = false;
    // The file is opened before the lists are cleared, so a failed open leaves the present entries
    // untouched.
    QFile file(sendersPath(fromBackup));
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(addressTr("Unable to read senders"));
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    clearJunkAddresses();
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // A file edited on another system may end its lines with CR LF; an
        // address never holds a CR.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The whole line is compared, so an entry whose address is "end" is not mistaken for the
        // marker: its line goes on with a TAB.
        if (line == QLatin1String("end")) {
            if (complete)
                *complete = true;
            break;
        }
        const QList<QStringView> fields = line.split(QLatin1Char('\t'));
        // Lines with fewer than three fields are skipped; a missing fourth field means the entry
        // is not automatic.
        if (fields.size() < 3)
            continue;
        JunkAddress::create(fields[0].toString(), isSetFlag(fields[1]), isSetFlag(fields[2]),
                            fields.size() > 3 && isSetFlag(fields[3]));
    }
    // Creating and clearing entries set the flag, though the lists now mirror what was read.
    addressLists().dirty = false;
    return true;
}

bool loadSendersAtStartup()
{
    const QString path = sendersPath(false);
    const QString backup = sendersPath(true);
    if (path.isEmpty() || backup.isEmpty())
        return false;
    bool complete = false;
    if (QFile::exists(path)) {
        if (!loadSenders(false, &complete))
            return false;
        // Only a file read up to its "end" line replaces the backup, so a truncated one cannot
        // overwrite it. A failed copy warns but does not fail the load.
        if (complete && !copyFile(path, backup, false))
            showWarning(addressTr("Unable to backup senders file"));
    }
    // Reached when "Senders" is absent or incomplete; loading the backup discards the entries of a
    // partial read. With no backup those entries stay, and with neither file the lists stay as
    // they were and the result is true.
    if (!complete && QFile::exists(backup)) {
        if (!loadSenders(true))
            return false;
        // A damaged "Senders" is written again from the backup's entries at
        // the next save, and the backup itself stays as it is.
        if (QFile::exists(path))
            addressLists().dirty = true;
    }
    return true;
}
