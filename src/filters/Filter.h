#pragma once

#include "filters/FilterExpression.h"
#include "filters/FilterSettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <ctime>

class Account;
class FilterMessageTexts;
class Group;
class Identity;
class Message;
class MessageListSink;
class Overview;

// A named rule applied to messages: clauses a message must satisfy,
// actions run when it does, the occasions it applies on, a schedule and an
// expiry rule. Listed filters (positive id) live in one process-wide list,
// owned by it and sorted by ordering; the search filter (id -1) stays out
// of it and belongs to whoever made it.
class Filter
{
public:
    // A stored or newly edited filter; id, last used, created and ordering
    // 0 stand for "a new one" (see init).
    Filter(int id, const QString &name, int expiryKind, int intervalUnit, int age,
           qint64 lastUsed, qint64 created, int ordering, const QList<FilterClause> &criteria,
           const QList<FilterAction> &actions, const QList<int> &openGroupIds, quint32 flags,
           const QString &schedule);
    Filter(int id, const FilterSettings &settings, qint64 lastUsed, qint64 created, int ordering);
    // The filter of a mailing list: moves matching incoming mail into group.
    Filter(const QString &name, const QList<FilterClause> &criteria, const Group *group);
    // The search filter (id -1) built from the search window's fields;
    // after and before are seconds since 1970 (0: not searched); each state
    // is 0 clear, 1 any, 2 set.
    Filter(const QString &from, const QString &to, const QString &subject,
           const QString &bodyWords, qint64 after, qint64 before, int readState,
           int repliedState, int flaggedState, int attachmentState);
    // Tells the filter manager; a listed filter leaves the list.
    ~Filter();
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    int id() const { return m_id; }
    qint64 lastUsed() const { return m_lastUsed; }
    void setLastUsed(qint64 seconds) { m_lastUsed = seconds; }
    qint64 created() const { return m_created; }
    int ordering() const { return m_ordering; }
    void setOrdering(int ordering) { m_ordering = ordering; }
    const FilterSettings &settings() const { return m_settings; }
    // Replaces the editable part; the compiled expressions go with it.
    void setSettings(const FilterSettings &settings);
    // For the flag changes that keep the clauses (the search window's
    // locked-messages flag).
    FilterSettings &mutableSettings() { return m_settings; }

    QString name() const { return m_settings.name(); }
    QString schedule() const { return m_settings.schedule(); }
    QList<FilterClause> criteria() const { return m_settings.criteria(); }
    QList<FilterAction> actions() const { return m_settings.actions(); }
    QList<int> openGroupIds() const { return m_settings.openGroupIds(); }
    quint32 flags() const { return m_settings.flags(); }
    bool hasFlag(quint32 mask) const { return m_settings.hasFlag(mask); }

    // --- Schedule and clauses ----------------------------------------------
    bool scheduleAllows() const;
    // The schedule at a given local date and time.
    bool scheduleAllowsAt(const QDateTime &now) const;
    // The clauses against the message (and its stored summary when given).
    // texts, when given, is the message's split shared with other filters.
    bool matchClauses(Message &message, const Overview *summary,
                      FilterMessageTexts *texts = nullptr) const;
    // matchClauses framed by the "Considering filter" log lines.
    bool matches(Message &message, const Overview *summary,
                 FilterMessageTexts *texts = nullptr) const;
    bool usesSummaryFieldsOnly() const;
    bool appliesToOpenedGroup(const Group *group) const;

    // --- Descriptions -------------------------------------------------------
    QString description() const;

    // --- Actions and runs ---------------------------------------------------
    // Runs the actions on the message in memory; the destination belongs to
    // the caller. In runs over an IMAP group the actions that decide where
    // the message goes do nothing. Always true.
    bool runActions(Message *message, Group **destination, bool imapGroup);
    // Runs this filter over the listed articles of the group (the list is
    // consumed from its front); with results, matches are listed instead
    // of acted upon. cutoff 0 or seconds since 1970; mode 1 leaves out read
    // messages that are not flagged. False when a match cannot be listed.
    bool applyToArticles(Group *group, MessageListSink *results, time_t cutoff, int mode,
                         QList<int> *articles);
    // Every live message of the group; a disabled filter runs too.
    bool applyToGroup(Group *group, time_t cutoff, int mode);
    // One step of a search through one group (see FilterSearch.cpp).
    bool searchStep(Group *group, MessageListSink *results, int &progress, QList<int> &pending);

    // --- References ---------------------------------------------------------
    bool refersToAccount(const Account *account) const;
    bool refersToIdentity(const Identity *identity) const;
    bool referencesGroup(const Group *group) const;

private:
    void init(int id, const FilterSettings &settings, qint64 lastUsed, qint64 created,
              int ordering);
public:
    // A clause made ready once for the life of these settings: its field
    // resolved, its value read as a number or date, its expression
    // compiled (an invalid one reported once, then finding nothing).
    struct CompiledClause
    {
        enum Field {
            // Read as headers without a summary: From and all after it.
            Flags, GroupField, AccountField, IdentityField, Body, Header, Date, Expires,
            From, Subject, To, Newsgroups, References, MessageId, Size, OtherHeader
        };
        // What every evaluation reads comes first, in one cache line: a
        // run reads the clauses of every filter for every message.
        Field field = OtherHeader;
        int conjunction = 0;
        int op = 0;
        int headerSlot = -1;     // the header's place in FilterMessageTexts
        qint64 number = 0;       // value as a 32-bit number, 0 when it is none
        quint32 mustBeSet = 0;   // flags: state bits required set and clear
        quint32 mustBeClear = 0;
        bool asciiValue = false; // value all ASCII: "contains" folds by one bit
        bool foldedAscii = false; // foldedValue all ASCII, also as foldedBytes
        bool expressionValid = false;
        bool plainBytes = false; // a header's plain bytes answer it (see clauseResult)
        bool plainExpression = false; // the same for an expression
        FilterExpression finder; // the expression, for finding only
        QString value;           // after the date conversion
        QString foldedValue;     // value case-folded, for "contains" on long texts
        QByteArray foldedBytes;
        QString fieldText;       // as written
        QByteArray fieldBytes;   // the field as Latin-1, to look the header up
        QRegularExpression expression;
    };

private:
    // Asked for every message a filter looks at: the check stays inline.
    const QList<CompiledClause> &compiledClauses() const
    {
        return m_compiledReady ? m_compiled : compileClauses();
    }
    const QList<CompiledClause> &compileClauses() const;
    bool clauseResult(const CompiledClause &clause, Message &message, const Overview *summary,
                      FilterMessageTexts &texts, QString *shown) const;
    // matchClauses for a filter that logs each clause, apart so that the
    // run's usual case stays small.
    bool matchLoggedClauses(const QList<CompiledClause> &clauses, Message &message,
                            const Overview *summary, FilterMessageTexts &texts) const;

    int m_id = 0;
    qint64 m_lastUsed = 0;
    qint64 m_created = 0;
    int m_ordering = 0;
    FilterSettings m_settings;
    mutable QList<CompiledClause> m_compiled;
    mutable bool m_compiledReady = false;
    mutable bool m_compiledNeedSplit = false; // a clause reads the body or the header text
};

// --- The process-wide list --------------------------------------------------

// The listed filters in list order (ascending ordering).
const QList<Filter *> &filterList();
// The first filter with exactly that name (case counts); null when none.
Filter *findFilter(const QString &name);
Filter *findFilterById(int id);
// The names in list order, empty names left out.
QStringList filterNames();
bool filterOrderingLess(const Filter *a, const Filter *b);
void sortFilters();
// The highest id and ordering issued.
int highestFilterId();
void setHighestFilterId(int id);
int highestFilterOrdering();
// Changes whenever a filter joins or leaves the list, so a run that holds
// pointers to filters knows when to look again whether they still exist.
quint64 filterListGeneration();
// The filters file's changed mark.
bool filtersDirty();
void setFiltersDirty(bool dirty);
// Deletes every listed filter (each through its destructor).
void deleteAllFilters();
// While set, registering a filter never writes the file (the loader).
void setFiltersLoading(bool loading);
bool filtersLoading();
