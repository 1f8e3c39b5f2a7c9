// Loading a group's summaries for the message lists: the overview file is
// read once, checked against the index by three numbers, threaded and put
// in display order; later lists of the same group share the loaded set.

#include "store/Group.h"

#include "accounts/Account.h"
#include "app/BusyCursor.h"
#include "filters/Filters.h"
#include "folders/GroupViewer.h"
#include "store/Overview.h"

#include <QPointer>

#include <algorithm>

namespace {

// Progress is reported every this many summaries, not per line.
constexpr int ProgressStep = 50;

// A thread root with its subject prepared once, the way compareSubjects
// prepares it on every call: sorting a hundred thousand roots would
// otherwise simplify and lower-case each subject some thirty times.
struct RootKey
{
    QString subject; // simplified, lower case, one leading "re:" dropped
    bool reply = false;
    quint32 date = 0;
    Overview *root = nullptr;
};

RootKey rootKey(Overview *root)
{
    RootKey key;
    key.root = root;
    key.date = root->dateSeconds();
    key.subject = root->subjectView().toString().simplified().toLower();
    key.reply = key.subject.startsWith(QLatin1String("re:"));
    if (key.reply)
        key.subject = key.subject.mid(3).simplified();
    return key;
}

// The order of compareThreadRoots.
bool rootKeyLess(const RootKey &a, const RootKey &b)
{
    const int bySubject = QString::localeAwareCompare(a.subject, b.subject);
    if (bySubject != 0)
        return bySubject < 0;
    if (a.reply != b.reply)
        return !a.reply;
    return a.date < b.date;
}

// Equal subjects for joining roots into one thread: the comparison of the
// sort without its last step, so a reply prefix does not part them.
bool sameSubject(const RootKey &a, const RootKey &b)
{
    return QString::localeAwareCompare(a.subject, b.subject) == 0;
}

qsizetype countLines(QStringView text)
{
    qsizetype lines = text.count(QLatin1Char('\n'));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        ++lines;
    return lines;
}

} // namespace

void Group::orderLoadedSummaries()
{
    buildThreads();

    QList<RootKey> roots;
    for (Overview *summary : std::as_const(m_summaries.byArticle)) {
        if (!summary->parent())
            roots.append(rootKey(summary));
    }
    // Stable, so roots that compare equal keep their article order.
    std::stable_sort(roots.begin(), roots.end(), rootKeyLess);

    QList<Overview *> &list = m_summaries.list;
    list.clear();
    list.reserve(m_summaries.byArticle.size());
    for (const RootKey &root : std::as_const(roots))
        root.root->collectThread(list);

    // Roots of one subject form one thread under the first of the run; the
    // display list keeps its order.
    const RootKey *runStart = nullptr;
    for (const RootKey &root : std::as_const(roots)) {
        if (runStart && sameSubject(root, *runStart)) {
            root.root->setParent(runStart->root);
            runStart->root->addChild(root.root);
        } else {
            runStart = &root;
        }
    }
}

bool Group::loadSummaries(Group *group, GroupViewer *viewer, int mode)
{
    if (!group)
        return false;
    BusyCursor busy;
    QPointer<Group> guard(group);
    if (!group->isImap() && !applyOpenGroupFilters(group, mode))
        return false;
    // A filter action may end in a dialog; the group may be gone after it.
    if (!guard)
        return false;

    OverviewSet &set = group->m_summaries;
    if (set.users > 0) {
        if (set.loaded) {
            if (viewer)
                group->fillViewer(viewer, mode);
            ++set.users;
            return true;
        }
        emit group->groupCleared(group);
    }

    if (!group->indexSlot())
        return false;
    // The lists still counted as users keep counting: each releases the set
    // once, and freeing it under a list that still shows it would leave the
    // list with dangling rows.
    const int users = set.users;
    const auto dropSummaries = [group, users] {
        group->discardOverviews();
        group->m_summaries.users = users;
    };
    dropSummaries();

    QString text;
    if (!group->readOverviewText(text))
        return false;
    if (viewer)
        viewer->setProgressMaximum(int(countLines(text)));

    const bool hideMarked = group->hasFlag(HideMarkedForDeletion);
    int first = 0;
    int last = 0;
    int count = 0;
    int added = 0;
    int lineNumber = 0;
    bool inOrder = true;
    QStringView rest(text);
    while (!rest.isEmpty()) {
        qsizetype end = rest.indexOf(QLatin1Char('\n'));
        if (end < 0)
            end = rest.size();
        const QStringView line = rest.first(end);
        rest = rest.sliced(std::min(end + 1, rest.size()));
        if (line.isEmpty())
            continue;
        ++lineNumber;
        const int article = overviewLineArticle(line);
        if (article <= last) {
            inOrder = false;
            break;
        }
        if (group->isDeleted(article, true))
            continue;
        last = article;
        if (count == 0)
            first = article;
        ++count;
        if (hideMarked && group->isDeleted(article, false))
            continue;
        group->addOverview(line, false);
        if (++added % ProgressStep == 0 && viewer)
            viewer->setProgressValue(lineNumber);
    }
    if (viewer)
        viewer->resetProgress();

    if (inOrder && group->indexMatches(first, last, count)) {
        group->orderLoadedSummaries();
        ++set.users;
        set.loaded = true;
        if (viewer)
            group->fillViewer(viewer, mode);
        if (group->hasFlag(UnseenArrivals))
            group->setFlag(UnseenArrivals, false);
        Account *account = group->account();
        if (account && account->isOnlineIMAP() && !account->isDisabled())
            account->onlineFetcher(group, true, 0);
        return true;
    }

    // The overview and the index disagree: nothing is shown, and the
    // consistency check that the list runs next repairs the group.
    dropSummaries();
    group->setFlag(NeedsRepair, true);
    return false;
}
