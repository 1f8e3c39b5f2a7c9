#pragma once

#include "contacts/ContactCard.h"
#include "contacts/ContactDetails.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCollatorSortKey>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct ContactSortKey;

// One address-book entry: a person or organisation, an inline distribution
// list (several addresses in the address field), a file distribution list
// (the address field names a text file of addresses), a folder, or a
// shared entry (a second appearance of another entry, whose address field
// holds that entry's id). Entries form a tree through their parent ids.
//
// Every entry lives in the one process-wide list, which owns it: the
// constructors append it and issue its id, deleteContact (or a load)
// removes and frees it. The list keeps indexes by id, address, alias,
// sharing and birthday current through the setters, so every field that
// a look-up reads is changed through them.
class Contact
{
public:
    enum Flag : quint32 {
        FileList = 1, // address is the path of a list file
        Folder = 2, // holds other entries
        Automatic = 4, // made by the program; at a root, under its own root
        Shared = 8, // shows the entry whose id is in address
        Encrypt = 16, // encrypt mail to this entry
        RequestReceipts = 32, // ask this entry for receipts
        Sign = 64, // sign mail to this entry
        OverrideSendOptions = 128 // the three bits above and charset replace the defaults
    };
    // The send options under the names the composer uses.
    enum SendFlag : quint32 {
        EncryptFlag = Encrypt,
        ReceiptFlag = RequestReceipts,
        SignFlag = Sign,
        OverrideDefaults = OverrideSendOptions,
    };

    // The texts and blocks that neither a look-up nor the tree's order
    // reads. A plain value.
    struct Extras
    {
        QString title;
        QString sample;
        QString jobtitle;
        QString department;
        QString notes;
        QString charset;
        ContactDetails home;
        ContactDetails work;

        bool isEmpty() const;
        friend bool operator==(const Extras &, const Extras &) = default;
    };

    // Lines of a loaded "Contacts" file that hold an entry's extras, still
    // escaped: a book read at start-up keeps them so until they are asked
    // for, which spares decoding and allocating every text that is never
    // shown. bytes is shared with every entry read from the same file, so
    // holding it costs no copy; the lines lie at [at, at + length).
    struct StoredLines
    {
        QByteArray bytes;
        qsizetype at = 0;
        qsizetype length = 0;

        QByteArrayView lines() const { return QByteArrayView(bytes).sliced(at, length); }
    };

    // Every stored field, moved into an entry in one step (a loader's
    // record). The extras come from stored.lines when bytes is not null,
    // else from extras.
    struct Fields
    {
        quint32 id = 0;
        quint32 flags = 0;
        quint32 parent = 0;
        QDate birthdate;
        QString name;
        QString surname;
        QString address;
        QString org;
        QString alias;
        Extras extras;
        StoredLines stored;
    };

    // Every field; id 0 issues the next id (the book is then changed and the
    // open trees are told), any other id is taken as stored.
    explicit Contact(Fields &&fields);
    Contact(quint32 id, const QString &title, const QString &name, const QString &surname,
            const QString &address, const QString &org, const QString &alias, quint32 flags,
            const QString &sample, const ContactDetails &home, const ContactDetails &work,
            const QString &jobtitle, const QString &department, const QString &notes,
            quint32 parent, const QDate &birthdate, const QString &charset);
    // A person from a display name, cut at its last blank into name and
    // surname.
    Contact(const QString &displayName, const QString &address, const QString &org, bool automatic);
    // A folder.
    explicit Contact(const QString &folderName);
    // A copy of every field under a new id, at a root, never shared.
    explicit Contact(const Contact *other);
    // A shared appearance of the entry with the id.
    explicit Contact(quint32 sharedId);
    // An entry from an outside source's card.
    explicit Contact(const ContactCard &card);
    ~Contact();
    Contact(const Contact &) = delete;
    Contact &operator=(const Contact &) = delete;

    quint32 id() const { return m_id; }
    QString title() const;
    QString name() const { return m_name; }
    QString surname() const { return m_surname; }
    QString address() const { return m_address; }
    QString org() const { return m_org; }
    QString alias() const { return m_alias; }
    QString sample() const;
    QString jobtitle() const;
    QString department() const;
    QString notes() const;
    QString charset() const;
    quint32 parent() const { return m_parent; }
    QDate birthdate() const { return m_birthdate; }
    ContactDetails home() const;
    ContactDetails work() const;
    // All the extras at once: the ones held, or those of the stored lines
    // decoded into scratch (for a caller reading several, as a save does).
    // Valid while the entry and scratch are and no extra is set.
    const Extras &extras(Extras &scratch) const;
    // The lines of a loaded file that still hold the extras, or null when
    // the entry holds them decoded or has none.
    const StoredLines *storedExtras() const
    {
        return m_stored.bytes.isNull() ? nullptr : &m_stored;
    }
    quint32 flags() const { return m_flags; }
    bool hasFlag(quint32 bits) const { return (m_flags & bits) != 0; }
    bool isAutomatic() const { return hasFlag(Automatic); }
    bool isFolder() const { return hasFlag(Folder); }
    bool isShared() const { return hasFlag(Shared); }

    // The setters keep the look-up indexes current; none of them marks the
    // book changed (the caller does, once per edit).
    void setTitle(const QString &title);
    void setName(const QString &name);
    void setSurname(const QString &surname);
    void setAddress(const QString &address);
    void setOrg(const QString &org);
    void setAlias(const QString &alias);
    void setSample(const QString &sample) { ownExtras().sample = sample; }
    void setJobtitle(const QString &jobtitle) { ownExtras().jobtitle = jobtitle; }
    void setDepartment(const QString &department) { ownExtras().department = department; }
    void setNotes(const QString &notes) { ownExtras().notes = notes; }
    void setCharset(const QString &charset) { ownExtras().charset = charset; }
    void setHome(const ContactDetails &home) { ownExtras().home = home; }
    void setWork(const ContactDetails &work) { ownExtras().work = work; }
    void setBirthdate(const QDate &date);
    void setFlags(quint32 flags);
    void setFlag(quint32 bit, bool on);

    // Puts the entry into folder (null: a root, where automatic decides
    // which root). Refused, with false, for the entry itself and for a
    // folder inside the entry's own subtree, which would make a loop.
    bool setParent(Contact *folder, bool automatic);

    // title (withTitle only), name and surname, empty parts skipped.
    QString displayName(bool withTitle) const;
    // The address, or empty for a file distribution list.
    QString emailAddress() const;
    // The path of a file distribution list, else empty.
    QString listFile() const;
    // The entry as text for an address field: the display name (quoted
    // when it holds a character that means something in an address, with
    // control characters dropped) and the address in angle brackets; an
    // inline list expanded when expandInlineList is set; a file list as
    // its alias.
    QString addressText(bool expandInlineList) const;

    // The first shared entry in list order that shows this one, or null.
    Contact *sharingEntry() const;
    bool hasSharingEntry() const { return sharingEntry() != nullptr; }
    // For a shared entry the entry it shows (null when gone); else itself.
    Contact *resolved();

    // Marker of the running alias expansion; never stored.
    bool visited = false;

    // The entries in file order (a reference to the list itself).
    static const QList<Contact *> &all();
    // Deletes every entry, with notices, and leaves lastContactId alone.
    static void clearAll();

private:
    friend class ContactBook;
    friend ContactSortKey contactSortKey(Contact *contact);
    friend void repairContactParents();
    friend void deleteContact(Contact *contact);
    void setAll(quint32 id);
    void handOverToSharingEntry();
    // The extras held by the entry itself, decoded from its stored lines
    // first when it has them: every setter of an extra changes these.
    Extras &ownExtras();
    // Takes the other entry's extras, held or stored.
    void copyExtrasOf(const Contact &other);

    quint32 m_id = 0;
    QString m_name;
    QString m_surname;
    QString m_address;
    QString m_org;
    QString m_alias;
    quint32 m_parent = 0;
    QDate m_birthdate;
    // The extras: held (m_extras), still stored lines (m_stored.bytes not
    // null), or all empty (neither). Never both: setting an extra decodes
    // the stored lines into m_extras and lets go of the file's bytes.
    std::unique_ptr<Extras> m_extras;
    StoredLines m_stored;
    quint32 m_flags = 0;
    // Place in the list: entries are only appended, so a rising number
    // keeps every index's lists in list order.
    quint64 m_order = 0;
    // Collation keys of compareContacts, built when first needed and
    // dropped by every setter of a name. Binary keys: sorting a large book
    // compares each entry many times, and comparing keys is a fraction of
    // collating the two texts anew.
    mutable std::optional<QCollatorSortKey> m_sortKeys[2];
    mutable bool m_sortKeysValid = false;
    mutable bool m_sortKeysByFirstName = false;
};

// The book's process-wide state.
quint32 lastContactId();
void setLastContactId(quint32 id);
bool contactsDirty();
void setContactsDirty(bool dirty);

// Makes room in the list and in the indexes that hold nearly one key per
// entry for count more entries: a loader that knows how many entries come
// spares the indexes growing and rehashing all their keys again and again.
void reserveContacts(qsizetype count);
// Asks the processor for the index slots an entry with the fields will
// take, without waiting for them: a loader calls it a record ahead, so that
// the slots arrive while the record before is built.
void prefetchContactIndexes(const Contact::Fields &fields);
// A copy of the list.
QList<Contact *> allContacts();
Contact *findContactById(quint32 id);
// Changes whenever an entry is added or removed or a field the book's
// indexes hold changes: an entry looked up under an older value may be gone.
quint64 contactBookGeneration();
// Deletes the entry for good: a shared appearance takes over its fields,
// its children move up one level, then it is freed.
void deleteContact(Contact *contact);
// Points every shared entry showing fromId at toId.
void retargetSharedEntries(quint32 fromId, quint32 toId);
// The contact tree's order: negative, 0 or positive.
int compareContacts(Contact *a, Contact *b);

// Where an entry sorts in that order, taken once so that sorting many rows
// compares only these: the entry shown (a shared entry resolved, null when
// it is gone) and its collation keys, the surname's null when sorting by
// first name. Valid until a name of the entry changes or it is deleted.
struct ContactSortKey
{
    const Contact *shown = nullptr;
    const QCollatorSortKey *surname = nullptr;
    const QCollatorSortKey *rest = nullptr;
};
ContactSortKey contactSortKey(Contact *contact);
// compareContacts for two keys taken under the same settings.
int compareContactSortKeys(const ContactSortKey &a, const ContactSortKey &b);
// Gives parent 0 to every entry whose parent is missing, and moves every
// entry caught on a parent cycle to its root.
void repairContactParents();

// A new entry made by the user, appended to the list.
Contact *addContact(const QString &displayName, const QString &address, const QString &org);

// The first entry whose e-mail address equals the text, compared without
// regard to case; neither side is trimmed. Folders and file lists never
// match.
Contact *findContactByAddress(const QString &address);
// The first entry one of whose aliases equals the trimmed text, ignoring
// case.
Contact *findContactByAlias(const QString &text);
// The display name of the entry that owns the address (blanks around it
// ignored), without title; empty when none or when the entry has no name.
QString contactNameForAddress(const QString &address);
// The arrival sound of the entry that owns the address of the text (a
// display name and address, or a bare address), else empty.
QString contactSampleForAddress(const QString &addressText);
// The entries born on the day and month of date, in list order.
QList<Contact *> contactsWithBirthday(const QDate &date);
// An automatic entry with the display name and bare address of every
// element of the list that no entry owns yet. Always true.
bool addAddressesToAddressBook(const QString &addressList);
// Lets the filters and the junk filter reach the address book.
void installAddressBookServices();
