/*
 * Keeps one program-wide set of filter services and one junk decision, each replaced whole by its
 * set function and handed out by reference. The last function gives the mailing lists three
 * callbacks that reach the filters by id.
 */
#include "filters/FilterServices.h"

#include "accounts/MailingList.h"
#include "filters/Filter.h"

namespace {

FilterServices &filterServiceStorage()
{
    static FilterServices services;
    return services;
}

JunkDecision &junkDecisionStorage()
{
    static JunkDecision decision;
    return decision;
}

} // namespace

void setFilterServices(const FilterServices &services)
{
    filterServiceStorage() = services;
}

const FilterServices &filterServices()
{
    return filterServiceStorage();
}

void setJunkDecision(JunkDecision decision)
{
    junkDecisionStorage() = std::move(decision);
}

const JunkDecision &junkDecision()
{
    return junkDecisionStorage();
}

void installMailingListFilters()
{
    MailingListServices services = mailingListServices();
    services.filterExists = [](int id) { return findFilterById(id) != nullptr; };
    services.createListFilter = [](const QString &name, const QString &address,
                                   const Group *folder) {
        const QList<FilterClause> clauses{
                FilterClause{1, QStringLiteral("Mailing-List"), 1, address}};
        // Only the id goes back to the list; the other two callbacks find the filter again by it.
        return (new Filter(name, clauses, folder))->id();
    };
    // An unknown id gives null here, and deleting null does nothing.
    services.deleteFilter = [](int id) { delete findFilterById(id); };
    setMailingListServices(services);
}
