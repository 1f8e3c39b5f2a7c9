// Deleting and renaming whole groups, recovering group directories that the
// catalogue lost, and finding a stored message by its Message-ID.

#include "store/GroupDeletion.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/LogFile.h"
#include "app/ProductInfo.h"
#include "app/SafeFile.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/ImapFolderConnection.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/Overview.h"
#include "store/StoreServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace {

// The mark in a group's directory that says the group is being deleted.
const QString deletionMarkName = QStringLiteral("Deleted");

QString deletionMarkPath(const Group *group)
{
    const QString directory = group->directory();
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + deletionMarkName;
}

// The account's lasting folder connection, asked without selecting any
// folder: deleting or renaming a folder must not switch the connection to
// it (and a folder waiting for its repair may still be deleted).
ImapFolderConnection *folderConnection(const Group *group)
{
    return ImapFolderConnection::of(group->account(), nullptr, false);
}

// Moves group directly below the waste basket. When the waste basket lies
// inside the group, it comes out to the top level first: moving the group
// below its own descendant would close a loop of parents.
bool moveIntoWasteBasket(Group *group, Group *wasteBasket)
{
    if (group->parentId() == wasteBasket->id())
        return true; // already there: nothing changes
    if (wasteBasket->isDescendantOf(group) && !wasteBasket->setParentGroup(nullptr))
        return false;
    if (!group->setParentGroup(wasteBasket))
        return false;
    if (configBool(Cfg::MarkWasteAsRead))
        (void)group->markAllRead(true);
    return true;
}

} // namespace

bool Group::isSpecialFolder() const
{
    return this == inbox() || this == outbox() || this == sentMail() || this == sentNews()
            || this == wasteBasket() || this == drafts() || this == junkFolder();
}

bool Group::deleteGroup(Group *group, bool useWasteBasket, bool localOnly)
{
    return group && group->deleteThisGroup(useWasteBasket, localOnly);
}

bool Group::deleteThisGroup(bool useWasteBasket, bool localOnly)
{
    if (!configBool(Cfg::UseWasteBasket)
        || (isNewsgroup() && !configBool(Cfg::UseWasteBasketForNews)))
        useWasteBasket = false;

    if (!localOnly) {
        if (isImap()) {
            // The local group goes when the server has deleted the folder.
            ImapFolderConnection *connection = folderConnection(this);
            return connection && connection->deleteFolder(m_name);
        }
        Group *waste = wasteBasket();
        if (useWasteBasket && waste && waste != this)
            return moveIntoWasteBasket(this, waste);
    }

    // A special folder is what deliveries, sending and deleting rely on; the
    // user may have moved it into a folder that is now deleted (or into the
    // waste basket that is being emptied). It survives at the top level with
    // its messages, and its slot keeps pointing to a live group. Asked for
    // directly (the pruning of empty folders does that), it is kept too.
    if (isSpecialFolder() && this != wasteBasket()) {
        if (m_parentId != 0)
            (void)setParentGroup(nullptr);
        return true;
    }

    return deleteSubtreeForGood();
}

bool Group::deleteSubtreeForGood()
{
    // What goes: this group (the waste basket only empties) and every plain
    // folder below it, parents before children. IMAP folders belong to the
    // server's tree, and special folders are what deliveries, sending and
    // deleting rely on: they come out to the top level with what lies
    // below them.
    const bool keepThis = this == wasteBasket();
    QList<QPointer<Group>> doomed;
    QList<Group *> rescued;
    QList<const Group *> parents{this};
    QSet<const Group *> seen{this};
    for (qsizetype i = 0; i < parents.size(); ++i) {
        for (Group *child : registry()) {
            if (child->parentId() != parents.at(i)->id() || seen.contains(child))
                continue;
            seen.insert(child);
            if (child->isImap() || child->isSpecialFolder()) {
                rescued.append(child);
            } else {
                doomed.append(child);
                parents.append(child);
            }
        }
    }
    if (!keepThis)
        doomed.prepend(this);

    // The catalogue written without the doomed groups is what deletes
    // them. Marked first, their directories are known for leftovers if a
    // kill comes after that write; before it, the groups stay whole.
    QStringList marks;
    const auto unmark = [&marks] {
        for (const QString &mark : std::as_const(marks))
            QFile::remove(mark);
    };
    for (const QPointer<Group> &group : std::as_const(doomed)) {
        const QString mark = deletionMarkPath(group);
        QString error;
        if (mark.isEmpty() || !writeFileAtomically(mark, QByteArray(), &error)) {
            unmark();
            showWarning(tr("Unable to delete group '%1'").arg(group->name())
                        + (error.isEmpty() ? QString() : QStringLiteral(" - ") + error));
            return false;
        }
        marks.append(mark);
    }
    QList<int> formerParents;
    for (Group *child : std::as_const(rescued)) {
        formerParents.append(child->parentId());
        (void)child->setParentGroup(nullptr);
    }
    for (const QPointer<Group> &group : std::as_const(doomed))
        group->m_beingDeleted = true;
    markCatalogueDirty();
    if (!writeGroupsIndex()) {
        for (const QPointer<Group> &group : std::as_const(doomed))
            group->m_beingDeleted = false;
        for (qsizetype i = 0; i < rescued.size(); ++i)
            (void)rescued.at(i)->setParentGroup(byId(formerParents.at(i)));
        unmark();
        showWarning(tr("Unable to delete group '%1'").arg(m_name));
        return false;
    }

    // The groups are deleted now. Files that cannot be removed are shown
    // and left, marked, to the next start, which removes them.
    for (qsizetype i = doomed.size() - 1; i >= 0; --i) {
        Group *group = doomed.at(i).data();
        if (!group)
            continue;
        if (group->clearStore(true)) {
            // Removed one by one, the mark is what keeps the directory.
            const QString directory = QFileInfo(marks.at(i)).absolutePath();
            if (QFile::remove(marks.at(i)))
                QDir().rmdir(directory);
        }
        emit group->groupDeleted(group);
        delete group; // this one last
    }
    return !keepThis || clearStore(true);
}

bool Group::rename(const QString &newName, bool localOnly, bool withSubfolders)
{
    if (!localOnly) {
        for (const Group *other : registry()) {
            const bool sameType
                    = other->type() == m_type || (m_type == ImapFolderType && other->isImap());
            if (other->name() == newName && sameType
                && (m_accountId == 0 || other->accountId() == m_accountId))
                return false;
        }
        if (isImap()) {
            // Renamed here when the server has renamed the folder.
            ImapFolderConnection *connection = folderConnection(this);
            return connection && connection->renameFolder(m_name, newName);
        }
    }

    const Account *account = this->account();
    const QString delimiter = hierarchyDelimiterOf(account);
    if (isImap() && withSubfolders && !delimiter.isEmpty()) {
        const QString oldPrefix = m_name + delimiter;
        QList<int> below;
        for (const Group *other : registry()) {
            if (other != this && other->accountId() == m_accountId
                && other->name().startsWith(oldPrefix))
                below.append(other->id());
        }
        for (const int id : std::as_const(below)) {
            Group *other = byId(id);
            if (other)
                (void)other->rename(newName + delimiter + other->name().mid(oldPrefix.size()), true,
                                    false);
        }
    }

    const QString oldName = m_name;
    setName(newName);
    notifyUpdated(0);
    if (!writeGroupFile()) {
        // The name in memory reaches the catalogue at its next save, so a
        // failed local rename would take effect after all. An IMAP group is
        // renamed here only once the server has renamed the folder, so it
        // keeps the server's new name.
        if (!isImap()) {
            setName(oldName);
            notifyUpdated(0);
        }
        return false;
    }
    markCatalogueDirty();
    return true;
}

void deleteGroupsOfAccount(Account *account)
{
    if (!account)
        return;
    QList<int> ids;
    for (const Group *group : Group::registry()) {
        if (group->accountId() == accountIdOf(account))
            ids.append(group->id());
    }
    for (const int id : std::as_const(ids)) {
        // A group may already have gone as the subgroup of an earlier one.
        if (Group *group = Group::byId(id))
            (void)group->deleteGroup(false, true);
    }
}

void removeFilesOfDeletedGroups()
{
    const QString groupsPath = configPathOrEmpty(QStringLiteral("Groups"), true);
    if (groupsPath.isEmpty())
        return;
    static const QRegularExpression numbered(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression setAside(QStringLiteral("^[0-9]+\\.removed$"));
    const QStringList names = QDir(groupsPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = groupsPath + QLatin1Char('/') + name;
        if (setAside.match(name).hasMatch()) {
            (void)removeDirectoryTree(path);
            continue;
        }
        const QString mark = path + QLatin1Char('/') + deletionMarkName;
        if (!numbered.match(name).hasMatch() || !QFile::exists(mark))
            continue;
        if (Group::byId(name.toInt()))
            QFile::remove(mark);
        else if (!removeDirectoryTree(path))
            writeGlobalLog(Group::tr("Unable to remove the files of deleted group %1").arg(name));
    }
}

bool scanForLostGroups()
{
    const QString groupsPath = configPathOrEmpty(QStringLiteral("Groups"), true);
    if (groupsPath.isEmpty())
        return false;

    static const QRegularExpression numbered(QStringLiteral("^[0-9]+$"));
    bool found = false;
    const QStringList names = QDir(groupsPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &directoryName : names) {
        if (!numbered.match(directoryName).hasMatch())
            continue;
        bool ok = false;
        const int id = directoryName.toInt(&ok);
        // Id 0 names no group that could be recreated under it: a group
        // made with id 0 would take a fresh id and leave the directory lost.
        if (!ok || id <= 0 || Group::byId(id))
            continue;
        found = true;

        QString name = QStringLiteral("Untitled");
        int type = Group::FolderType;
        Account *account = nullptr;
        QFile file(groupsPath + QLatin1Char('/') + directoryName + QStringLiteral("/Group"));
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            const auto line = [&lines](int i) {
                QByteArray text = i < lines.size() ? lines.at(i) : QByteArray();
                if (text.endsWith('\r'))
                    text.chop(1);
                return QString::fromUtf8(text);
            };
            // The name as written, blanks included.
            if (!line(0).isEmpty())
                name = line(0);
            type = line(1).trimmed().toInt();
            account = accountById(line(2).trimmed().toInt());
            if (type == 0 || !account)
                type = Group::FolderType;
        }

        const int answer = askQuestion3(
                nullptr,
                Group::tr("%1 has found the group '%2'\nDo you wish to add this group, skip it, "
                          "or delete it completely?")
                        .arg(productName(), name),
                Group::tr("&Add"), Group::tr("&Skip"), Group::tr("&Delete"), QString(), nullptr, 1);
        if (answer == 1) {
            // Its counts are taken from the index when that is next loaded.
            new Group(name, type, id, 0, 0, 0, account, 0, 0, 0, 0, 0, nullptr, 0, QString(),
                      QString(), QString(), QString(), QString(), 0, QString());
        } else if (answer == 3) {
            (void)removeDirectoryTree(groupsPath + QLatin1Char('/') + directoryName);
        }
    }
    if (!found)
        showInformation(Group::tr("There are no lost groups in the database"));
    return true;
}

Overview *findOverviewByMessageId(const QString &messageId, bool truncate)
{
    const QList<MessageRef> locations = findMessagesById(messageId);
    for (const MessageRef &location : locations) {
        Group *group = location.group.data();
        if (!group || location.articleNumber == 0)
            continue;
        if (Overview *summary = group->overview(location.articleNumber, truncate))
            return summary;
    }
    return nullptr;
}
