#include "store/StoreMaintenance.h"

#include "store/GroupRepair.h"
#include "store/GroupTidy.h"

#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreSession.h"

bool flushAllGroups(bool force)
{
    const quint32 now = indexCacheNow();
    // A copy: flushing never creates or destroys groups, but the registry
    // must not be walked while something else could change it.
    const QList<Group *> groups = Group::registry();
    for (Group *group : groups) {
        const bool flushed = group->flushIndex(force);
        if (force || now - group->lastFileUse() >= 6) {
            group->closeCachedBin();
            group->closeOverviewFile();
        }
        if (!flushed)
            return false;
    }
    if (!writeGroupsIndex())
        return false;
    if (!writeMessageIdIndex(force))
        return false;
    // Everything the store holds in memory is on disk now: a start after
    // this has nothing to recover.
    if (force)
        noteStoreFlushed();
    return true;
}

bool checkGroupConsistency()
{
    return runConsistencyCheck();
}

bool tidyAllGroups(bool force)
{
    return runDailyTidy(force);
}
