// The group loop of a news transfer: for each group of the account's queue
// the posting status (LIST ACTIVE, once), GROUP, the range of new articles
// from the account's news status, the Message-IDs of that range (XHDR) so
// that stored articles are not fetched again, then the articles themselves,
// with the account's requests by Message-ID, a window of HEAD or ARTICLE
// commands ahead of their answers. Several engines of one transfer run this
// loop side by side on the same queue.

#include "protocols/nntp/NNTPFetcher.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "protocols/nntp/NntpReply.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <QHash>

#include <limits>
#include <utility>

namespace {
// a - b without wrapping: a news status read from the file can be anything.
qint64 saturatingSubtract(qint64 a, qint64 b)
{
    if (b > 0 && a < std::numeric_limits<qint64>::min() + b)
        return std::numeric_limits<qint64>::min();
    if (b < 0 && a > std::numeric_limits<qint64>::max() + b)
        return std::numeric_limits<qint64>::max();
    return a - b;
}

// The index record keeps a 32-bit remote id; a larger server number is not
// kept rather than kept wrong.
quint32 remoteIdOf(qint64 article)
{
    return article > 0 && article <= qint64(std::numeric_limits<quint32>::max()) ? quint32(article)
                                                                                : 0;
}
// Message-IDs that some engine is fetching now, whole (false) or headers
// only (true). The engines of one transfer list their groups side by side:
// an article posted to two groups is listed by both before either has
// stored it, and the store's Message-ID test alone would let both fetch it.
QHash<QString, bool> &articlesInFlight()
{
    static QHash<QString, bool> inFlight;
    return inFlight;
}
} // namespace

void NNTPFetcher::releaseClaim(const ArticleInFlight &entry)
{
    if (!entry.claimedId.isEmpty())
        articlesInFlight().remove(entry.claimedId);
}

void NNTPFetcher::releaseArticleInFlight()
{
    // Answers still due will not be read: the connection is ending.
    for (const ArticleInFlight &entry : std::as_const(m_inFlight))
        releaseClaim(entry);
    m_inFlight.clear();
    m_refusedAnswer = QByteArray();
}

void NNTPFetcher::nextGroupOrQuit()
{
    if (!m_receive)
        return sendQuit();
    // A new command must not be read as the answer to an old one.
    Q_ASSERT(m_inFlight.isEmpty());
    m_job = 2;
    m_fetchIndex = 0;
    m_fetchTotal = 0;
    m_resumeArticle = -1;
    m_fetchingInRange = false;
    Account *account = this->account();
    if (!account) {
        // No queue and no news status left: say goodbye without saving.
        flushAllGroups(true);
        return sendQuit();
    }
    m_group = account->nextGroupToFetch();
    m_article = 0;
    if (Group *group = m_group.data()) {
        m_headersOnly = (account->hasFlag(Account::HeadersOnly)
                         && !(account->hasFlag(Account::CancelHeadersOnly)
                              && !account->hasFlag(Account::UidlRefused)))
                || group->hasFlag(Group::HeadersOnlyByDefault);
        return probeOrSelectGroup();
    }
    if (!account->saveNewsStatus())
        return failNntp(FetchLocalFailure, QString());
    sendQuit();
    flushAllGroups(true);
}

QString NNTPFetcher::commandGroupName()
{
    const QString name = m_group ? m_group->name() : QString();
    if (isSafeArgument(name))
        return name;
    // One group the server cannot be asked about; the others still are.
    emit fetchError(this, FetchCompletedWithErrors,
                    tr("The newsgroup name '%1' holds characters that cannot be sent to the "
                       "server; the group was skipped")
                            .arg(name.simplified()),
                    false);
    return QString();
}

void NNTPFetcher::probeOrSelectGroup()
{
    if (!account() || !m_group)
        return nextGroupOrQuit();
    if (m_group->hasFlag(Group::PostingStatusKnown))
        return selectGroup();
    const QString name = commandGroupName();
    if (name.isEmpty()) {
        if (state() != Closed)
            nextGroupOrQuit();
        return;
    }
    sendNntp(QStringLiteral("LIST ACTIVE %1").arg(name));
    m_listActiveLines = 0;
    setState(AwaitListActive);
}

void NNTPFetcher::listActiveLine(const QByteArray &line)
{
    if (line == ".")
        return selectGroup();
    if (!m_group)
        return;
    // RFC 3977 section 7.6.3: the list for one group name (no wildmat) has
    // that group's line or none. A server that sends more would otherwise
    // keep the transfer reading its list, without end and without a word.
    if (++m_listActiveLines > 1)
        return failNntp(FetchUnexpectedResponse,
                        tr("The server's reply to LIST ACTIVE %1 holds more than the group's "
                           "one line")
                                .arg(m_group->name()));
    const QByteArray trimmed = line.trimmed();
    const QByteArray name = m_group->name().toLatin1();
    // The first word must be the group itself: a longer name that merely
    // starts with it is another group.
    if (!trimmed.startsWith(name)
        || (trimmed.size() > name.size() && trimmed.at(name.size()) != ' '
            && trimmed.at(name.size()) != '\t'))
        return;
    const QByteArray lower = trimmed.toLower();
    const bool moderated = lower.endsWith('m');
    const bool postingAllowed = moderated || lower.endsWith('y');
    m_group->setFlag(Group::Moderated, moderated);
    m_group->setFlag(Group::PostingAllowed, postingAllowed);
}

void NNTPFetcher::selectGroup()
{
    if (!account() || !m_group)
        return nextGroupOrQuit();
    const QString name = commandGroupName();
    if (name.isEmpty()) {
        if (state() != Closed)
            nextGroupOrQuit();
        return;
    }
    sendNntp(QStringLiteral("GROUP %1").arg(name));
    setState(AwaitGroup);
    setStatus(tr("Changing to group ") + m_group->displayName(true, false) + QStringLiteral("..."));
}

void NNTPFetcher::groupReply(const QByteArray &line, int code)
{
    if (!account() || !m_group)
        return nextGroupOrQuit();
    const NntpGroupReply reply = parseGroupReply(line);
    m_lastArticle = reply.last;
    if (code == 211) {
        // An empty group, or numbers that make no range (missing, garbage,
        // last below first), select nothing.
        if (reply.count == 0 || reply.last <= 0 || reply.last < reply.first)
            return nextGroupOrQuit();
        return applyRangeRule(reply.first, reply.last);
    }
    if (code != 411)
        emit fetchError(this, FetchUnexpectedResponse, QString::fromLatin1(line), false);
    if (state() != Closed)
        nextGroupOrQuit();
}

void NNTPFetcher::applyRangeRule(qint64 first, qint64 last)
{
    Account *account = this->account();
    qint64 s = 0;
    if (!account->lastArticle(m_group, s))
        return failNntp(FetchLocalFailure, QString());
    if (s == 0)
        s = saturatingSubtract(last, qint64(qMax(0, configInt(Cfg::NewNewsgroupArticles))) + 1);
    else if (s == -1)
        s = last;
    else if (s < -1)
        s = last + s; // last >= 0 and s < 0: no overflow
    if (account->refetchCount() != 0)
        s = saturatingSubtract(s, account->refetchCount());
    if (s < first)
        s = first - 1;
    m_article = s;
    if (s >= 0 && s < last)
        return listArticleIds();
    if (s > 0 && s == last)
        account->setLastArticle(m_group, s, false);
    if (!account->readFetchIDs(false).isEmpty()) {
        m_article = 0;
        loadFetchIDs();
        m_fetchTotal = m_fetchList.size();
        return fetchNextFromList();
    }
    nextGroupOrQuit();
}

void NNTPFetcher::listArticleIds()
{
    if (!account() || !m_group)
        return nextGroupOrQuit();
    loadFetchIDs();
    sendNntp(QStringLiteral("XHDR Message-ID %1-%2").arg(m_article + 1).arg(m_lastArticle));
    // A line per article of the range, no more.
    const qint64 lines = qMax<qint64>(m_lastArticle - m_article, 0) + 64;
    setResponseLimit(lines, lines * 1024);
    setState(AwaitXhdr);
    setStatus(tr("Listing contents of %1...").arg(m_group->displayName(true, false)));
}

void NNTPFetcher::xhdrReply(int code)
{
    if (code == 221) {
        setState(ReadXhdr);
        return;
    }
    // The server cannot list: every number of the range is asked for in
    // order, after the requests by Message-ID.
    m_fetchTotal = m_fetchList.size() + (m_lastArticle - m_article);
    advancePosition(m_article);
    if (!m_fetchList.isEmpty()) {
        m_resumeArticle = m_article;
        return fetchNextFromList();
    }
    m_fetchingInRange = true;
    fetchNextInRange();
}

void NNTPFetcher::xhdrLine(const QByteArray &line)
{
    if (line == ".") {
        m_fetchTotal = m_fetchList.size();
        advancePosition(m_article);
        return fetchNextFromList();
    }
    qint64 number = 0;
    QString messageId;
    if (!parseHeaderLine(line.startsWith('.') ? line.mid(1) : line, number, messageId))
        return;
    if (number >= m_article && number <= m_lastArticle)
        m_fetchList.append({number, messageId});
}

void NNTPFetcher::loadFetchIDs()
{
    m_fetchList.clear();
    Account *account = this->account();
    if (!account)
        return;
    const QStringList ids = account->readFetchIDs(false);
    for (const QString &id : ids)
        m_fetchList.append({0, id});
}

void NNTPFetcher::advancePosition(qint64 number)
{
    if (number <= 0)
        return;
    // An article sent earlier may still fail to arrive: the status must
    // not pass it before its answer is through.
    if (!m_inFlight.isEmpty()) {
        ArticleInFlight &last = m_inFlight.last();
        last.position = qMax(last.position, number);
        return;
    }
    recordPosition(number);
}

void NNTPFetcher::recordPosition(qint64 number)
{
    Account *account = this->account();
    if (number > 0 && account && m_group)
        account->setLastArticle(m_group, number, false);
}

bool NNTPFetcher::windowHasRoom() const
{
    if (m_inFlight.isEmpty())
        return true;
    qsizetype window = MaxArticlesInFlight;
    if (m_answeredArticles > 0) {
        const qint64 mean = qMax<qint64>(m_answeredBytes / m_answeredArticles, 1);
        window = qsizetype(qBound(qint64(1), MaxBytesInFlight / mean, qint64(MaxArticlesInFlight)));
    }
    return m_inFlight.size() < window;
}

void NNTPFetcher::sendArticleCommand(ArticleInFlight entry)
{
    if (!entry.requestedId.isEmpty())
        sendNntp(QStringLiteral("ARTICLE %1").arg(entry.requestedId));
    else
        sendNntp(QStringLiteral("%1 %2")
                         .arg(entry.head ? QLatin1String("HEAD") : QLatin1String("ARTICLE"))
                         .arg(entry.number));
    entry.position = entry.number;
    const bool head = entry.head;
    m_inFlight.append(std::move(entry));
    // The bound on a response counts from the last command written, and
    // every answer still due may come before the next one is: with a
    // small message size limit a window of articles would pass the bound
    // of one. Each article is held to its own limit as it is collected.
    setResponseLimit(0, qint64(m_inFlight.size())
                                * (2 * qint64(messageSizeLimit()) + (qint64(1) << 20)));
    // A window of small articles goes out within a moment: the status row
    // shows the last command of the group and the others at most five
    // times a second, while the log keeps every one.
    const bool lastOfGroup = m_fetchingInRange ? m_article >= m_lastArticle
                                               : m_fetchList.isEmpty() && m_resumeArticle < 0;
    if (!lastOfGroup && !isLogging() && !progressDue())
        return;
    setStatus((head ? tr("Fetching headers from %1 (%2/%3)...")
                    : tr("Fetching messages from %1 (%2/%3)..."))
                      .arg(m_group->displayName(true, false))
                      .arg(m_fetchIndex)
                      .arg(m_fetchTotal));
}

void NNTPFetcher::awaitNextAnswer()
{
    if (state() == Closed)
        return;
    if (m_inFlight.isEmpty())
        return nextGroupOrQuit();
    setState(m_inFlight.constFirst().inRange ? AwaitRangeArticle : AwaitListArticle);
}

void NNTPFetcher::fetchMore()
{
    if (m_fetchingInRange)
        fetchNextInRange();
    else
        fetchNextFromList();
}

void NNTPFetcher::fetchNextFromList()
{
    for (;;) {
        Account *account = this->account();
        // Without the group, the answers still due are read and dropped.
        if (!account || !m_group || !windowHasRoom())
            return awaitNextAnswer();
        if (m_fetchList.isEmpty()) {
            if (m_resumeArticle >= 0) {
                m_article = m_resumeArticle;
                m_resumeArticle = -1;
                m_fetchingInRange = true;
                advancePosition(m_article);
                return fetchNextInRange();
            }
            return awaitNextAnswer();
        }
        ++m_fetchIndex;
        const QPair<qint64, QString> next = m_fetchList.takeFirst();
        m_article = next.first;
        const bool head = m_headersOnly && next.first != 0;
        if (messageIdKnown(next.second, head, true)) {
            advancePosition(next.first);
            continue;
        }
        const auto other = articlesInFlight().constFind(next.second);
        // Another command brings it (as much of it as this one would); the
        // store files it in every group it names.
        if (other != articlesInFlight().cend() && (!*other || head)) {
            advancePosition(next.first);
            continue;
        }
        ArticleInFlight entry;
        entry.number = next.first;
        entry.head = head;
        if (next.first == 0) {
            // A request by Message-ID that cannot stand in a command (it came
            // from a file or a received message's References) fails alone.
            if (!isSafeArgument(next.second)) {
                account->fetchIDDone(next.second, false);
                if (state() == Closed)
                    return;
                continue;
            }
            entry.requestedId = next.second;
        }
        if (!next.second.isEmpty() && other == articlesInFlight().cend()) {
            entry.claimedId = next.second;
            articlesInFlight().insert(entry.claimedId, head);
        }
        sendArticleCommand(std::move(entry));
    }
}

void NNTPFetcher::fetchNextInRange()
{
    while (account() && m_group && m_article < m_lastArticle && windowHasRoom()) {
        ++m_fetchIndex;
        ++m_article;
        ArticleInFlight entry;
        entry.number = m_article;
        entry.head = m_headersOnly;
        entry.inRange = true;
        sendArticleCommand(std::move(entry));
    }
    awaitNextAnswer();
}

void NNTPFetcher::articleReply(const QByteArray &line, int code)
{
    if (m_inFlight.isEmpty())
        return;
    const ArticleInFlight &oldest = m_inFlight.constFirst();
    if (code == (oldest.head ? 221 : 220)) {
        m_articleText.clear();
        setState(oldest.inRange ? ReadRangeArticle : ReadListArticle);
        return;
    }
    // RFC 3977 section 3.2: these codes come with a text block. One that is
    // not the answer asked for (a whole article for HEAD) is read past and
    // then refused, so that the answers behind it stay in step.
    if (code == 220 || code == 221 || code == 222) {
        m_articleText.clear();
        m_refusedAnswer = line;
        setState(oldest.inRange ? ReadRangeArticle : ReadListArticle);
        return;
    }
    answerRefused(line, code);
}

void NNTPFetcher::answerRefused(const QByteArray &line, int code)
{
    const ArticleInFlight done = m_inFlight.takeFirst();
    releaseClaim(done);
    if (code == 430 && !done.requestedId.isEmpty() && account()) {
        account()->fetchIDDone(done.requestedId, false);
        if (state() == Closed)
            return;
    }
    recordPosition(done.position);
    fetchMore();
    if (code != 430 && state() != Closed)
        emit fetchError(this, FetchUnexpectedResponse, QString::fromLatin1(line), false);
}

void NNTPFetcher::articleReceived()
{
    if (m_inFlight.isEmpty())
        return;
    if (!m_refusedAnswer.isNull()) {
        const QByteArray line = std::exchange(m_refusedAnswer, QByteArray());
        return answerRefused(line, nntpReplyCode(line));
    }
    const ArticleInFlight done = m_inFlight.takeFirst();
    const qsizetype received = m_articleText.size();
    ++m_answeredArticles;
    m_answeredBytes += received;
    Account *account = this->account();
    Group *group = m_group.data();
    if (!account || !group) {
        releaseClaim(done);
        m_articleText.clear();
        return fetchMore();
    }
    if (!done.head)
        m_articleText.append('\n');
    bool stored = false;
    if (group->name() == QLatin1String("control.cancel")) {
        stored = group->storeRawMessage(m_articleText, done.head, account, remoteIdOf(done.number),
                                        0)
                != 0;
    } else {
        stored = Group::storeNewsArticle(m_articleText, done.head, account, remoteIdOf(done.number),
                                         {.filterAsNews = true});
    }
    m_articleText.clear();
    releaseClaim(done);
    // Neither the position nor the request moves on for an article the
    // store refused: the next transfer fetches it again, and with it every
    // article whose answer was still due.
    if (!stored)
        return failNntp(FetchLocalFailure, QString());
    // The filters may have ended the engine, or removed the account or the
    // group.
    if (state() == Closed)
        return;
    account = this->account();
    if (!account || !m_group)
        return fetchMore();
    // An article that cannot be made durable is not counted: neither the
    // position nor its request moves past it.
    if (configBool(Cfg::FlushNews) && !Group::flushArrivals(m_group.data()))
        return failNntp(FetchLocalFailure, QString());
    if (!done.requestedId.isEmpty()) {
        account->fetchIDDone(done.requestedId, true);
        if (state() == Closed)
            return;
    }
    recordPosition(done.position);
    fetchMore();
}
