#include "store/GroupRegistry.h"

#include "app/Warnings.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreServices.h"

#include <QHash>
#include <QSignalBlocker>

bool loadMessageStore()
{
    return readGroupsIndex(false) && loadMessageIdDatabase();
}

bool ensureDefaultFolders()
{
    static const struct
    {
        const char *name;
        int type;
    } folders[] = {
            {"Inbox", Group::InboxType},        {"Waste basket", Group::WasteBasketType},
            {"Outbox", Group::OutboxType},      {"Drafts", Group::DraftsType},
            {"Sent mail", Group::SentMailType}, {"Sent news", Group::SentNewsType},
            {"Junk", Group::JunkType},
    };
    // A store that cannot be written fails the same way for every folder
    // made here: one message for all of them.
    const UnattendedScope unattended("store");
    for (const auto &folder : folders) {
        if (!Group::findOrCreate(QString::fromLatin1(folder.name), folder.type, nullptr, true,
                                 true))
            return false;
    }
    return true;
}

QList<Group *> allGroups(bool sorted)
{
    if (sorted)
        Group::sortRegistry();
    return Group::registry();
}

QList<int> registryIds()
{
    const QList<Group *> &groups = Group::registry();
    QList<int> ids;
    ids.reserve(groups.size());
    for (const Group *group : groups)
        ids.append(group->id());
    return ids;
}

void reparentImapFolders(bool emitSignals)
{
    // The first IMAP group of each (account, name), as a linear search in
    // registry order would find it.
    QHash<QPair<int, QString>, Group *> imapGroups;
    const QList<Group *> groups = Group::registry();
    for (auto it = groups.crbegin(); it != groups.crend(); ++it) {
        if ((*it)->isImap())
            imapGroups.insert({(*it)->accountId(), (*it)->name()}, *it);
    }

    for (Group *group : groups) {
        if (!group->isImap())
            continue;
        Group *parent = nullptr;
        const Account *account = group->account();
        const QString delimiter = hierarchyDelimiterOf(account);
        if (!delimiter.isEmpty()) {
            QString prefix = group->name();
            for (qsizetype cut = prefix.lastIndexOf(delimiter); cut >= 0;
                 cut = prefix.lastIndexOf(delimiter)) {
                prefix.truncate(cut);
                parent = imapGroups.value({group->accountId(), prefix});
                if (parent)
                    break;
            }
        }
        const int parentId = parent ? parent->id() : 0;
        if (parentId == group->parentId())
            continue;
        const QSignalBlocker quiet(emitSignals ? nullptr : group);
        // A proper prefix is shorter than the name, so IMAP parents alone
        // cannot close a loop; setParentGroup still refuses one.
        (void)group->setParentGroup(parent);
    }
}
