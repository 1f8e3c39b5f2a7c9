#include "support/TestStore.h"

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include <QDir>
#include <QtDebug>

namespace {

bool step(bool done, const char *what)
{
    if (!done)
        qWarning("store set-up failed: %s", what);
    return done;
}

// Empties the registry so that the catalogue reader starts as at program
// start: nothing loaded, nothing to write.
void forgetRegistry()
{
    Group::clearRegistry();
    Group::setRegistryLoaded(false);
    Group::setCatalogueDirty(false);
    resetStoreSession();
}

bool loadFromDisk()
{
    return step(readGroupsIndex(false), "readGroupsIndex")
            && step(loadMessageIdDatabase(), "loadMessageIdDatabase");
}

} // namespace

bool startFreshStore()
{
    // Whatever the previous test left may fail to flush; it is thrown away.
    (void)flushAllGroups(true);
    // Closes the journal handle, which must not outlive its directory.
    clearMessageIdDatabase();
    forgetRegistry();
    QDir(configDirectory()).removeRecursively();
    resetConfigDirectory();
    return step(createStoreDirectories(), "createStoreDirectories") && loadFromDisk();
}

void startEmptyStore()
{
    forgetRegistry();
    QDir(configDirectory() + QStringLiteral("/Groups")).removeRecursively();
    for (Cfg::Key key : {Cfg::InheritMailbox, Cfg::InheritFolder, Cfg::InheritList,
                         Cfg::InheritNewsgroup})
        setConfigInt(key, 0);
    Group::setRegistryLoaded(true);
}

bool restartStoreAfterKill()
{
    // What was written reached the files; what was only in memory is lost.
    for (Group *group : Group::registry()) {
        group->closeCachedBin();
        group->closeOverviewFile();
    }
    for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
        indexCacheSlot(i)->clear();
    forgetRegistry();
    resetMessageIdDatabase();
    return loadFromDisk() && step(recoverUnflushedStore(), "recoverUnflushedStore");
}

bool reloadStoreFromDisk()
{
    if (!step(flushAllGroups(true), "flushAllGroups"))
        return false;
    forgetRegistry();
    return loadFromDisk();
}

Group *startFreshStoreWithFolder()
{
    if (!startFreshStore())
        return nullptr;
    return new Group(QStringLiteral("Folder"), Group::FolderType, nullptr);
}

Group *reloadStoreKeeping(const Group *group)
{
    if (!step(group != nullptr, "no group to keep"))
        return nullptr;
    const int id = group->id();
    if (!reloadStoreFromDisk())
        return nullptr;
    Group *again = Group::byId(id);
    step(again != nullptr, "the kept group is gone after the reload");
    return again;
}
