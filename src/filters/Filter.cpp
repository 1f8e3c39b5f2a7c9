/*
 * Builds filters and keeps them in one process-wide list together with its counters, dirty mark
 * and generation number. Creating a listed filter is itself its registration: the constructor
 * fixes id, ordering and times, appends the filter and then calls the filterAdded service.
 * Deleting it takes it off again, so there is no separate add or remove call. The lookups and
 * reference checks walk that list front to back and return the first hit, which makes list order
 * matter. New filters go to the end, so sortFilters has to run before the list is in ordering
 * sequence again.
 */
#include "filters/Filter.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "store/Group.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The list with its counters. The ordering counter only grows, also across
// reloads, so a filter made after a reload never takes an ordering that a
// filter still being edited holds.
struct FilterListState
{
    QList<Filter *> filters;
    // Unlike the ordering counter this one can be set from outside, through setHighestFilterId.
    int highestId = 0;
    int highestOrdering = 0;
    bool dirty = false;
    // While true, a new filter is still listed and marks the list dirty, but saveFilters is not
    // called.
    bool loading = false;
    quint64 generation = 0; // raised whenever a filter joins or leaves
};

FilterListState &filterState()
{
    // A function-local static is built on first use, so filters can register whatever the
    // initialisation order of other statics.
    static FilterListState state;
    return state;
}

bool orderingTaken(int ordering)
{
    // The const iterators keep the shared QList from detaching just to be read.
    const auto &filters = filterState().filters;
    return std::any_of(filters.cbegin(), filters.cend(),
                       [ordering](const Filter *f) { return f->ordering() == ordering; });
}

qint64 nowSecondsForFilters()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// --- FilterSettings ---------------------------------------------------------

QList<Group *> FilterSettings::openGroups() const
{
    QList<Group *> groups;
    // Ids whose group no longer resolves are skipped but stay stored: with ids 3 and 9 and no
    // group 9, the result holds group 3 alone.
    for (int id : m_openGroupIds) {
        if (Group *group = Group::byId(id))
            groups.append(group);
    }
    return groups;
}

void FilterSettings::setOpenGroups(const QList<Group *> &groups)
{
    m_openGroupIds.clear();
    for (const Group *group : groups) {
        if (group)
            m_openGroupIds.append(group->id());
    }
    // The mark belongs to the whole list, not to these settings, so it is raised even for settings
    // that no listed filter holds yet.
    setFiltersDirty(true);
}

// --- Construction -----------------------------------------------------------

Filter::Filter(int id, const QString &name, int expiryKind, int intervalUnit, int age,
               qint64 lastUsed, qint64 created, int ordering, const QList<FilterClause> &criteria,
               const QList<FilterAction> &actions, const QList<int> &openGroupIds,
               quint32 flags, const QString &schedule)
{
    // Gathers the loose values into one settings object so that both public forms go through the
    // same init.
    FilterSettings settings;
    settings.setName(name);
    settings.setExpiryKind(expiryKind);
    settings.setIntervalUnit(intervalUnit);
    settings.setAge(age);
    settings.setCriteria(criteria);
    settings.setActions(actions);
    settings.setOpenGroupIds(openGroupIds);
    settings.setFlags(flags);
    settings.setSchedule(schedule);
    init(id, settings, lastUsed, created, ordering);
}

Filter::Filter(int id, const FilterSettings &settings, qint64 lastUsed, qint64 created,
               int ordering)
{
    init(id, settings, lastUsed, created, ordering);
}

Filter::Filter(const QString &name, const QList<FilterClause> &criteria, const Group *group)
{
    FilterListState &state = filterState();
    m_settings.setName(name);
    m_settings.setCriteria(criteria);
    // Action 4 makes the group the message's destination; its argument is the group id as text,
    // the form runActions and referencesGroup parse back. A null group is written as 0.
    m_settings.setActions({FilterAction{4, {QString::number(group ? group->id() : 0)}}});
    m_settings.setFlags(FilterSettings::FilterMailingList | FilterSettings::FilterReceivingMail);
    // Always a new filter, so it takes the next id and ordering directly instead of going through
    // init's checks.
    m_id = ++state.highestId;
    m_ordering = ++state.highestOrdering;
    m_created = nowSecondsForFilters();
    m_lastUsed = m_created;
    state.filters.append(this);
    ++state.generation;
    state.dirty = true;
    if (!state.loading)
        (void)saveFilters();
    // Called last, when the filter is complete and already in the list, so the receiver can look
    // it up.
    if (const auto &added = filterServices().filterAdded)
        added(this);
}

void Filter::init(int id, const FilterSettings &settings, qint64 lastUsed, qint64 created,
                  int ordering)
{
    FilterListState &state = filterState();
    m_settings = settings;
    // Zero times are filled in here, and creation comes first because last used falls back to it.
    m_created = created != 0 ? created : nowSecondsForFilters();
    m_lastUsed = lastUsed != 0 ? lastUsed : m_created;
    if (id == -1) {
        // The search filter: outside the list, its counters and the
        // filter manager.
        m_id = -1;
        m_ordering = ordering;
        return;
    }
    if (ordering != 0) {
        // A requested ordering moves up to the next free one: asking for 5 while 5 and 6 are taken
        // gives 7. The counter is then raised to at least 7, so the next filter without an
        // ordering gets 8 or more.
        while (orderingTaken(ordering))
            ++ordering;
        m_ordering = ordering;
        state.highestOrdering = std::max(state.highestOrdering, ordering);
    } else {
        m_ordering = ++state.highestOrdering;
    }
    // Id 0 asks for a new id, one above the highest: 13 after 12. A given id is kept as it is,
    // without a check for duplicates.
    m_id = id != 0 ? id : state.highestId + 1;
    state.highestId = std::max(state.highestId, m_id);
    state.filters.append(this);
    ++state.generation;
    state.dirty = true;
    // Only a filter that had no id yet is written out at once; one that brings its id just leaves
    // the dirty mark set.
    if (id == 0 && !state.loading)
        (void)saveFilters();
    if (const auto &added = filterServices().filterAdded)
        added(this);
}

Filter::~Filter()
{
    // Runs before the filter leaves the list and while its members are intact, so the receiver can
    // still read them.
    if (const auto &removed = filterServices().filterRemoved)
        removed(this);
    if (m_id > 0) {
        filterState().filters.removeAll(this);
        // Group runs compare this number to notice that a filter pointer they hold may be gone.
        ++filterState().generation;
        filterState().dirty = true;
    }
}

void Filter::setSettings(const FilterSettings &settings)
{
    m_settings = settings;
    // The compiled clauses derive from the old criteria; clearing the ready flag makes
    // compiledClauses build them again on next use. The dirty mark is left to the caller.
    m_compiled.clear();
    m_compiledReady = false;
}

// --- References -------------------------------------------------------------

namespace {

// The id a clause names when its field, in any letter case, is the
// pseudo-field; 0 otherwise.
int clauseObjectId(const FilterClause &clause, QLatin1StringView field)
{
    if (clause.field.compare(field, Qt::CaseInsensitive) != 0)
        return 0;
    // Text that is not a number yields 0, the same as another field, while " 12 " yields 12.
    return clause.value.trimmed().toInt();
}

} // namespace

bool Filter::refersToAccount(const Account *account) const
{
    if (!account)
        return false;
    for (const FilterClause &clause : m_settings.criteria()) {
        const int id = clauseObjectId(clause, QLatin1StringView("account"));
        // The id is resolved and the objects compared, so a clause naming an account that no
        // longer exists matches nothing.
        if (id != 0 && Account::find(id) == account)
            return true;
    }
    return false;
}

bool Filter::refersToIdentity(const Identity *identity) const
{
    if (!identity)
        return false;
    for (const FilterClause &clause : m_settings.criteria()) {
        const int id = clauseObjectId(clause, QLatin1StringView("identity"));
        if (id != 0 && Identity::find(id) == identity)
            return true;
    }
    return false;
}

bool Filter::referencesGroup(const Group *group) const
{
    if (!group)
        return false;
    for (const FilterClause &clause : m_settings.criteria()) {
        if (clauseObjectId(clause, QLatin1StringView("group")) == group->id())
            return true;
    }
    // A filter also depends on a group it copies to (3) or moves to (4), not just on one its
    // clauses test.
    for (const FilterAction &action : m_settings.actions()) {
        if ((action.kind == 3 || action.kind == 4) && action.argument().trimmed().toInt() == group->id())
            return true;
    }
    return false;
}

// --- The list -----------------------------------------------------------------

const QList<Filter *> &filterList()
{
    // This is the live list, not a copy: creating or deleting a filter while looping over it
    // invalidates the loop. Code that runs actions has to take a copy first.
    return filterState().filters;
}

Filter *findFilter(const QString &name)
{
    for (Filter *filter : std::as_const(filterState().filters)) {
        if (filter->name() == name)
            return filter;
    }
    return nullptr;
}

Filter *findFilterById(int id)
{
    for (Filter *filter : std::as_const(filterState().filters)) {
        if (filter->id() == id)
            return filter;
    }
    return nullptr;
}

QStringList filterNames()
{
    QStringList names;
    for (const Filter *filter : std::as_const(filterState().filters)) {
        if (!filter->name().isEmpty())
            names.append(filter->name());
    }
    return names;
}

bool filterOrderingLess(const Filter *a, const Filter *b)
{
    return a->ordering() < b->ordering();
}

void sortFilters()
{
    auto &filters = filterState().filters;
    // Stable, so filters with equal orderings keep their relative places. Neither registration nor
    // setOrdering sorts.
    std::stable_sort(filters.begin(), filters.end(), filterOrderingLess);
}

int highestFilterId()
{
    return filterState().highestId;
}

void setHighestFilterId(int id)
{
    // Sets the counter without comparing, so a value below an id in use would let init issue that
    // id again.
    filterState().highestId = id;
}

int highestFilterOrdering()
{
    return filterState().highestOrdering;
}

quint64 filterListGeneration()
{
    return filterState().generation;
}

bool filtersDirty()
{
    return filterState().dirty;
}

void setFiltersDirty(bool dirty)
{
    filterState().dirty = dirty;
}

void deleteAllFilters()
{
    // Each destructor takes its filter off the list.
    while (!filterState().filters.isEmpty())
        delete filterState().filters.constLast();
}

void setFiltersLoading(bool loading)
{
    filterState().loading = loading;
}

bool filtersLoading()
{
    return filterState().loading;
}

// --- Filter references over the list -----------------------------------------

Filter *filterReferencingAccount(const Account *account)
{
    // A null account refers to nothing, so the loop then ends with null.
    for (Filter *filter : std::as_const(filterState().filters)) {
        if (filter->refersToAccount(account))
            return filter;
    }
    return nullptr;
}

Filter *filterReferencingIdentity(const Identity *identity)
{
    for (Filter *filter : std::as_const(filterState().filters)) {
        if (filter->refersToIdentity(identity))
            return filter;
    }
    return nullptr;
}

Filter *filterReferencingGroup(const Group *group)
{
    // Finds the first user of the group only; others may follow further down the list.
    for (Filter *filter : std::as_const(filterState().filters)) {
        if (filter->referencesGroup(group))
            return filter;
    }
    return nullptr;
}
