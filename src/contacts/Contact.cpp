#include "contacts/Contact.h"

#include "contacts/CalendarRefreshBatch.h"
#include "contacts/ContactIndex.h"
#include "contacts/ContactKeyIndex.h"
#include "contacts/ContactListView.h"
#include "contacts/ContactStore.h"

#include "app/Config.h"
#include "app/TextUtils.h"
#include "message/AddressList.h"

#include <QCollator>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

// The process-wide book: the list that owns the entries, the id counter,
// the changed flag and the look-up indexes. Every index maps a key to the
// entries holding it in list order, so "the first match" of a linear scan
// is the first element of the key's list.
class ContactBook
{
public:
    QList<Contact *> list;
    quint32 lastId = 0;
    bool dirty = false;
    quint64 nextOrder = 1;
    // Rises whenever an index changes (an entry added, removed, or a field
    // that an index holds changed): what was looked up before is stale.
    quint64 generation = 1;

    // Nearly every key is held by one entry: that one lives in the index's
    // own group, so indexing a large book costs no allocation per entry and
    // index.
    using Entries = ContactKeyIndex<quint32>::Entries;

    ContactKeyIndex<quint32> byId;
    ContactKeyIndex<QString> byAddress;
    ContactKeyIndex<QString> byAlias;
    ContactKeyIndex<quint32> bySharedId; // shared entries by the id they show
    ContactKeyIndex<quint32> byParent;
    ContactKeyIndex<int> byBirthday; // month * 100 + day

    static ContactBook &instance()
    {
        static ContactBook book;
        return book;
    }

    template<typename Key>
    static void insertOrdered(ContactKeyIndex<Key> &index, const Key &key, Contact *c)
    {
        Entries &entries = index[key];
        // Inserting into a full array grows it by one element only: the
        // long lists (the root's children) double instead.
        if (entries.size() == entries.capacity())
            entries.reserve(entries.size() * 2);
        // A new entry has the highest order number: it goes last, found
        // without a search through the long lists.
        if (entries.isEmpty() || entries.last()->m_order < c->m_order) {
            entries.append(c);
            return;
        }
        const auto at = std::upper_bound(
                entries.begin(), entries.end(), c,
                [](const Contact *a, const Contact *b) { return a->m_order < b->m_order; });
        entries.insert(at, c);
    }

    template<typename Key>
    static void removeFrom(ContactKeyIndex<Key> &index, const Key &key, Contact *c)
    {
        Entries *const found = index.find(key);
        if (!found)
            return;
        // The lists are in rising order numbers: a binary search keeps
        // removals from the long lists (the root's children) cheap.
        const auto at = std::lower_bound(
                found->begin(), found->end(), c,
                [](const Contact *a, const Contact *b) { return a->m_order < b->m_order; });
        if (at != found->end() && *at == c)
            found->erase(at);
        else
            found->removeAll(c);
        if (found->isEmpty())
            index.remove(key);
    }

    // The address key of an entry with the flags and address field: a
    // folder and a file list (whose field is a path) have none.
    static QString addressKey(quint32 flags, const QString &address)
    {
        if (flags & (Contact::Folder | Contact::FileList))
            return QString();
        return address.toLower();
    }
    static QString addressKey(const Contact *c) { return addressKey(c->m_flags, c->m_address); }

    // Whether the alias field is one alias, its key the word lowered, as
    // nearly every alias is; else a list to split.
    static bool isSingleAlias(const QString &alias)
    {
        return !alias.contains(u',') && !alias.contains(u'"');
    }

    // Calls visit with each distinct alias key of the entry.
    template<typename Visit>
    static void forEachAliasKey(const Contact *c, Visit visit)
    {
        if (c->m_alias.isEmpty())
            return;
        // Most aliases are one plain word: no list to split or to make, which
        // spares an allocation per entry when a large book is indexed.
        if (isSingleAlias(c->m_alias)) {
            const QString key = c->m_alias.trimmed().toLower();
            if (!key.isEmpty())
                visit(key);
            return;
        }
        QStringList keys;
        for (const QString &part : splitAddressList(c->m_alias))
            keys.append(part.trimmed().toLower());
        keys.removeDuplicates();
        for (const QString &key : std::as_const(keys))
            visit(key);
    }

    static std::optional<quint32> sharedKey(const Contact *c)
    {
        if (!c->isShared())
            return std::nullopt;
        bool ok = false;
        const quint32 id = c->m_address.toUInt(&ok);
        return ok ? std::optional<quint32>(id) : std::nullopt;
    }

    static int birthdayKey(const QDate &date) { return date.month() * 100 + date.day(); }

    // Which indexes a change of a field touches.
    enum Index {
        Id = 1,
        Address = 2,
        Alias = 4,
        Sharing = 8,
        Parent = 16,
        Birthday = 32,
        All = 63
    };

    void unindex(Contact *c, int which)
    {
        ++generation;
        if (which & Id)
            removeFrom(byId, c->m_id, c);
        if (which & Address) {
            const QString key = addressKey(c);
            if (!key.isEmpty())
                removeFrom(byAddress, key, c);
        }
        if (which & Alias)
            forEachAliasKey(c, [&](const QString &key) { removeFrom(byAlias, key, c); });
        if (which & Sharing) {
            if (const auto key = sharedKey(c))
                removeFrom(bySharedId, *key, c);
        }
        if (which & Parent)
            removeFrom(byParent, c->m_parent, c);
        if ((which & Birthday) && c->m_birthdate.isValid())
            removeFrom(byBirthday, birthdayKey(c->m_birthdate), c);
    }

    void index(Contact *c, int which)
    {
        ++generation;
        if (which & Id)
            insertOrdered(byId, c->m_id, c);
        if (which & Address) {
            const QString key = addressKey(c);
            if (!key.isEmpty())
                insertOrdered(byAddress, key, c);
        }
        if (which & Alias)
            forEachAliasKey(c, [&](const QString &key) { insertOrdered(byAlias, key, c); });
        if (which & Sharing) {
            if (const auto key = sharedKey(c))
                insertOrdered(bySharedId, *key, c);
        }
        if (which & Parent)
            insertOrdered(byParent, c->m_parent, c);
        if ((which & Birthday) && c->m_birthdate.isValid())
            insertOrdered(byBirthday, birthdayKey(c->m_birthdate), c);
    }

    void removeFromList(Contact *c)
    {
        // The list is in rising order numbers, so the entry is found by
        // binary search and deleting many entries stays near linear.
        const auto at = std::lower_bound(
                list.begin(), list.end(), c,
                [](const Contact *a, const Contact *b) { return a->m_order < b->m_order; });
        if (at != list.end() && *at == c)
            list.erase(at);
        else
            list.removeAll(c);
    }

    // Runs change between unindexing and indexing again the given indexes.
    template<typename Change>
    static void reindex(Contact *c, int which, Change change)
    {
        ContactBook &book = instance();
        const bool listed = c->m_order != 0;
        if (listed)
            book.unindex(c, which);
        change();
        if (listed)
            book.index(c, which);
    }
};

namespace {

ContactBook &book()
{
    return ContactBook::instance();
}

void markChanged()
{
    book().dirty = true;
}

// Walks up from entry through the parents; false when the walk meets a
// parent cycle (so callers never loop on damaged data).
bool isInside(const Contact *entry, quint32 ancestorId)
{
    QSet<quint32> seen;
    quint32 parent = entry->parent();
    while (parent != 0) {
        if (parent == ancestorId)
            return true;
        if (seen.contains(parent))
            return false;
        seen.insert(parent);
        const Contact *up = findContactById(parent);
        if (!up)
            return false;
        parent = up->parent();
    }
    return false;
}

} // namespace

Contact::Contact(Fields &&fields)
    : m_name(std::move(fields.name)),
      m_surname(std::move(fields.surname)),
      m_address(std::move(fields.address)),
      m_org(std::move(fields.org)),
      m_alias(std::move(fields.alias)),
      m_parent(fields.parent),
      m_birthdate(fields.birthdate),
      m_flags(fields.flags)
{
    if (!fields.stored.bytes.isNull())
        m_stored = std::move(fields.stored);
    else if (!fields.extras.isEmpty())
        m_extras = std::make_unique<Extras>(std::move(fields.extras));
    setAll(fields.id);
}

Contact::Contact(quint32 id, const QString &title, const QString &name, const QString &surname,
                 const QString &address, const QString &org, const QString &alias, quint32 flags,
                 const QString &sample, const ContactDetails &home, const ContactDetails &work,
                 const QString &jobtitle, const QString &department, const QString &notes,
                 quint32 parent, const QDate &birthdate, const QString &charset)
    : Contact(Fields{id,
                     flags,
                     parent,
                     birthdate,
                     name,
                     surname,
                     address,
                     org,
                     alias,
                     Extras{title, sample, jobtitle, department, notes, charset, home, work},
                     {}})
{ }

Contact::Contact(const QString &displayName, const QString &address, const QString &org,
                 bool automatic)
    : m_address(address), m_org(org), m_flags(automatic ? quint32(Automatic) : 0u)
{
    const qsizetype blank = displayName.lastIndexOf(u' ');
    if (blank < 0) {
        m_surname = displayName;
    } else {
        m_name = displayName.left(blank);
        m_surname = displayName.mid(blank + 1);
    }
    setAll(0);
}

Contact::Contact(const QString &folderName) : m_name(folderName), m_flags(Folder)
{
    setAll(0);
}

Contact::Contact(const Contact *other)
    : m_name(other->m_name),
      m_surname(other->m_surname),
      m_address(other->m_address),
      m_org(other->m_org),
      m_alias(other->m_alias),
      m_birthdate(other->m_birthdate),
      m_flags(other->m_flags & ~quint32(Shared))
{
    copyExtrasOf(*other);
    setAll(0);
}

Contact::Contact(quint32 sharedId) : m_address(QString::number(sharedId)), m_flags(Shared)
{
    setAll(0);
}

Contact::Contact(const ContactCard &card)
{
    ContactCard split = card;
    split.splitAddressLines();
    m_name = split.name;
    m_surname = split.surname;
    m_address = split.address;
    m_org = split.org;
    m_birthdate = split.birthdate;
    Extras extras;
    extras.title = split.title;
    extras.jobtitle = split.jobtitle;
    extras.department = split.department;
    extras.notes = split.notes;
    extras.home = split.home;
    extras.work = split.work;
    if (!extras.isEmpty())
        m_extras = std::make_unique<Extras>(std::move(extras));
    setAll(0);
}

void Contact::setAll(quint32 id)
{
    ContactBook &b = book();
    const bool issued = id == 0;
    m_id = issued ? ++b.lastId : id;
    m_order = b.nextOrder++;
    b.list.append(this);
    b.index(this, ContactBook::All);
    visited = false;
    if (issued) {
        markChanged();
        ContactListView::contactAdded(this);
    }
}

Contact::~Contact()
{
    ContactListView::contactRemoved(this);
    // Birthdays shown in the calendar go with the entry.
    AddressBookHooks::refreshCalendar();
    ContactBook &b = book();
    if (m_order != 0) {
        b.unindex(this, ContactBook::All);
        b.removeFromList(this);
        m_order = 0;
    }
    markChanged();
}

void Contact::setTitle(const QString &title)
{
    ownExtras().title = title;
    m_sortKeysValid = false;
}

void Contact::setName(const QString &name)
{
    m_name = name;
    m_sortKeysValid = false;
}

void Contact::setSurname(const QString &surname)
{
    m_surname = surname;
    m_sortKeysValid = false;
}

void Contact::setOrg(const QString &org)
{
    m_org = org;
    m_sortKeysValid = false;
}

void Contact::setAddress(const QString &address)
{
    ContactBook::reindex(this, ContactBook::Address | ContactBook::Sharing,
                         [&] { m_address = address; });
}

void Contact::setAlias(const QString &alias)
{
    ContactBook::reindex(this, ContactBook::Alias, [&] { m_alias = alias; });
}

void Contact::setBirthdate(const QDate &date)
{
    ContactBook::reindex(this, ContactBook::Birthday, [&] { m_birthdate = date; });
}

void Contact::setFlags(quint32 flags)
{
    // The list and folder bits decide whether the address is an e-mail
    // address, the shared bit whether it names another entry.
    ContactBook::reindex(this, ContactBook::Address | ContactBook::Sharing,
                         [&] { m_flags = flags; });
    m_sortKeysValid = false;
}

void Contact::setFlag(quint32 bit, bool on)
{
    setFlags(on ? (m_flags | bit) : (m_flags & ~bit));
}

bool Contact::setParent(Contact *folder, bool automatic)
{
    if (folder == this)
        return false;
    if (folder && (folder->m_id == m_id || isInside(folder, m_id)))
        return false;
    ContactBook::reindex(this, ContactBook::Parent, [&] { m_parent = folder ? folder->m_id : 0; });
    if (!folder)
        setFlag(Automatic, automatic);
    markChanged();
    ContactListView::contactMoved(this, folder);
    return true;
}

QString Contact::displayName(bool withTitle) const
{
    // Built in one allocation (none when one part stands alone): the
    // message list asks for a name per row.
    const QString title = withTitle ? this->title() : QString();
    const QString *parts[] = {&title, &m_name, &m_surname};
    qsizetype size = -1;
    const QString *only = nullptr;
    int count = 0;
    for (const QString *part : parts) {
        if (!part->isEmpty()) {
            size += part->size() + 1;
            only = part;
            ++count;
        }
    }
    if (count <= 1)
        return only ? *only : QString();
    QString name;
    name.reserve(size);
    for (const QString *part : parts) {
        if (part->isEmpty())
            continue;
        if (!name.isEmpty())
            name += u' ';
        name += *part;
    }
    return name;
}

QString Contact::emailAddress() const
{
    return hasFlag(FileList) ? QString() : m_address;
}

QString Contact::listFile() const
{
    return hasFlag(FileList) ? m_address : QString();
}

bool Contact::Extras::isEmpty() const
{
    static const Extras empty;
    return *this == empty;
}

const Contact::Extras &Contact::extras(Extras &scratch) const
{
    if (m_extras)
        return *m_extras;
    if (!m_stored.bytes.isNull()) {
        scratch = readContactExtras(m_stored.lines());
        return scratch;
    }
    static const Extras none;
    return none;
}

Contact::Extras &Contact::ownExtras()
{
    if (!m_extras) {
        Extras scratch;
        m_extras = std::make_unique<Extras>(extras(scratch));
        m_stored = StoredLines();
    }
    return *m_extras;
}

void Contact::copyExtrasOf(const Contact &other)
{
    if (other.m_extras) {
        m_extras = std::make_unique<Extras>(*other.m_extras);
        m_stored = StoredLines();
    } else {
        m_extras.reset();
        m_stored = other.m_stored;
    }
}

// Each getter of an extra decodes the stored lines anew when the entry
// still has them: they are read rarely (the editor, a sound on arrival, the
// composer's charset), and keeping no decoded copy keeps the book's memory
// at what a start-up needs.
QString Contact::title() const
{
    Extras scratch;
    return extras(scratch).title;
}

QString Contact::sample() const
{
    Extras scratch;
    return extras(scratch).sample;
}

QString Contact::jobtitle() const
{
    Extras scratch;
    return extras(scratch).jobtitle;
}

QString Contact::department() const
{
    Extras scratch;
    return extras(scratch).department;
}

QString Contact::notes() const
{
    Extras scratch;
    return extras(scratch).notes;
}

QString Contact::charset() const
{
    Extras scratch;
    return extras(scratch).charset;
}

ContactDetails Contact::home() const
{
    Extras scratch;
    return extras(scratch).home;
}

ContactDetails Contact::work() const
{
    Extras scratch;
    return extras(scratch).work;
}

Contact *Contact::sharingEntry() const
{
    return book().bySharedId.first(m_id);
}

Contact *Contact::resolved()
{
    if (!isShared())
        return this;
    bool ok = false;
    const quint32 shown = m_address.toUInt(&ok);
    return ok ? findContactById(shown) : nullptr;
}

void Contact::handOverToSharingEntry()
{
    Contact *heir = sharingEntry();
    if (!heir)
        return;
    heir->setName(m_name);
    heir->setSurname(m_surname);
    ContactBook::reindex(heir, ContactBook::All & ~ContactBook::Id & ~ContactBook::Parent, [&] {
        heir->m_address = m_address;
        heir->m_flags = m_flags;
        heir->m_alias = m_alias;
        heir->m_birthdate = m_birthdate;
    });
    heir->setOrg(m_org);
    heir->copyExtrasOf(*this);
    retargetSharedEntries(m_id, heir->m_id);
}

const QList<Contact *> &Contact::all()
{
    return book().list;
}

void Contact::clearAll()
{
    // The whole book goes: the indexes are dropped at once instead of
    // entry by entry, and each destructor still tells the trees; the
    // calendar is redrawn once at the end.
    const AddressBookHooks::CalendarRefreshBatch redrawOnce;
    ContactBook &b = book();
    ++b.generation;
    const QList<Contact *> entries = std::exchange(b.list, {});
    for (auto *index : {&b.byId, &b.bySharedId, &b.byParent})
        index->clear();
    b.byAddress.clear();
    b.byAlias.clear();
    b.byBirthday.clear();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        (*it)->m_order = 0;
        delete *it;
    }
}

quint32 lastContactId()
{
    return book().lastId;
}

void setLastContactId(quint32 id)
{
    book().lastId = id;
}

bool contactsDirty()
{
    return book().dirty;
}

void setContactsDirty(bool dirty)
{
    book().dirty = dirty;
}

void reserveContacts(qsizetype count)
{
    ContactBook &b = book();
    b.list.reserve(b.list.size() + count);
    b.byId.reserve(b.byId.size() + count);
    b.byAddress.reserve(b.byAddress.size() + count);
    b.byAlias.reserve(b.byAlias.size() + count);
}

void prefetchContactIndexes(const Contact::Fields &fields)
{
    ContactBook &b = book();
    b.byId.prefetch(fields.id);
    // The keys as the indexes take them; an alias list's slots are simply
    // not fetched ahead.
    if (const QString key = ContactBook::addressKey(fields.flags, fields.address); !key.isEmpty())
        b.byAddress.prefetch(key);
    if (!fields.alias.isEmpty() && ContactBook::isSingleAlias(fields.alias))
        b.byAlias.prefetch(fields.alias.trimmed().toLower());
}

QList<Contact *> allContacts()
{
    return book().list;
}

quint64 contactBookGeneration()
{
    return book().generation;
}

Contact *findContactById(quint32 id)
{
    return book().byId.first(id);
}

void retargetSharedEntries(quint32 fromId, quint32 toId)
{
    const ContactBook::Entries showing = book().bySharedId.value(fromId);
    for (Contact *entry : showing)
        entry->setAddress(QString::number(toId));
    if (!showing.isEmpty())
        book().dirty = true;
}

void deleteContact(Contact *contact)
{
    if (!contact)
        return;
    contact->handOverToSharingEntry();
    Contact *up = contact->parent() != 0 ? findContactById(contact->parent()) : nullptr;
    if (up == contact)
        up = nullptr;
    const ContactBook::Entries children = book().byParent.value(contact->id());
    for (Contact *child : children) {
        if (child == contact)
            continue;
        // A child cannot be moved into itself; on a damaged tree it goes to
        // a root instead of staying under a freed parent.
        if (!child->setParent(up, child->isAutomatic()))
            child->setParent(nullptr, child->isAutomatic());
    }
    delete contact;
}

void repairContactParents()
{
    for (Contact *entry : std::as_const(book().list)) {
        if (entry->parent() != 0 && !findContactById(entry->parent()))
            ContactBook::reindex(entry, ContactBook::Parent, [&] { entry->m_parent = 0; });
    }
    // An entry whose walk upwards comes back to itself lies on a cycle:
    // it goes to its root, which breaks the cycle for the others on it.
    for (Contact *entry : std::as_const(book().list)) {
        if (entry->parent() != 0 && isInside(entry, entry->id()))
            ContactBook::reindex(entry, ContactBook::Parent, [&] { entry->m_parent = 0; });
    }
}

namespace {

QCollator &collator()
{
    static QCollator c;
    return c;
}

} // namespace

ContactSortKey contactSortKey(Contact *contact)
{
    Contact *side = contact ? contact->resolved() : nullptr;
    if (!side)
        return {};
    const bool byFirstName = configBool(Cfg::SortByFirstName);
    if (!side->m_sortKeysValid || side->m_sortKeysByFirstName != byFirstName) {
        QString first = side->surname();
        QString second;
        if (!side->surname().isEmpty() || side->isFolder() || byFirstName) {
            second = side->name();
        } else {
            // No surname: the last word of the name (or of the organisation)
            // stands in for it.
            second = side->displayName(false);
            if (second.isEmpty())
                second = side->org();
            const qsizetype blank = second.lastIndexOf(u' ');
            if (blank < 0) {
                first = second;
                second.clear();
            } else {
                first = second.mid(blank + 1);
                second = second.left(blank);
            }
        }
        side->m_sortKeys[0] = collator().sortKey(lowerCase(first));
        side->m_sortKeys[1] = collator().sortKey(lowerCase(second));
        side->m_sortKeysValid = true;
        side->m_sortKeysByFirstName = byFirstName;
    }
    return {side, byFirstName ? nullptr : &*side->m_sortKeys[0], &*side->m_sortKeys[1]};
}

int compareContactSortKeys(const ContactSortKey &a, const ContactSortKey &b)
{
    if (a.shown == b.shown)
        return 0;
    if (!a.shown)
        return -1;
    if (!b.shown)
        return 1;
    if (a.surname && b.surname) {
        if (const int order = a.surname->compare(*b.surname))
            return order;
    }
    return a.rest->compare(*b.rest);
}

int compareContacts(Contact *a, Contact *b)
{
    return compareContactSortKeys(contactSortKey(a), contactSortKey(b));
}

Contact *addContact(const QString &displayName, const QString &address, const QString &org)
{
    return new Contact(displayName, address, org, false);
}

Contact *contactByAddressKey(const QString &lowerAddress)
{
    return book().byAddress.first(lowerAddress);
}

Contact *contactByAliasKey(const QString &lowerAlias)
{
    return book().byAlias.first(lowerAlias);
}

QList<Contact *> contactsBornOn(int month, int day)
{
    const ContactBook::Entries born = book().byBirthday.value(month * 100 + day);
    return QList<Contact *>(born.cbegin(), born.cend());
}
