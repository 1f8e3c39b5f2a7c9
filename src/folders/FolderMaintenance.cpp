/*
 * Runs one operation over a list of groups, collects the names of those where it returned false,
 * and shows them in a single message. The three public functions differ in the work they hand to
 * failedGroups and the text they hand to reportFailures; compaction and tidying say nothing on
 * success.
 */
#include "folders/FolderMaintenance.h"

#include "app/BoxPresenter.h"
#include "store/Group.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace {

QString trFolders(const char *text)
{
    return QCoreApplication::translate("FolderMaintenance", text);
}

// Runs work on each group still there; the names of those that failed.
QStringList failedGroups(const QList<Group *> &groups, const std::function<bool(Group *)> &work)
{
    // Guarded before the first call, because work on one group may run long enough for others to
    // be deleted; those become null and are not counted as failures.
    const QList<QPointer<Group>> guarded(groups.begin(), groups.end());
    QStringList failed;
    for (const QPointer<Group> &group : guarded) {
        if (!group)
            continue;
        // Read before the work, so the name is at hand even if the group goes away meanwhile.
        const QString name = group->displayName(true, false);
        if (!work(group))
            failed.append(name);
    }
    return failed;
}

bool reportFailures(const QStringList &failed, const char *text, QWidget *parent)
{
    if (failed.isEmpty())
        return true;
    showMessage(2, trFolders(text).arg(failed.join(QStringLiteral(", "))), parent);
    return false;
}

} // namespace

bool repairGroups(const QList<Group *> &groups, bool undelete, QWidget *parent)
{
    const QStringList failed = failedGroups(
            groups, [undelete](Group *group) { return group->repair(true, undelete); });
    if (!reportFailures(failed, "Repair failed for these groups: %1", parent))
        return false;
    // An empty selection returns true without claiming a repair.
    if (!groups.isEmpty())
        showMessage(1, trFolders("Repair of selected groups completed"), parent);
    return true;
}

bool compactGroups(const QList<Group *> &groups, QWidget *parent)
{
    const QStringList failed
            = failedGroups(groups, [](Group *group) { return group->compactAllBins(); });
    return reportFailures(failed, "Compaction failed for these groups: %1", parent);
}

bool tidyGroups(const QList<Group *> &groups, QWidget *parent)
{
    const QStringList failed = failedGroups(groups, [](Group *group) { return group->tidy(); });
    return reportFailures(failed, "Tidying failed for these groups: %1", parent);
}
