/*
 * Keeps the process's mailing lists in one shared state and stores them in a text file with a
 * backup. A list enters that state when constructed and leaves it when destroyed, and look-ups
 * walk it in creation or file order. Folders and filters are held by id; filter work and mail
 * composing go through a replaceable set of services, any of which may be unset. Folders and
 * filters have to be known before loadAll runs, because it drops references it cannot resolve.
 */
#include "accounts/MailingList.h"

#include "accounts/Account.h"
#include "accounts/MailingListObserver.h"
#include "accounts/MailingListProposal.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/ProductInfo.h"
#include "app/SafeFile.h"
#include "app/ShellUtils.h"
#include "app/TextUtils.h"
#include "message/AddressList.h"
#include "message/MessageLookups.h"
#include "store/Group.h"
#include "store/StoreObserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

// "MailingLists": line 1 the last issued id, then one line per list with
// TAB-separated fields: id, name, address, subscribe address, unsubscribe
// address, then "F" flags, "G" folder id, "R" filter id and "P" subject
// prefix, each tag followed at once by its value; then "end". Names and
// addresses may come from message headers, so files this program writes
// carry the word "escaped" after the id on line 1 and their text values
// are escaped (escapeField): a TAB, CR or LF in a header cannot forge a
// field or a list. Files without the word are read as they stand.

namespace {

struct MailingListState
{
    // Constructors append to it and the destructor takes out, so it holds no destroyed list.
    // lastId is at least as high as the id of each list in it.
    QList<MailingList *> lists;
    int lastId = 0;
    bool changed = false;
    MailingListServices services;
};

MailingListState &listState()
{
    // Built on the first call, so the state exists no matter which code asks for it first.
    static MailingListState state;
    return state;
}

QString listTr(const char *text)
{
    return QCoreApplication::translate("MailingList", text);
}

const QLatin1StringView listEscapedMark("escaped");

} // namespace

// --- Construction -----------------------------------------------------------------

MailingList::MailingList(int id, const QString &name, const QString &address,
                         const QString &subscribeAddress, const QString &unsubscribeAddress,
                         const Group *folder, int filterId, int flags,
                         const QString &subjectPrefix)
    : m_name(name),
      m_address(address),
      m_subscribeAddress(subscribeAddress),
      m_unsubscribeAddress(unsubscribeAddress),
      m_groupId(folder ? folder->id() : 0),
      m_filterId(filterId),
      m_flags(flags),
      m_subjectPrefix(subjectPrefix)
{
    // The id decides between two cases. A list read from the file brings its own id and is only
    // registered. Id 0 means a new list, which takes the next id, marks the state changed and is
    // announced to the folder, the service and the observers.
    MailingListState &state = listState();
    m_id = id != 0 ? id : ++state.lastId;
    // Keeps later ids free: with lastId 7, a list read with id 12 raises it to 12, and the next
    // new list gets 13.
    state.lastId = std::max(state.lastId, m_id);
    // Done before the announcements below, so whoever hears of the new list can already look it
    // up.
    state.lists.append(this);
    if (id != 0)
        return;
    state.changed = true;
    if (m_groupId != 0 && m_filterId == 0)
        notifyFolderType();
    if (state.services.listAdded)
        state.services.listAdded(this);
    announceMailingListAdded(this);
}

// Registers a list under a new id but, unlike the full constructor with id 0, neither marks the
// state changed nor announces anything.
MailingList::MailingList(const QString &name, int folderId) : m_name(name), m_groupId(folderId)
{
    MailingListState &state = listState();
    m_id = ++state.lastId;
    state.lists.append(this);
}

MailingList::~MailingList()
{
    MailingListState &state = listState();
    // The service and the observers are told while the list is still registered and its members
    // can be read.
    if (state.services.listRemoved)
        state.services.listRemoved(this);
    announceMailingListRemoved(this);
    state.lists.removeAll(this);
    // Comes after the removal, so that code reacting to the signal no longer finds this list
    // through findByGroup. The destructor does not mark the state changed; remove() does that
    // itself.
    if (m_filterId == 0 && m_groupId != 0)
        notifyFolderType();
}

// Does nothing when the folder no longer exists, since only its id is kept here.
void MailingList::notifyFolderType() const
{
    // Whether a folder counts as a list folder changed: its rows and icon.
    if (Group *folder = Group::byId(m_groupId)) {
        folder->notifyUpdated(0);
        emit folder->groupTypeUpdated(folder);
    }
}

void MailingList::setName(const QString &name)
{
    m_name = name;
    markChanged();
}

void MailingList::setAddress(const QString &address)
{
    m_address = address;
    markChanged();
}

void MailingList::setSubjectPrefix(const QString &prefix)
{
    m_subjectPrefix = prefix;
    markChanged();
}

void MailingList::setRequestAddresses(const QString &subscribe, const QString &unsubscribe)
{
    m_subscribeAddress = subscribe;
    m_unsubscribeAddress = unsubscribe;
    markChanged();
}

void MailingList::setGroup(const Group *group)
{
    // Only the id is stored, so the list holds no pointer that could outlive the folder; 0 stands
    // for no folder.
    m_groupId = group ? group->id() : 0;
    markChanged();
}

// Deletes the list together with its filter and its folder. The object must have been created with
// new, and the caller must not use the pointer afterwards.
void MailingList::remove()
{
    MailingListState &state = listState();
    Group *folder = Group::byId(m_groupId);
    const int filterId = m_filterId;
    // The filter may already be gone, so its id is checked first; without both services it is left
    // alone.
    if (filterId != 0 && state.services.filterExists && state.services.filterExists(filterId)
        && state.services.deleteFilter)
        state.services.deleteFilter(filterId);
    // A folder of another type, which setGroup accepts as well, is kept with its contents.
    if (folder && folder->type() == Group::MailingListType)
        (void)Group::deleteGroup(folder, true, false);
    state.changed = true;
    // Has to be the last step, as no member may be touched after it. The destructor announces the
    // removal and unregisters the list.
    delete this;
}

// --- Subjects -----------------------------------------------------------------------

QString MailingList::stripSubjectPrefix(const QString &subject) const
{
    // An empty prefix stands for one bracketed tag: "[", characters other
    // than "]", "]". A greedy ".+" would also take the text between two
    // tags ("Re: [a] text [b] x" would lose "text").
    const QString pattern = m_subjectPrefix.isEmpty() ? QStringLiteral("\\[[^\\]]+\\]")
                                                      : escapeRegExp(m_subjectPrefix);
    QString result = subject;
    // The order of the three removals decides which space goes. "Re: [dev] Hello" loses " [dev]"
    // here and becomes "Re: Hello"; "[dev] Hello" is left to the second step and "[dev]Hello" to
    // the third. With the bare pattern first, "Re:  Hello" would keep two spaces. Each step
    // removes every match, not just the first.
    result.remove(QRegularExpression(QLatin1Char(' ') + pattern));
    result.remove(QRegularExpression(pattern + QLatin1Char(' ')));
    result.remove(QRegularExpression(pattern));
    return result;
}

// --- Requests ---------------------------------------------------------------------

bool MailingList::request(const QString &address, bool subscribing, QWidget *parent) const
{
    // True, after saying so, when nothing could send a mail request.
    const auto lacksOutgoingAccount = [subscribing, parent] {
        if (Account::hasSMTPAccount())
            return false;
        showInformation(subscribing ? listTr("You need to set up an outgoing mail account before "
                                             "you can subscribe to a mailing list")
                                    : listTr("You need to set up an outgoing mail account before "
                                             "you can unsubscribe from a mailing list"),
                        parent);
        return true;
    };
    // With no address there is nothing to send: the result is true if an outgoing account exists,
    // and false after the message if not.
    if (address.trimmed().isEmpty())
        return !lacksOutgoingAccount();
    const ListRequestTarget target = listRequestTarget(address);
    // Handled before the account check, because a web page needs no outgoing mail account. The
    // result is true whether the user opens the page or cancels.
    if (target.isWebPage()) {
        // A page is only offered: a header put the address there, and the
        // user sees where it leads before anything opens.
        const QString question =
                (subscribing ? listTr("Subscribing to the mailing list '%1' is done on its web "
                                      "page:\n%2\n\nWould you like to open it in your browser?")
                             : listTr("Unsubscribing from the mailing list '%1' is done on its web "
                                      "page:\n%2\n\nWould you like to open it in your browser?"))
                        .arg(m_name, target.webPage.toDisplayString());
        // The browser is started only after the user agrees, and the warning appears only if that
        // start fails. The user reads the display form of the address, while the browser gets the
        // fully encoded one.
        if (askQuestion(parent, question, listTr("&Open Web Page"), listTr("&Cancel"), 1)
            && !shellOpen(target.webPage.toString(QUrl::FullyEncoded)))
            showWarning(listTr("Unable to open the web page %1").arg(target.webPage.toDisplayString()),
                        parent);
        return true;
    }
    if (!target.isMail()) {
        showInformation((subscribing ? listTr("The subscribe address '%1' is neither a mail address "
                                              "nor a web page")
                                     : listTr("The unsubscribe address '%1' is neither a mail "
                                              "address nor a web page"))
                                .arg(address),
                        parent);
        return false;
    }
    // Checked last, so the user is asked to set up an account only when the address really calls
    // for a mail.
    if (lacksOutgoingAccount())
        return false;
    if (const auto &compose = listState().services.composeTo)
        compose(target.mailtoText());
    return true;
}

bool MailingList::subscribe(QWidget *parent) const
{
    return request(m_subscribeAddress, true, parent);
}

bool MailingList::unsubscribe(QWidget *parent) const
{
    return request(m_unsubscribeAddress, false, parent);
}

// Sets up the users' list from the configured addresses in one go: folder, filter, list, then the
// subscribe request. Each check returns before anything is created, so a refused call leaves
// nothing behind.
void MailingList::subscribeUsersList()
{
    if (!Account::hasSMTPAccount()) {
        showInformation(listTr("You need to set up an outgoing mail account before you can "
                               "subscribe to a mailing list"));
        return;
    }
    const QString address = configString(Cfg::UsersListAddress).trimmed();
    const QString subscribeAddress = configString(Cfg::UsersListSubscribeAddress).trimmed();
    const QString unsubscribeAddress = configString(Cfg::UsersListUnsubscribeAddress).trimmed();
    if (address.isEmpty() || subscribeAddress.isEmpty() || unsubscribeAddress.isEmpty()) {
        // The addresses are the installation's to give; none is built in.
        showInformation(listTr("The addresses of the %1 users' mailing list are not set up "
                               "(UsersListAddress, UsersListSubscribeAddress and "
                               "UsersListUnsubscribeAddress)")
                                .arg(productName()));
        return;
    }
    // Without this check a second call would add another list with the same address, which
    // findByAddress could never reach behind the first.
    if (findByAddress(address)) {
        showInformation(listTr("The %1 mailing list has already been set up").arg(productName()));
        return;
    }
    const QString name = listTr("%1 Users").arg(productName());
    Group *folder = createFolder(name);
    int filterId = 0;
    // The folder is made first because the filter is given it, and the list comes last because it
    // stores the ids of both. Without the service the list has no filter, id 0.
    if (const auto &create = listState().services.createListFilter)
        filterId = create(name, address, folder);
    // Id 0 makes it a new list, so it is marked for saving and announced. The shared state keeps
    // the pointer, and the list stays even if the request below is cancelled.
    auto *list = new MailingList(0, name, address, subscribeAddress, unsubscribeAddress, folder,
                                 filterId, 0, QString());
    (void)list->subscribe();
}

// --- Look-ups ---------------------------------------------------------------------

Group *MailingList::createFolder(const QString &name)
{
    // Asking for a free name keeps two lists with the same name from sharing one folder.
    return Group::findOrCreate(freeFolderName(name), Group::MailingListType, nullptr, true, false);
}

// Only mailing list folders count as taken, and names are compared with case. Passing the folder
// being renamed as self lets it keep its own name.
QString MailingList::freeFolderName(const QString &name, const Group *self)
{
    const auto taken = [self](const QString &candidate) {
        for (const Group *group : Group::registry()) {
            if (group != self && group->type() == Group::MailingListType
                && group->name() == candidate)
                return true;
        }
        return false;
    };
    // With "Dev" and "Dev (2)" taken, the plain name fails, n = 2 fails too, and n = 3 gives "Dev
    // (3)".
    QString candidate = name;
    for (int n = 2; taken(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    return candidate;
}

MailingList *MailingList::findById(int id)
{
    if (id == 0)
        return nullptr;
    for (MailingList *list : std::as_const(listState().lists)) {
        if (list->m_id == id)
            return list;
    }
    return nullptr;
}

MailingList *MailingList::findByGroup(const Group *group)
{
    if (!group)
        return nullptr;
    for (MailingList *list : std::as_const(listState().lists)) {
        if (list->m_groupId == group->id())
            return list;
    }
    return nullptr;
}

MailingList *MailingList::findByFilter(int filterId)
{
    // Lists without a filter carry 0, so looking for 0 would return the first of them.
    if (filterId == 0)
        return nullptr;
    for (MailingList *list : std::as_const(listState().lists)) {
        if (list->m_filterId == filterId)
            return list;
    }
    return nullptr;
}

// Letter case is ignored in the whole address. If several lists share one, the earliest in the
// list order wins.
MailingList *MailingList::findByAddress(const QString &address)
{
    // Lists may have no address, and an empty search text would match the first such list.
    if (address.isEmpty())
        return nullptr;
    for (MailingList *list : std::as_const(listState().lists)) {
        if (list->m_address.compare(address, Qt::CaseInsensitive) == 0)
            return list;
    }
    return nullptr;
}

// The first address in the text that belongs to a list decides, whatever the order of the lists.
// Each element is reduced to its bare address before the comparison.
MailingList *MailingList::findInAddressList(const QString &addressList)
{
    for (const QString &element : splitAddressList(addressList)) {
        if (MailingList *list = findByAddress(extractAddress(element)))
            return list;
    }
    return nullptr;
}

QString MailingList::nameForAddress(const QString &address)
{
    const MailingList *list = findByAddress(address);
    return list ? list->m_name : QString();
}

QList<MailingList *> MailingList::all()
{
    // The caller gets its own copy of the container, so it can delete lists while looping over it.
    // The pointers still belong to the shared state.
    return listState().lists;
}

// This and the two functions after it accept null and give empty text, so the result of a look-up
// can be passed in unchecked.
QString mailingListName(const MailingList *list)
{
    return list ? list->name() : QString();
}

QString mailingListAddress(const MailingList *list)
{
    return list ? list->address() : QString();
}

QString mailingListSubjectPrefix(const MailingList *list)
{
    return list ? list->subjectPrefix() : QString();
}

QList<MailingList *> mailingLists()
{
    return listState().lists;
}

void setMailingListServices(const MailingListServices &services)
{
    // Replaces the whole set, so a function left empty in the argument is switched off. The code
    // here tests each service before calling it.
    listState().services = services;
}

const MailingListServices &mailingListServices()
{
    // A reference to the live set: a later setMailingListServices shows through it.
    return listState().services;
}

void MailingList::installMessageLookups()
{
    // Starts from the installed set and changes two entries, so look-ups put there by other code
    // survive.
    MessageLookups lookups = messageLookups();
    lookups.mailingListInAddressList = [](const QString &addressList) {
        return findInAddressList(addressList) != nullptr;
    };
    // The result tells whether the group is a list's folder, not whether the subject changed: a
    // list without StripPrefix gives true and leaves the subject alone.
    lookups.listFolderSubject = [](const Group *group, QString &subject) {
        const MailingList *list = findByGroup(group);
        if (!list)
            return false;
        if (list->hasFlag(StripPrefix))
            subject = list->stripSubjectPrefix(subject);
        return true;
    };
    setMessageLookups(lookups);
}

// --- The file ---------------------------------------------------------------------

bool MailingList::changed()
{
    return listState().changed;
}

void MailingList::markChanged()
{
    listState().changed = true;
}

int MailingList::lastIssuedId()
{
    return listState().lastId;
}

void MailingList::deleteAll()
{
    // The destructor takes the list out of the container, which is what ends this loop. Iterating
    // over the container instead would break while it shrinks.
    while (!listState().lists.isEmpty())
        delete listState().lists.constLast();
}

// Writes the file when something changed or force is set. The changed mark is cleared only after a
// successful write, so a failed save is tried again later.
bool MailingList::saveAll(bool force)
{
    MailingListState &state = listState();
    if (!state.changed && !force)
        return true;
    QString path = QStringLiteral("MailingLists");
    if (!configFilePath(path, false))
        return false;
    // With 12 as the last issued id the line reads "12 escaped". The id is stored apart from the
    // lists because the one that had it may have been removed.
    QString text = QString::number(state.lastId) + QLatin1Char(' ') + listEscapedMark
            + QLatin1Char('\n');
    for (const MailingList *list : std::as_const(state.lists)) {
        // The first five fields are read back by position and must keep this order; the tagged
        // ones are found by their letter. A list with no filter gets "R0".
        const QStringList fields{QString::number(list->m_id),
                                 escapeField(list->m_name),
                                 escapeField(list->m_address),
                                 escapeField(list->m_subscribeAddress),
                                 escapeField(list->m_unsubscribeAddress),
                                 QLatin1Char('F') + QString::number(list->m_flags),
                                 QLatin1Char('G') + QString::number(list->m_groupId),
                                 QLatin1Char('R') + QString::number(list->m_filterId),
                                 QLatin1Char('P') + escapeField(list->m_subjectPrefix)};
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    text += QLatin1String("end\n");
    QString error;
    if (!writeFileAtomicallyIfChanged(path, text.toUtf8(), &error)) {
        showWarning(listTr("Unable to write mailing lists file") + QLatin1Char('\n') + error);
        return false;
    }
    state.changed = false;
    return true;
}

bool MailingList::loadAll(bool fromBackup)
{
    MailingListState &state = listState();
    QString path = QStringLiteral("MailingLists");
    if (fromBackup)
        path += QLatin1String(".backup");
    if (!configFilePath(path, false))
        return false;
    // A missing main file leads to the backup, and a missing backup counts as success with the
    // lists left as they are, as on a first start.
    if (!QFile::exists(path))
        return fromBackup ? true : loadAll(true);
    QFile file(path);
    // The old lists are destroyed only after the file has been opened and read, so a failure here
    // leaves them in place.
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(listTr("Unable to read mailing lists file"));
        return false;
    }
    const QString content = QString::fromUtf8(file.readAll());
    file.close();
    // The services stay: only the lists are replaced. Destroying them must
    // not tell the windows a user removed them, but the windows' rows go.
    deleteAll();
    // Set before the records are read, so that a record with id 0, which takes a new id, can mark
    // the state changed again and have that id saved.
    state.changed = false;

    QStringList lines = content.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    const QString first = lines.value(0);
    qsizetype digits = 0;
    while (digits < first.size() && first.at(digits).isDigit())
        ++digits;
    state.lastId = first.left(digits).toInt();
    const bool escaped = first.mid(digits).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                 .contains(listEscapedMark);
    const auto text = [escaped](const QString &value) {
        return escaped ? unescapeField(value) : value;
    };
    bool complete = false;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        if (line == QLatin1String("end")) {
            complete = true;
            break;
        }
        // The split comes before unescaping, so an escaped TAB inside a text cannot be taken for a
        // separator. Blank lines give a single field and are skipped.
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        const int id = fields.at(0).toInt();
        const QString name = text(fields.value(1));
        const QString address = text(fields.value(2));
        const QString subscribeAddress = text(fields.value(3));
        const QString unsubscribeAddress = text(fields.value(4));
        int flags = 0;
        const Group *folder = nullptr;
        int filterId = 0;
        QString prefix;
        // Tagged fields may come in any order; a missing one keeps its default and an unknown
        // letter is ignored. "F3" sets flags to 3.
        for (qsizetype f = 5; f < fields.size(); ++f) {
            const QString &field = fields.at(f);
            if (field.isEmpty())
                continue;
            const QString value = field.mid(1);
            switch (field.at(0).unicode()) {
            case 'F':
                flags = value.toInt();
                break;
            case 'G':
                // An id that matches no folder gives null, and the list is then loaded without
                // one.
                folder = Group::byId(value.toInt());
                break;
            case 'R': {
                filterId = value.toInt();
                // A filter that is gone is replaced by 0, so the list does not point to it. While
                // the service is not installed the id is kept unchecked.
                const auto &exists = state.services.filterExists;
                if (filterId != 0 && exists && !exists(filterId))
                    filterId = 0;
                break;
            }
            case 'P':
                prefix = text(value);
                break;
            default:
                break;
            }
        }
        // A list read back keeps its id; an id of 0 (damaged) takes a new one.
        new MailingList(id, name, address, subscribeAddress, unsubscribeAddress, folder,
                        filterId, flags, prefix);
    }
    // A backup is accepted even without its end line, as there is nothing further to fall back on,
    // and it is not copied onto itself.
    if (fromBackup)
        return true;
    // The nested call replaces the lists read so far with those of the backup; if there is no
    // backup, they stay.
    if (!complete)
        return loadAll(true);
    // Only a file with its end line gets this far, so a cut-off one does not overwrite the backup.
    // A failed copy warns but does not fail the load.
    if (!copyFile(path, path + QLatin1String(".backup"), false))
        showWarning(listTr("Unable to backup mailing lists file"));
    return true;
}
