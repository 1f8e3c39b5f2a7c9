/*
 * Keeps the process-wide list of store groups and the settings each one carries. Both constructors
 * run through initialise, which claims a special-folder slot, fixes the id, fills in defaults and
 * the "/Group" file when the id is 0, and enters the object in one shared registry. Setters change
 * a field and most raise the registry's dirty flag, which tells a later flush to write the
 * catalogue; some also refresh views and emit signals. Parents, accounts, identities and tidy
 * targets are held as ids and resolved at each use. After parent links are read in bulk,
 * cutParentLoops has to run before anything walks up them.
 */
#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/GroupCatalogue.h"
#include "store/GroupNaming.h"
#include "store/StoreObserver.h"
#include "store/StoreServices.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// The special types, each with its slot in Registry::specials.
constexpr std::array<int, 7> specialTypes{
        Group::InboxType,       Group::OutboxType, Group::SentMailType, Group::SentNewsType,
        Group::WasteBasketType, Group::DraftsType, Group::JunkType};

// An empty path counts as free, so the numbering loop in initialise still ends when no path can be
// had.
bool groupDirectoryTaken(int id)
{
    const QString path = configPathOrEmpty(QStringLiteral("Groups/%1").arg(id), false);
    return !path.isEmpty() && QFileInfo::exists(path);
}

// Returns the position in specialTypes, or -1 for an ordinary type: DraftsType (49) gives 5,
// FolderType (65) gives -1. The accessors such as inbox() index with the result unchecked, so the
// types they name must stay in specialTypes.
int specialSlot(int type)
{
    const auto it = std::find(specialTypes.begin(), specialTypes.end(), type);
    return it == specialTypes.end() ? -1 : int(it - specialTypes.begin());
}

// The process-wide registry. Everything runs on the GUI thread, so it has
// no lock.
struct Registry
{
    // Order matters: find and findOrCreate return the first match, and sortRegistry rearranges the
    // list.
    QList<Group *> groups;
    // Holds one group per id. A second group entered under the same id replaces the first here,
    // while both stay in groups.
    QHash<int, Group *> byId;
    // The last number issued or read, so the next candidate is one higher. Deleting a group does
    // not lower it.
    int highestId = 0;
    std::array<Group *, specialTypes.size()> specials{};
    bool loaded = false;
    bool dirty = false;
};

// A function-local static is built at the first call, so a caller can't meet an unconstructed
// registry, whatever the order in which other statics are set up.
Registry &theRegistry()
{
    static Registry registry;
    return registry;
}

// The cases mirror specialTypes. A special type added there without a case here would be announced
// with an empty warning.
QString duplicateSpecialWarning(int type)
{
    switch (type) {
    case Group::InboxType:
        return Group::tr("There is more than one group defined as an inbox");
    case Group::OutboxType:
        return Group::tr("There is more than one group defined as an outbox");
    case Group::SentMailType:
        return Group::tr("There is more than one group defined as a sent mail folder");
    case Group::SentNewsType:
        return Group::tr("There is more than one group defined as a sent news folder");
    case Group::WasteBasketType:
        return Group::tr("There is more than one group defined as a waste basket");
    case Group::DraftsType:
        return Group::tr("There is more than one group defined as a drafts folder");
    case Group::JunkType:
        return Group::tr("There is more than one group defined as a junk folder");
    }
    return QString();
}

// A requested IMAP folder also finds the account's IMAP mailbox.
bool typeMatches(int groupType, int wanted)
{
    // The match works one way: asking for 81 accepts 80 and 81, while asking for 80 accepts 80
    // alone.
    return groupType == wanted
            || (wanted == Group::ImapFolderType && groupType == Group::ImapMailboxType);
}

} // namespace

// ---- construction ----

Group::Group(const QString &name, int type, int id, int messageCount, int unreadCount,
             int highestArticle, Account *account, int lowestArticle, int tidyDays,
             int flaggedCount, quint32 flags, int parentId, Identity *identity, int tidyTargetId,
             const QString &columns, const QString &sound, const QString &sort,
             const QString &signatureName, const QString &grouping, int deadlineSeconds,
             const QString &extraText)
{
    initialise(name, type, id, messageCount, unreadCount, highestArticle, account, lowestArticle,
               tidyDays, flaggedCount, flags, parentId, identity, tidyTargetId, columns, sound,
               sort, signatureName, grouping, deadlineSeconds, extraText);
}

// Passes id 0, so the group goes through the new-group path of initialise: fresh number, defaults
// and "/Group" file.
Group::Group(const QString &name, int type, Group *parent)
{
    initialise(name, type, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, parent ? parent->id() : 0, nullptr, 0,
               QString(), QString(), QString(), QString(), QString(), 0, QString());
}

// The order of steps carries meaning: the type is settled before applyDefaults picks settings by
// it, and the id is fixed before any file of the group is named, since the directory is derived
// from it.
void Group::initialise(const QString &name, int type, int id, int messageCount, int unreadCount,
                       int highestArticle, Account *account, int lowestArticle, int tidyDays,
                       int flaggedCount, quint32 flags, int parentId, Identity *identity,
                       int tidyTargetId, const QString &columns, const QString &sound,
                       const QString &sort, const QString &signatureName, const QString &grouping,
                       int deadlineSeconds, const QString &extraText)
{
    Registry &r = theRegistry();

    // The first group of a special type takes its slot; a second one would
    // split deliveries between two folders, so it becomes a plain folder.
    const int slot = specialSlot(type);
    if (slot >= 0) {
        if (r.specials[size_t(slot)]) {
            showWarning(duplicateSpecialWarning(type));
            type = FolderType;
        } else {
            r.specials[size_t(slot)] = this;
        }
    }

    m_name = name;
    m_type = type;
    if (id == 0) {
        // A number whose directory exists belongs to a group the catalogue
        // never named (made and filled, then killed before the catalogue
        // was written): a new group taking it would adopt that group's
        // records as its own.
        do
            m_id = ++r.highestId;
        while (groupDirectoryTaken(m_id));
    } else {
        m_id = id;
        // Keeps later new groups clear of every id read: after 3, 9 and 5 the value is 9, and the
        // next new group tries 10 first.
        r.highestId = std::max(r.highestId, id);
    }

    m_messageCount = messageCount;
    m_unreadCount = unreadCount;
    m_highestArticle = highestArticle;
    // Only the id is kept and account() looks it up each time, so the group holds no pointer that
    // could outlive the account. The identity is treated the same way.
    m_accountId = accountIdOf(account);
    m_lowestArticle = lowestArticle;
    m_tidyDays = tidyDays;
    m_flaggedCount = flaggedCount;
    m_flags = flags;
    m_parentId = parentId;
    m_identityId = identityIdOf(identity);
    // Zero stands for no target. A group naming itself would otherwise have its tidied messages
    // moved into the folder they came from.
    m_tidyTargetId = tidyTargetId == m_id ? 0 : tidyTargetId;
    m_columns = columns;
    m_arrivalSound = sound;
    m_sortOrder = sort;
    m_signatureName = signatureName;
    m_grouping = grouping;
    m_deadlineSeconds = deadlineSeconds;
    m_extraText = extraText;

    // Tests the parameter, not m_id, which is already non-zero here. For a new group the defaults
    // may replace the flags and tidy days passed in, so a caller wanting others sets them after
    // construction.
    if (id == 0) {
        applyDefaults();
        // A missing "/Group" file only weakens the recovery of a lost
        // catalogue line; the group itself is fine, and the failure was shown.
        writeGroupFile();
    }

    if (m_parentId == m_id)
        m_parentId = 0;

    if (isImap())
        readImapDetails();

    if (r.loaded) {
        r.dirty = true;
        StoreObserver::notifyGroupCreated(this);
    }

    r.groups.append(this);
    r.byId.insert(m_id, this);
}

// Picks settings in two stages. The effective type selects a configured template group, whose
// settings are copied; if the type has no template setting, the setting is 0 or its id names no
// group, the built-in values of the second switch apply.
void Group::applyDefaults()
{
    const int effective = effectiveType(false);
    int templateId = 0;
    switch (effective) {
    case InboxType:
    case MailboxType:
    case ImapMailboxType:
        templateId = configInt(Cfg::InheritMailbox);
        break;
    case FolderType:
    case ImapFolderType:
        templateId = configInt(Cfg::InheritFolder);
        break;
    case MailingListType:
        templateId = configInt(Cfg::InheritList);
        break;
    case NewsgroupType:
        templateId = configInt(Cfg::InheritNewsgroup);
        break;
    default:
        break;
    }

    if (const Group *source = templateId != 0 ? byId(templateId) : nullptr) {
        const auto mailboxOrFolder = [](int t) { return t == MailboxType || t == FolderType; };
        // Type is exchanged only between mailbox and folder. Neither has a special slot, so
        // copying the type can't leave the registry's slots out of step; an inbox used as template
        // passes on its settings but not its type.
        if (mailboxOrFolder(m_type) && mailboxOrFolder(source->m_type))
            m_type = source->m_type;
        // State bits stay the group's own and the rest come from the template. With own flags 0
        // and a template at 0x1082 (needs repair, list when all read, show read and unread), the
        // new group gets 0x1002.
        m_flags = (m_flags & StateFlags) | (source->m_flags & ~quint32(StateFlags));
        m_identityId = source->m_identityId;
        m_signatureName = source->m_signatureName;
        m_sortOrder = source->m_sortOrder;
        m_columns = source->m_columns;
        m_arrivalSound = source->m_arrivalSound;
        m_tidyDays = source->m_tidyDays;
        m_tidyTargetId = source->m_tidyTargetId == m_id ? 0 : source->m_tidyTargetId;
        m_deadlineSeconds = source->m_deadlineSeconds;
        return;
    }

    // Chosen by the effective type, so a folder that a mailing list uses gets the list's threading
    // and 14 days. The flags are assigned, not added to those passed in.
    switch (effective) {
    case InboxType:
    case MailboxType:
    case ImapMailboxType:
        m_flags = ShowReadAndUnread | AnnounceArrivals | ListWhenAllRead;
        m_tidyDays = 0;
        break;
    case OutboxType:
        m_flags = ShowReadAndUnread | ListWhenAllRead | HideWhenEmpty;
        m_tidyDays = 0;
        break;
    case SentMailType:
    case SentNewsType:
    case DraftsType:
    case FolderType:
    case ImapFolderType:
        m_flags = ShowReadAndUnread | ListWhenAllRead;
        m_tidyDays = 0;
        break;
    case WasteBasketType:
        m_flags = ShowReadAndUnread | ListWhenAllRead | IncludeChildCounts;
        m_tidyDays = 3;
        break;
    case JunkType:
        m_flags = ShowReadAndUnread;
        m_tidyDays = 7;
        break;
    case MailingListType:
    case NewsgroupType:
        m_flags = Threaded;
        m_tidyDays = 14;
        break;
    // Sets the age alone; the flags given to the constructor stay.
    case FeedType:
        m_tidyDays = 14;
        break;
    default:
        break;
    }
}

// Both numbers start at 0, so a missing or unreadable file leaves them there and m_imapWritten at
// its initial -1, which marks the file's content as unknown.
void Group::readImapDetails()
{
    m_imapUidValidity = 0;
    m_imapLastUid = 0;
    const QString path = imapPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // UIDs are unsigned 32-bit numbers on the wire; a file holding one above
    // 2^31 still reads back to the same bits.
    const QList<QByteArray> words = file.readAll().simplified().split(' ');
    // Reading through a signed 64-bit number accepts either spelling of the same bits: "-1" and
    // "4294967295" both end up as int -1. A missing or non-numeric word gives 0.
    const auto number = [&words](qsizetype i) {
        return i < words.size() ? int(quint32(words.at(i).toLongLong())) : 0;
    };
    m_imapUidValidity = number(0);
    m_imapLastUid = number(1);
    // Packs both numbers into one value for comparison, validity in the upper half: 2 and 5 give 2
    // * 2^32 + 5 = 8589934597. The quint32 casts stop a negative int from spreading its sign bit
    // over the other half.
    m_imapWritten = (qint64(quint32(m_imapUidValidity)) << 32) | quint32(m_imapLastUid);
}

Group::~Group()
{
    Registry &r = theRegistry();
    // Taken by reference so that the registry's own entry is cleared. Comparing pointers finds the
    // slot whatever type the group has now.
    for (Group *&special : r.specials) {
        if (special == this)
            special = nullptr;
    }
    r.groups.removeAll(this);
    // Another group loaded under the same id may have replaced the entry.
    if (r.byId.value(m_id) == this)
        r.byId.remove(m_id);
    // Raised without looking at loaded, so clearing a registry that held groups leaves the flag up
    // until setCatalogueDirty lowers it.
    r.dirty = true;
}

// ---- fields ----

int Group::effectiveType(bool ownType) const
{
    // Use by a list wins over the own type: an inbox that a list uses answers 88 here.
    if (!ownType && isListFolder(this))
        return MailingListType;
    return m_type;
}

Account *Group::account() const
{
    return accountById(m_accountId);
}

// Falls back in two steps, own identity and then the account's, so an id that no longer resolves
// behaves like no identity. Callers must expect null.
Identity *Group::identity() const
{
    if (Identity *own = identityById(m_identityId))
        return own;
    if (const Account *owner = account())
        return identityById(accountIdentityIdOf(owner));
    return nullptr;
}

bool Group::isMailingList(bool ownType) const
{
    // The two questions are separate: a group of own type 88 that no list uses answers false
    // without ownType, although effectiveType(false) still gives 88.
    return ownType ? m_type == MailingListType : isListFolder(this);
}

// Types not listed answer false, among them the local folder (65), while its IMAP counterpart (81)
// answers true.
bool Group::holdsMail() const
{
    switch (m_type) {
    case InboxType:
    case MailboxType:
    case SentMailType:
    case ImapMailboxType:
    case ImapFolderType:
    case MailingListType:
        return true;
    }
    return false;
}

// Since the effective type decides, a folder that a mailing list uses counts as 88 and can't take
// subfolders. An IMAP mailbox (80) can't either.
bool Group::canContainFolders() const
{
    switch (effectiveType(false)) {
    case InboxType:
    case MailboxType:
    case OutboxType:
    case SentMailType:
    case SentNewsType:
    case WasteBasketType:
    case DraftsType:
    case FolderType:
    case JunkType:
    case ImapFolderType:
        return true;
    }
    return false;
}

// Going by the effective type means a sent mail folder is left out until a mailing list uses it,
// and then counts as 88.
bool Group::countsTowardUnread() const
{
    switch (effectiveType(false)) {
    case InboxType:
    case MailboxType:
    case FolderType:
    case ImapMailboxType:
    case ImapFolderType:
    case MailingListType:
    case NewsgroupType:
        return true;
    }
    return false;
}

QList<int> Group::allTypes()
{
    return {InboxType,       MailboxType,     OutboxType,   SentMailType, SentNewsType,
            WasteBasketType, DraftsType,      FolderType,   JunkType,     ImapMailboxType,
            ImapFolderType,  MailingListType, NewsgroupType};
}

// ---- setters ----

void Group::setFlag(quint32 bits, bool on)
{
    const quint32 before = m_flags;
    if (on)
        m_flags |= bits;
    else
        m_flags &= ~bits;
    // Clearing is an answer too: setFlag(PostingAllowed, false) on flags 0x40 leaves 0x20, status
    // known and posting not allowed.
    if (bits == Moderated || bits == PostingAllowed)
        m_flags |= PostingStatusKnown;
    // Marked even when the bits come out the same, while the views hear only of a real difference.
    markCatalogueDirty();
    if (m_flags != before) {
        StoreObserver::notifyArticleChanged(this, 0);
        emit groupUpdated(this, 0);
    }
    // The repair mark must survive a crash, or the damage it records would
    // go unrepaired.
    if (bits == NeedsRepair)
        writeGroupsIndex();
}

void Group::setType(int type)
{
    if (type != m_type) {
        // Keep each special slot pointing at a group of its type: give up
        // the slot held, and take the new type's slot when it is free.
        Registry &r = theRegistry();
        const int oldSlot = specialSlot(m_type);
        // A group can carry a special type without holding its slot, when another group held it at
        // the time of the change. Clearing without this test would drop that other group from its
        // slot.
        if (oldSlot >= 0 && r.specials[size_t(oldSlot)] == this)
            r.specials[size_t(oldSlot)] = nullptr;
        const int newSlot = specialSlot(type);
        if (newSlot >= 0 && !r.specials[size_t(newSlot)])
            r.specials[size_t(newSlot)] = this;
    }
    m_type = type;
    StoreObserver::notifyArticleChanged(this, 0);
    emit groupUpdated(this, 0);
}

bool Group::setParentGroup(Group *parent)
{
    // If group 7 lies below group 5, making 7 the parent of 5 is refused here, because 7 descends
    // from 5. A null parent needs no check, as a top-level group closes no loop.
    if (parent && (parent == this || parent->isDescendantOf(this)))
        return false;
    m_parentId = parent ? parent->id() : 0;
    markCatalogueDirty();
    emit groupReparented(this, parent);
    return true;
}

void Group::setTidyTarget(Group *target)
{
    m_tidyTargetId = target && target != this ? target->id() : 0;
}

void Group::setCounts(int messages, int unread, int flagged)
{
    bool changed = false;
    // Collects the three counts into one refresh and one signal: setCounts(-1, 4, -1) touches the
    // unread count alone, and passing values already held does nothing.
    const auto update = [&changed](int &field, int value) {
        if (value >= 0 && value != field) {
            field = value;
            changed = true;
        }
    };
    update(m_messageCount, messages);
    update(m_unreadCount, unread);
    update(m_flaggedCount, flagged);
    if (changed) {
        markCatalogueDirty();
        StoreObserver::notifyArticleChanged(this, 0);
        emit groupUpdated(this, 0);
    }
}

bool Group::setImapCounter(int uid)
{
    m_imapLastUid = uid;
    // The catalogue write also brings the "/IMAP" file up to date, so the mark is what gets the
    // new number to disk. m_imapWritten stays as it is, which lets that write see the difference.
    markCatalogueDirty();
    return true;
}

void Group::setImapUidValidity(int validity)
{
    m_imapUidValidity = validity;
    markCatalogueDirty();
}

namespace {
// Shared by the plain setters below. An equal value leaves the catalogue unmarked, and no view is
// told; a caller that needs a redraw uses notifyUpdated.
template<typename T>
void setStoredField(T &field, const T &value)
{
    if (field != value) {
        field = value;
        Group::markCatalogueDirty();
    }
}
} // namespace

void Group::setLowestArticle(int article)
{
    setStoredField(m_lowestArticle, article);
}

void Group::setHighestArticle(int article)
{
    setStoredField(m_highestArticle, article);
}

void Group::setTidyDays(int days)
{
    setStoredField(m_tidyDays, days);
}

void Group::setDeadlineSeconds(int seconds)
{
    setStoredField(m_deadlineSeconds, seconds);
}

void Group::setIdentityId(int id)
{
    setStoredField(m_identityId, id);
}

void Group::setAccountId(int id)
{
    setStoredField(m_accountId, id);
}

// Changes the field alone. The "/Group" file also records the name, and it is not rewritten here;
// rename deals with that file.
void Group::setName(const QString &name)
{
    setStoredField(m_name, name);
}

void Group::setGrouping(const QString &grouping)
{
    setStoredField(m_grouping, grouping);
}

void Group::setArrivalSound(const QString &sound)
{
    setStoredField(m_arrivalSound, sound);
}

void Group::setSignatureName(const QString &name)
{
    setStoredField(m_signatureName, name);
}

void Group::setExtraText(const QString &text)
{
    setStoredField(m_extraText, text);
}

void Group::setColumns(const QString &columns)
{
    // Compares with the stored string, not with what columns() shows. Storing the type's default
    // text where nothing was stored therefore counts as a change.
    if (columns == m_columns)
        return;
    m_columns = columns;
    markCatalogueDirty();
    emit groupColumnsChanged(this);
}

void Group::setSortOrder(const QString &sort)
{
    if (sort == m_sortOrder)
        return;
    m_sortOrder = sort;
    markCatalogueDirty();
    emit groupColumnsChanged(this);
}

void Group::setColumnStrings(const QString &columns, const QString &sort)
{
    if (columns == m_columns && sort == m_sortOrder)
        return;
    m_columns = columns;
    m_sortOrder = sort;
    markCatalogueDirty();
}

// Doesn't mark the catalogue, so a caller that changed a stored field has to do that separately.
void Group::notifyUpdated(int article)
{
    StoreObserver::notifyArticleChanged(this, article);
    emit groupUpdated(this, article);
}

// ---- registry ----

Group *Group::byId(int id)
{
    // value() gives null for an unknown id, whereas operator[] would insert a null entry.
    return theRegistry().byId.value(id);
}

// A null parent means any level, not the top level. Where several groups fit, registry order
// decides.
Group *Group::find(const QString &name, int type, Group *parent)
{
    for (Group *group : std::as_const(theRegistry().groups)) {
        if (group->m_name == name && (!parent || group->m_parentId == parent->id())
            && typeMatches(group->m_type, type))
            return group;
    }
    return nullptr;
}

Group *Group::findOrCreate(const QString &name, int type, Account *account, bool create,
                           bool byTypeOnly)
{
    for (Group *group : std::as_const(theRegistry().groups)) {
        if (byTypeOnly && group->m_type == type)
            return group;
        if (group->m_name == name && (!account || group->m_accountId == accountIdOf(account))
            && typeMatches(group->m_type, type))
            return group;
    }
    if (!create)
        return nullptr;
    // Comes after the search, where a request for 81 has already accepted an existing 80, so this
    // affects just the new group. The lower-casing makes "INBOX" and "Inbox" count as well.
    if (type == ImapFolderType && name.toLower() == QLatin1String("inbox"))
        type = ImapMailboxType;
    // The pointer needs no keeping here, because initialise enters the group in the registry and
    // clearRegistry deletes what is listed there. Id 0 selects the new-group path and parent 0 the
    // top level.
    return new Group(name, type, 0, 0, 0, 0, account, 0, 0, 0, 0, 0, nullptr, 0, QString(),
                     QString(), QString(), QString(), QString(), 0, QString());
}

// Refers to the live list. Creating or deleting a group changes it, so a loop that does either
// must walk a copy, as clearRegistry does.
const QList<Group *> &Group::registry()
{
    return theRegistry().groups;
}

// Like the six accessors after it, reads a slot filled by initialise or setType and emptied by the
// destructor, so the answer can become null during a run.
Group *Group::inbox()
{
    return theRegistry().specials[size_t(specialSlot(InboxType))];
}

Group *Group::outbox()
{
    return theRegistry().specials[size_t(specialSlot(OutboxType))];
}

Group *Group::sentMail()
{
    return theRegistry().specials[size_t(specialSlot(SentMailType))];
}

Group *Group::sentNews()
{
    return theRegistry().specials[size_t(specialSlot(SentNewsType))];
}

Group *Group::wasteBasket()
{
    return theRegistry().specials[size_t(specialSlot(WasteBasketType))];
}

Group *Group::drafts()
{
    return theRegistry().specials[size_t(specialSlot(DraftsType))];
}

Group *Group::junkFolder()
{
    return theRegistry().specials[size_t(specialSlot(JunkType))];
}

int Group::highestGroupId()
{
    return theRegistry().highestId;
}

// Sets the value outright, even to a lower one, so it belongs before the groups are read. With
// group 9 read first and 7 set afterwards, the next new group would try 8.
void Group::setHighestGroupId(int id)
{
    theRegistry().highestId = id;
}

bool Group::isRegistryLoaded()
{
    return theRegistry().loaded;
}

void Group::setRegistryLoaded(bool loaded)
{
    theRegistry().loaded = loaded;
}

bool Group::isCatalogueDirty()
{
    return theRegistry().dirty;
}

void Group::markCatalogueDirty()
{
    theRegistry().dirty = true;
}

void Group::setCatalogueDirty(bool dirty)
{
    theRegistry().dirty = dirty;
}

void Group::clearRegistry()
{
    Registry &r = theRegistry();
    // Each destructor removes its group from r.groups, so the loop walks a copy.
    const QList<Group *> groups = r.groups;
    for (Group *group : groups)
        delete group;
    r.groups.clear();
    r.byId.clear();
    r.specials.fill(nullptr);
    r.highestId = 0;
}

void Group::sortRegistry()
{
    QList<Group *> &groups = theRegistry().groups;
    // Moves pointers within the list, so byId and the special slots stay valid. Tree order depends
    // on the parent links, and walks up those have no step limit, so loops must be cut beforehand.
    // Groups that compare equal keep their order.
    std::stable_sort(groups.begin(), groups.end(), groupLessThan);
}

bool Group::cutParentLoops()
{
    bool cut = false;
    QSet<const Group *> seen;
    for (Group *group : std::as_const(theRegistry().groups)) {
        seen.clear();
        seen.insert(group);
        // The walk ends at the top level or at an id with no group; such a link to an unknown
        // parent is left as it is.
        for (const Group *up = byId(group->m_parentId); up; up = byId(up->m_parentId)) {
            // With 5 below 7 and 7 below 5, the walk from 5 reaches 7 and then 5 again, so 5 moves
            // to the top level. When 7 is examined, its walk ends at 5 and its link is kept: one
            // cut per loop.
            if (up == group) {
                group->m_parentId = 0;
                markCatalogueDirty();
                cut = true;
                break;
            }
            // A loop above the group that does not pass through it is cut
            // when its own members come up.
            if (seen.contains(up))
                break;
            seen.insert(up);
        }
    }
    return cut;
}
