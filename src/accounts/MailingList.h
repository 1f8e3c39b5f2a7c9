#pragma once

#include <QList>
#include <QString>

#include <functional>

class Filter;
class Group;
class QWidget;

// A mailing list the user takes part in: its posting address, the folder
// holding its messages, the filter that moves incoming list mail there,
// the subject prefix the list adds and the addresses for subscription
// requests. Every list lives in one process-wide list (creation order) and
// in the file "MailingLists".
class MailingList
{
public:
    enum Flag : int {
        AddPrefix = 0x2,   // the user's own postings get the prefix
        StripPrefix = 0x4, // received subjects lose it
    };

    // Registers the list; id 0 takes a new id and counts as a new list
    // (the file is marked changed and the windows are told). The filter is
    // given by id (0 for none): the filters are built beside the lists and
    // reached through MailingListServices.
    MailingList(int id, const QString &name, const QString &address,
                const QString &subscribeAddress, const QString &unsubscribeAddress,
                const Group *folder, int filterId, int flags,
                const QString &subjectPrefix);
    // A list of a name bound to a folder id, as a loaded list without
    // addresses or filter.
    MailingList(const QString &name, int folderId);
    ~MailingList();
    MailingList(const MailingList &) = delete;
    MailingList &operator=(const MailingList &) = delete;

    int id() const { return m_id; }
    QString name() const { return m_name; }
    QString address() const { return m_address; }
    QString subscribeAddress() const { return m_subscribeAddress; }
    QString unsubscribeAddress() const { return m_unsubscribeAddress; }
    int groupId() const { return m_groupId; }
    int folderId() const { return m_groupId; }
    int filterId() const { return m_filterId; }
    QString subjectPrefix() const { return m_subjectPrefix; }
    int flags() const { return m_flags; }
    bool hasFlag(int bits) const { return (m_flags & bits) != 0; }
    // Leaves the file's changed mark to the editor.
    void setFlag(int bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }
    // The editor's changes; each marks the file changed.
    void setName(const QString &name);
    void setAddress(const QString &address);
    void setSubjectPrefix(const QString &prefix);
    void setRequestAddresses(const QString &subscribe, const QString &unsubscribe);
    // The group holding the list's messages (none: 0).
    void setGroup(const Group *group);

    // Deletes the list with its filter and its own mailing-list folder.
    void remove();

    // The subject without the list's prefix: every " prefix", then every
    // "prefix ", then every "prefix". An empty prefix stands for one
    // bracketed tag ("[" text without brackets "]"), never for the text
    // between two tags.
    QString stripSubjectPrefix(const QString &subject) const;

    // Sends a (un)subscription request the way its address asks: a
    // compose window for a mail address (with the list's subject), or, for
    // a web page, the offer to open it in the browser. False when no
    // outgoing mail account exists for a mail request, or the address is
    // neither (after saying so); nothing and true for an empty address.
    bool subscribe(QWidget *parent = nullptr) const;
    bool unsubscribe(QWidget *parent = nullptr) const;
    // Sets up the product's own users' list from the three addresses of
    // the settings and subscribes to it.
    static void subscribeUsersList();

    // A new mailing-list folder for a new list, named name unless another
    // mailing-list folder has that name (then "name (2)", "name (3)"...):
    // handing over another list's folder would merge their messages, and
    // removing either list would delete both lists' mail. Null when the
    // folder cannot be made.
    static Group *createFolder(const QString &name);
    // The name a list's own folder takes for that list name: the name, or
    // the first "name (n)" that no other mailing-list folder than self has.
    static QString freeFolderName(const QString &name, const Group *self = nullptr);

    static MailingList *findById(int id);
    static MailingList *findByGroup(const Group *group);
    static MailingList *findByFilter(int filterId);
    static MailingList *findByAddress(const QString &address);
    static MailingList *findInAddressList(const QString &addressList);
    static QString nameForAddress(const QString &address);
    static QList<MailingList *> all();

    static bool loadAll(bool fromBackup);
    // Writes the file atomically when it changed (or always with force).
    static bool saveAll(bool force);
    static bool changed();
    static void markChanged();
    static int lastIssuedId();
    // Deletes every list (tests and reloads).
    static void deleteAll();

    // Installs the message model's look-ups that the lists answer: whether
    // an address list names a list and a list folder's subject rule.
    static void installMessageLookups();

private:
    void notifyFolderType() const;
    bool request(const QString &address, bool subscribing, QWidget *parent) const;

    int m_id = 0;
    QString m_name;
    QString m_address;
    QString m_subscribeAddress;
    QString m_unsubscribeAddress;
    int m_groupId = 0;
    int m_filterId = 0;
    int m_flags = 0;
    QString m_subjectPrefix;
};

QString mailingListName(const MailingList *list);
QString mailingListAddress(const MailingList *list);
QString mailingListSubjectPrefix(const MailingList *list);
QList<MailingList *> mailingLists();

// What the lists ask of the windows and the address book built above them;
// empty members do nothing (the windows are closed).
struct MailingListServices
{
    // A compose window (compose mode 17) set up from a mailto text that
    // holds one mail address and at most a subject.
    std::function<void(const QString &mailto)> composeTo;
    // The mailing-list manager and every open address-book tree.
    std::function<void(MailingList *list)> listAdded;
    std::function<void(MailingList *list)> listRemoved;
    // The filters, kept beside the lists: whether a filter id exists, a
    // new list filter (And, field "Mailing-List" contains the address,
    // moving matches into the folder) giving its id, and deleting one.
    std::function<bool(int filterId)> filterExists;
    std::function<int(const QString &name, const QString &address, const Group *folder)>
            createListFilter;
    std::function<void(int filterId)> deleteFilter;
};
void setMailingListServices(const MailingListServices &services);
const MailingListServices &mailingListServices();
