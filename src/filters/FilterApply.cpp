#include "filters/Filters.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "filters/Filter.h"
#include "filters/FilterMessageTexts.h"
#include "filters/FilterServices.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/IndexEntry.h"
#include "store/Overview.h"
#include "store/StoreServices.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

struct FilterOccasion
{
    int depth = 0;
    QHash<int, QSet<int>> filed; // group id -> articles filed there
};

FilterOccasion &filterOccasion()
{
    static FilterOccasion occasion;
    return occasion;
}

QString applyTr(const char *text)
{
    return QCoreApplication::translate("Filter", text);
}

// Whether a filter's direction flags fit the message.
bool directionFits(const Filter *filter, bool sending, bool mail, bool news)
{
    if (mail && !filter->hasFlag(sending ? FilterSettings::FilterSendingMail
                                         : FilterSettings::FilterReceivingMail))
        return false;
    if (news && !filter->hasFlag(sending ? FilterSettings::FilterSendingNews
                                         : FilterSettings::FilterReceivingNews))
        return false;
    return mail || news;
}

// Whether an action changed the message's text ("add header" does). The
// copy taken before shares the bytes, so any change detaches them: the same
// bytes at the same place mean the same text, and what was read from it
// still holds.
bool textChanged(const QByteArray &before, const Message &message)
{
    const QByteArray after = message.workingText();
    return after.constData() != before.constData() || after.size() != before.size();
}

} // namespace

// --- Occasions ------------------------------------------------------------------

FilterRunScope::FilterRunScope()
{
    ++filterOccasion().depth;
}

FilterRunScope::~FilterRunScope()
{
    if (--filterOccasion().depth == 0)
        filterOccasion().filed.clear();
}

void FilterRunScope::noteFiled(const Group *group, int article)
{
    if (filterOccasion().depth > 0 && group && article > 0)
        filterOccasion().filed[group->id()].insert(article);
}

bool FilterRunScope::wasFiled(const Group *group, int article)
{
    const FilterOccasion &occasion = filterOccasion();
    if (occasion.depth == 0 || !group)
        return false;
    const auto found = occasion.filed.constFind(group->id());
    return found != occasion.filed.constEnd() && found->contains(article);
}

// --- One message on its way in or out ---------------------------------------------

bool applyFilters(Message &message, Group *&target, bool sending, bool mail, bool news,
                  bool *junkTested)
{
    bool tested = false;
    if (junkTested)
        *junkTested = false;
    const Account *account = message.account();
    if (account) {
        const int type = account->type();
        if (type == Account::OnlineImap)
            return true;
        mail = type == Account::OfflineImap || type == Account::Pop3 || type == Account::Smtp
                || type == Account::BatchFile;
        news = type == Account::Nntp;
    }
    if (!account && !mail && !news)
        return true;

    tested = !sending && mail;
    if (tested && account) {
        const int type = account->type();
        const bool incoming = type == Account::OfflineImap || type == Account::Pop3
                || type == Account::OnlineImap || type == Account::BatchFile;
        tested = incoming && !account->hasFlag(Account::NoJunkFiltering);
    }

    // A snapshot: an action may add or delete filters (a mailing-list
    // filter made from a message), and QPointer-like checks are not
    // available for plain filters, so deleted ones are skipped by id.
    const QList<Filter *> snapshot = filterList();
    FilterMessageTexts texts(message);
    for (Filter *filter : snapshot) {
        if (!filterList().contains(filter))
            continue;
        if (filter->hasFlag(FilterSettings::FilterDisabled))
            continue;
        if (!directionFits(filter, sending, mail, news))
            continue;
        if (!filter->scheduleAllows())
            continue;
        if (!filter->matches(message, nullptr, &texts))
            continue;
        const QByteArray textBefore = message.workingText();
        filter->runActions(&message, &target, false);
        if (textChanged(textBefore, message))
            texts.forget();
        if (tested)
            tested = filter->hasFlag(FilterSettings::FilterAllowJunk);
        if (!filter->hasFlag(FilterSettings::FilterAllowOthers))
            break;
    }

    if (tested) {
        const JunkDecision &decide = junkDecision();
        if (decide && decide(message)) {
            if (Group *junk = Group::junkFolder()) {
                message.setGroup(target);
                target = junk;
                if (configBool(Cfg::MarkJunkAsRead))
                    message.setRead(true);
            }
        }
    }
    if (junkTested)
        *junkTested = tested;
    return true;
}

// --- Group runs -------------------------------------------------------------------

namespace {

// The message members the actions change, carried from one filter to the
// next of a run and written back once.
struct StoredState
{
    bool read = false;
    bool replied = false;
    bool flagged = false;
    bool attachments = false;
    int score = 0;
    quint32 colour = 0;

    void load(const IndexEntry &entry)
    {
        read = entry.hasFlag(IndexEntry::Read);
        replied = entry.hasFlag(IndexEntry::Replied);
        flagged = entry.hasFlag(IndexEntry::Flagged);
        attachments = entry.hasFlag(IndexEntry::Attachments);
        score = entry.score;
        colour = entry.colour;
    }
    void put(Message &message) const
    {
        message.setRead(read);
        message.setReplied(replied);
        message.setFlagged(flagged);
        message.setAttachments(attachments);
        message.setScore(score);
        message.setColour(colour);
    }
    void take(const Message &message)
    {
        read = message.isRead();
        replied = message.isReplied();
        flagged = message.isFlagged();
        score = message.score();
        colour = message.colour();
    }
    friend bool operator==(const StoredState &, const StoredState &) = default;
};

// The article's entry when a run with this cutoff and mode visits it: a
// cutoff leaves out what was stored after it (and, where the group tidies
// only read messages, the unread ones); mode 1 leaves out read messages
// that are not flagged.
std::optional<IndexEntry> visitedEntry(Group *group, int article, time_t cutoff, int mode)
{
    std::optional<IndexEntry> entry = group->findEntry(article, true);
    if (!entry || entry->isRemoved())
        return std::nullopt;
    const bool read = entry->hasFlag(IndexEntry::Read);
    if (cutoff != 0
        && ((group->hasFlag(Group::TidyOnlyRead) && !read)
            || qint64(entry->storedTime) > qint64(cutoff)))
        return std::nullopt;
    if (mode == 1 && read && !entry->hasFlag(IndexEntry::Flagged))
        return std::nullopt;
    return entry;
}

// Whether a filter's actions read the message's text (a copy stores it, the
// others write, send or look into it); the rest work on the state alone.
bool actionsNeedText(const Filter *filter)
{
    for (const FilterAction &action : filter->actions()) {
        if (action.kind == 3 || (action.kind >= 18 && action.kind <= 25))
            return true;
    }
    return false;
}

// One stored message as the filters of a run see it: its summary and its
// bytes are each read at most once, whatever number of filters ask.
class RunMessage
{
public:
    // The account, when the caller knows it, saves looking the article up
    // again.
    RunMessage(Group *group, int article) : m_group(group), m_article(article) { }
    RunMessage(Group *group, int article, Account *account)
        : m_group(group), m_article(article), m_account(account), m_accountKnown(true)
    {
    }

    Overview *summary()
    {
        if (!m_summaryTried) {
            m_summaryTried = true;
            m_summary.reset(m_group->overview(m_article, false));
        }
        return m_summary.get();
    }
    // The message with its text; null when the bytes cannot be read.
    Message *full()
    {
        if (!m_fullTried) {
            m_fullTried = true;
            const QByteArray bytes = m_group->messageData(m_article, true);
            if (!bytes.isEmpty()) {
                m_full.emplace(bytes, m_group, m_article, account());
                m_texts.emplace(*m_full);
            }
        }
        return m_full ? &*m_full : nullptr;
    }
    FilterMessageTexts *texts() { return m_texts ? &*m_texts : nullptr; }
    // A message without text that carries the group, article and account.
    Message &bare()
    {
        if (!m_bare) {
            m_bare = std::make_unique<Message>();
            m_bare->setGroup(m_group);
            m_bare->setArticleNumber(m_article);
            m_bare->setAccount(account());
        }
        return *m_bare;
    }

private:
    Account *account()
    {
        if (!m_accountKnown) {
            m_accountKnown = true;
            m_account = m_group->accountOfMessage(m_article);
        }
        return m_account;
    }

    Group *m_group;
    int m_article;
    Account *m_account = nullptr;
    bool m_accountKnown = false;
    bool m_summaryTried = false;
    bool m_fullTried = false;
    std::unique_ptr<Overview> m_summary;
    // In place: one message after another, each would cost two allocations.
    std::optional<Message> m_full;
    std::optional<FilterMessageTexts> m_texts;
    std::unique_ptr<Message> m_bare;
};

// The group run behind "Use Now", tidying and opening: every listed
// message meets every filter in turn, and each message is read at most
// once for all of them. A filter whose clauses the summary answers and
// whose actions need no text never reads the message's bytes. A message
// moved or deleted by one filter is left alone by the later ones, as it
// would be gone from the group for a run of each filter on its own.
bool runFiltersOverArticles(const QList<Filter *> &filters, Group *group, time_t cutoff, int mode,
                            QList<int> *articles)
{
    if (!group || !articles || filters.isEmpty())
        return true;
    const QPointer<Group> guard(group);
    const bool imapGroup = group->isImap();
    struct FilterPlan
    {
        Filter *filter;
        bool summaryOnly;
        bool locked;
        bool log;
        bool listed; // in the list when the run began: it may be deleted meanwhile
        bool alive;
    };
    QList<FilterPlan> plans;
    for (Filter *filter : filters) {
        plans.append({filter, filter->usesSummaryFieldsOnly() && !actionsNeedText(filter),
                      filter->hasFlag(FilterSettings::FilterLockedMessages),
                      filter->hasFlag(FilterSettings::FilterLog), filter->id() > 0, true});
    }
    quint64 generation = filterListGeneration();
    // When some filter reads the bytes anyway, the others take them too:
    // the full path answers every field the summary answers, and building
    // the summary as well would only add to each message's cost.
    const bool bytesAnyway = std::any_of(plans.cbegin(), plans.cend(),
                                         [](const FilterPlan &plan) { return !plan.summaryOnly; });
    if (bytesAnyway) {
        for (FilterPlan &plan : plans)
            plan.summaryOnly = false;
    }
    while (!articles->isEmpty() && guard) {
        const int article = articles->takeFirst();
        if (FilterRunScope::wasFiled(group, article))
            continue;
        const std::optional<IndexEntry> entry = visitedEntry(group, article, cutoff, mode);
        if (!entry)
            continue;

        // The entry is the one accountOfMessage would find.
        RunMessage run(group, article, accountById(entry->account));
        StoredState state;
        state.load(*entry);
        const StoredState before = state;
        Group *destination = group;
        // Filters are made and deleted by actions (and whatever ran between
        // two messages): the deleted ones must not be touched again.
        const auto dropDeleted = [&plans, &generation] {
            if (generation == filterListGeneration())
                return;
            generation = filterListGeneration();
            for (FilterPlan &other : plans)
                other.alive = other.alive && (!other.listed || filterList().contains(other.filter));
        };
        dropDeleted();
        for (qsizetype p = 0; p < plans.size(); ++p) {
            const FilterPlan &plan = plans.at(p);
            if (!plan.alive)
                continue;
            if (entry->hasFlag(IndexEntry::Locked) && !plan.locked)
                continue;
            Message *message = nullptr;
            const Overview *summary = nullptr;
            if (plan.summaryOnly && run.summary()) {
                message = &run.bare();
                summary = run.summary();
            } else {
                message = run.full();
            }
            if (!message)
                continue; // unreadable: skipped quietly
            state.put(*message);
            if (plan.log)
                writeGlobalLog(applyTr("Considering filter '%1'...").arg(plan.filter->name()));
            const bool matched = plan.filter->matchClauses(*message, summary,
                                                           summary ? nullptr : run.texts());
            if (plan.log)
                writeGlobalLog(matched ? applyTr("Filter match successful")
                                       : applyTr("Filter match failed"));
            if (!matched)
                continue;
            if (summary && actionsNeedText(plan.filter)) {
                message = run.full();
                if (!message)
                    continue;
                state.put(*message);
            }
            const QByteArray textBefore = message->workingText();
            plan.filter->runActions(message, &destination, imapGroup);
            dropDeleted();
            if (FilterMessageTexts *texts = run.texts(); texts && textChanged(textBefore, *message))
                texts->forget();
            state.take(*message);
            if (!guard || destination != group)
                break;
        }
        if (!guard)
            break;
        if (!(state == before)) {
            (void)group->setRead(article, state.read);
            (void)group->setReplied(article, state.replied);
            (void)group->setFlagged(article, state.flagged);
            (void)group->setMessageScore(article, state.score);
            (void)group->setMessageColour(article, state.colour);
            group->notifyUpdated(article);
        }
        if (imapGroup || destination == group)
            continue;
        if (destination) {
            const int moved = group->copyMessage(article, destination, true);
            if (moved > 0)
                FilterRunScope::noteFiled(destination, moved);
        } else {
            (void)group->deleteMessage(article, false, false, true);
        }
    }
    return true;
}

// The articles a run over the group visits: locked ones when any filter
// takes them.
bool runArticles(const QList<Filter *> &filters, Group *group, QList<int> &articles)
{
    bool locked = false;
    for (const Filter *filter : filters)
        locked = locked || filter->hasFlag(FilterSettings::FilterLockedMessages);
    return group->messagesForAccount(nullptr, articles, locked);
}

} // namespace

bool applyFiltersToGroup(const QList<Filter *> &filters, Group *group, time_t cutoff, int mode)
{
    if (!group)
        return false;
    FilterRunScope occasion;
    QList<int> articles;
    if (!runArticles(filters, group, articles))
        return false;
    return runFiltersOverArticles(filters, group, cutoff, mode, &articles);
}

bool Filter::applyToArticles(Group *group, MessageListSink *results, time_t cutoff, int mode,
                             QList<int> *articles)
{
    if (!group || !articles)
        return true;
    if (!results)
        return runFiltersOverArticles({this}, group, cutoff, mode, articles);
    // A search: matches are listed, nothing is acted upon.
    const bool log = hasFlag(FilterSettings::FilterLog);
    const bool summaryPath = usesSummaryFieldsOnly();
    while (!articles->isEmpty()) {
        const int article = articles->takeFirst();
        const std::optional<IndexEntry> entry = visitedEntry(group, article, cutoff, mode);
        if (!entry)
            continue;
        RunMessage run(group, article);
        Message *message = summaryPath && run.summary() ? &run.bare() : run.full();
        if (!message)
            continue;
        const Overview *summary = message == &run.bare() ? run.summary() : nullptr;
        StoredState state;
        state.load(*entry);
        state.put(*message);
        if (log)
            writeGlobalLog(applyTr("Considering filter '%1'...").arg(name()));
        const bool matched = matchClauses(*message, summary, summary ? nullptr : run.texts());
        if (log)
            writeGlobalLog(matched ? applyTr("Filter match successful")
                                   : applyTr("Filter match failed"));
        if (!matched)
            continue;
        const QString line = summary ? QString() : message->overviewLine(article);
        if (!group->addOverview(line, false, results, summary))
            return false;
    }
    return true;
}

bool Filter::applyToGroup(Group *group, time_t cutoff, int mode)
{
    if (!group)
        return false;
    FilterRunScope occasion;
    QList<int> articles;
    if (!group->messagesForAccount(nullptr, articles,
                                   hasFlag(FilterSettings::FilterLockedMessages)))
        return false;
    return applyToArticles(group, nullptr, cutoff, mode, &articles);
}

bool applyTidyFilters(Group *group, qint64 cutoff)
{
    if (!group)
        return false;
    // Disabled filters take part: the tidying flag alone decides.
    QList<Filter *> chosen;
    for (Filter *filter : filterList()) {
        if (filter->hasFlag(FilterSettings::FilterTidying) && filter->scheduleAllows())
            chosen.append(filter);
    }
    if (chosen.isEmpty())
        return true;
    return applyFiltersToGroup(chosen, group, time_t(cutoff), 0);
}

bool applyOpenGroupFilters(Group *group, int mode)
{
    if (!group)
        return false;
    QList<Filter *> chosen;
    for (Filter *filter : filterList()) {
        if (!filter->hasFlag(FilterSettings::FilterDisabled)
            && filter->hasFlag(FilterSettings::FilterOpeningGroups)
            && filter->appliesToOpenedGroup(group))
            chosen.append(filter);
    }
    if (chosen.isEmpty())
        return true;
    return applyFiltersToGroup(chosen, group, 0, mode);
}
