#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <ctime>

class Account;
class Filter;
class Group;
class Identity;
class Message;
struct FilterAction;
struct FilterClause;
class QDateTime;

// --- The "Filters" file -------------------------------------------------------

// Replaces the filter list by "Filters" (or its backup); a file without its
// "end" line falls back to the backup. False after "Unable to read filters
// file", or when the configuration directory is not available.
bool loadFilters(bool fromBackup);
// Writes "Filters" atomically when the list changed; true when nothing
// needed writing or the write succeeded.
bool saveFilters();
// Deletes the filters whose expiry moment has passed (always true).
bool expireFilters();
bool expireFiltersAt(const QDateTime &now);
// The text after "criteria " and "action " of a file line.
void parseFilterClause(QList<FilterClause> &list, const QString &text);
void parseFilterAction(QList<FilterAction> &list, const QString &text);

// --- Where filters run ----------------------------------------------------------

// Runs the filter list over one message that is not stored yet (arrival
// and sending). The filters may change the target group (another group,
// the waste basket, the junk folder, or null when a filter disposed of the
// message) and the message's text, read, replied, flagged, score and
// colour. junkTested tells whether the junk decision looked at the message,
// so the caller trains the classifier with it. Always true.
bool applyFilters(Message &message, Group *&target, bool sending, bool mail, bool news,
                  bool *junkTested = nullptr);

// The opening filters over a group being opened into a message list; mode
// is the list's mode. False when the run could not be done.
bool applyOpenGroupFilters(Group *group, int mode);

// The tidying filters over a group being tidied, with the tidy's cut-off
// time (seconds since 1970). False stops the tidy.
bool applyTidyFilters(Group *group, qint64 cutoff);

// Runs the filters over every live message of the group, each message read
// at most once for all of them (see FilterApply.cpp); the same as running
// each filter in turn with Filter::applyToGroup. False when the group's
// messages cannot be listed.
bool applyFiltersToGroup(const QList<Filter *> &filters, Group *group, time_t cutoff, int mode);

// The first listed filter that names the object; null when none.
Filter *filterReferencingAccount(const Account *account);
Filter *filterReferencingIdentity(const Identity *identity);
Filter *filterReferencingGroup(const Group *group);

// One occasion of group runs ("Use Now" over several groups, a tidy, an
// opening): while a scope is open, a message that a run of the occasion
// moved or copied into a group is not visited again when the occasion
// reaches that group, so filters that move messages back and forth file
// each message once. Scopes nest; the outermost one ends the occasion.
class FilterRunScope
{
public:
    FilterRunScope();
    ~FilterRunScope();
    FilterRunScope(const FilterRunScope &) = delete;
    FilterRunScope &operator=(const FilterRunScope &) = delete;

    // Records that the occasion filed article into group.
    static void noteFiled(const Group *group, int article);
    static bool wasFiled(const Group *group, int article);
};
