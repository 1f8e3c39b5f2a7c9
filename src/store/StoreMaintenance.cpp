#include "store/StoreMaintenance.h"

#include "store/GroupRepair.h"
#include "store/GroupTidy.h"

#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreSession.h"

#include "app/Warnings.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
bool flushStore(bool force, bool forceIdSnapshot)
{
    const quint32 now = indexCacheNow();
    // A copy: flushing never creates or destroys groups, but the registry
    // must not be walked while something else could change it.
    const QList<Group *> groups = Group::registry();
    // Every group is tried even after one failed, so that what can still be
    // written is (the quit sequence has no later chance). Nobody waits on a
    // flush (the timer, the quit, the end of a transfer): what fails is
    // reported, one message for the whole store rather than one per folder.
    const UnattendedScope unattended("store");
    QStringList unsaved;
    (void)takeLastIndexWriteError();
    for (Group *group : groups) {
        const bool flushed = group->flushIndex(force);
        if (force || now - group->lastFileUse() >= 6) {
            group->closeCachedBin();
            group->closeOverviewFile();
        }
        if (!flushed)
            unsaved.append(group->displayName(true, false));
    }
    if (!unsaved.isEmpty()) {
        const QString reason = takeLastIndexWriteError();
        reportFailure(QCoreApplication::translate("Group",
                                                  "Unable to write the index of %n folder(s) "
                                                  "(%1)",
                                                  nullptr, int(unsaved.size()))
                              .arg(unsaved.join(QStringLiteral(", ")))
                              + (reason.isEmpty() ? QString() : QStringLiteral(" - ") + reason),
                      "store");
    }
    bool ok = unsaved.isEmpty();
    if (!writeGroupsIndex())
        ok = false;
    if (!writeMessageIdIndex(forceIdSnapshot))
        ok = false;
    // A snapshot left behind needs the marker, which makes the next start
    // rebuild it from the journal; without a marker it is written after all.
    if (ok && force && messageIdIndexChanged() && !noteUnflushedStore()
        && !writeMessageIdIndex(true))
        ok = false;
    // Everything the store holds in memory is on disk now: a start after
    // this has nothing to recover.
    if (ok && force && !messageIdIndexChanged())
        noteStoreFlushed();
    return ok;
}
} // namespace

bool flushAllGroups(bool force)
{
    return flushStore(force, force);
}

bool flushAllGroupsBetweenConnections()
{
    return flushStore(true, false);
}

bool checkGroupConsistency()
{
    return runConsistencyCheck();
}

bool tidyAllGroups(bool force)
{
    return runDailyTidy(force);
}
