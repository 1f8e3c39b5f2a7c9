// The group loop of a news transfer: for each group of the account's queue
// the posting status (LIST ACTIVE, once), GROUP, the range of new articles
// from the account's news status, the Message-IDs of that range (XHDR) so
// that stored articles are not fetched again, then the articles themselves,
// with the account's requests by Message-ID. Several engines of one
// transfer run this loop side by side on the same queue.

#include "protocols/nntp/NNTPFetcher.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "protocols/nntp/NntpReply.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <QHash>

#include <limits>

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

void NNTPFetcher::releaseArticleInFlight()
{
    if (m_inFlightId.isEmpty())
        return;
    articlesInFlight().remove(m_inFlightId);
    m_inFlightId.clear();
}

void NNTPFetcher::nextGroupOrQuit()
{
    if (!m_receive)
        return sendQuit();
    m_job = 2;
    m_fetchIndex = 0;
    m_fetchTotal = 0;
    m_resumeArticle = -1;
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
    setState(AwaitListActive);
}

void NNTPFetcher::listActiveLine(const QByteArray &line)
{
    if (line == ".")
        return selectGroup();
    if (!m_group)
        return;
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
    if (!m_fetchList.isEmpty()) {
        m_resumeArticle = m_article;
        return fetchNextFromList();
    }
    fetchNextInRange();
}

void NNTPFetcher::xhdrLine(const QByteArray &line)
{
    if (line == ".") {
        m_fetchTotal = m_fetchList.size();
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

void NNTPFetcher::rememberPosition()
{
    if (m_article > 0)
        account()->setLastArticle(m_group, m_article, false);
}

void NNTPFetcher::fetchNextFromList()
{
    for (;;) {
        Account *account = this->account();
        if (!account || !m_group)
            return nextGroupOrQuit();
        rememberPosition();
        if (m_fetchList.isEmpty()) {
            if (m_resumeArticle >= 0) {
                m_article = m_resumeArticle;
                m_resumeArticle = -1;
                return fetchNextInRange();
            }
            return nextGroupOrQuit();
        }
        ++m_fetchIndex;
        const QPair<qint64, QString> next = m_fetchList.takeFirst();
        m_article = next.first;
        if (messageIdKnown(next.second, m_headersOnly && next.first != 0, true))
            continue;
        const bool head = m_headersOnly && next.first != 0;
        const auto other = articlesInFlight().constFind(next.second);
        // Another connection brings it (as much of it as this one would);
        // the store files it in every group it names.
        if (other != articlesInFlight().cend() && (!*other || head))
            continue;
        if (!next.second.isEmpty() && other == articlesInFlight().cend()) {
            m_inFlightId = next.second;
            articlesInFlight().insert(m_inFlightId, head);
        }
        m_articleText.clear();
        m_requestedId.clear();
        const QString name = m_group->displayName(true, false);
        if (next.first != 0) {
            m_requestIsHead = m_headersOnly;
            sendNntp(QStringLiteral("%1 %2")
                             .arg(m_headersOnly ? QLatin1String("HEAD") : QLatin1String("ARTICLE"))
                             .arg(next.first));
        } else {
            // A request by Message-ID that cannot stand in a command (it came
            // from a file or a received message's References) fails alone.
            if (!isSafeArgument(next.second)) {
                releaseArticleInFlight();
                account->fetchIDDone(next.second, false);
                continue;
            }
            m_requestIsHead = false;
            m_requestedId = next.second;
            sendNntp(QStringLiteral("ARTICLE %1").arg(next.second));
        }
        setStatus((m_requestIsHead ? tr("Fetching headers from %1 (%2/%3)...")
                                   : tr("Fetching messages from %1 (%2/%3)..."))
                          .arg(name)
                          .arg(m_fetchIndex)
                          .arg(m_fetchTotal));
        setState(AwaitListArticle);
        return;
    }
}

void NNTPFetcher::fetchNextInRange()
{
    if (!account() || !m_group)
        return nextGroupOrQuit();
    rememberPosition();
    if (m_article >= m_lastArticle)
        return nextGroupOrQuit();
    m_articleText.clear();
    ++m_fetchIndex;
    ++m_article;
    m_requestIsHead = m_headersOnly;
    sendNntp(QStringLiteral("%1 %2")
                     .arg(m_headersOnly ? QLatin1String("HEAD") : QLatin1String("ARTICLE"))
                     .arg(m_article));
    setState(AwaitRangeArticle);
    setStatus((m_headersOnly ? tr("Fetching headers from %1 (%2/%3)...")
                             : tr("Fetching messages from %1 (%2/%3)..."))
                      .arg(m_group->displayName(true, false))
                      .arg(m_fetchIndex)
                      .arg(m_fetchTotal));
}

void NNTPFetcher::articleReply(const QByteArray &line, int code)
{
    const bool inRange = state() == AwaitRangeArticle;
    if (code == (m_requestIsHead ? 221 : 220)) {
        m_articleText.clear();
        setState(inRange ? ReadRangeArticle : ReadListArticle);
        return;
    }
    releaseArticleInFlight();
    if (code == 430) {
        if (!m_requestedId.isEmpty() && account())
            account()->fetchIDDone(m_requestedId, false);
        m_requestedId.clear();
        return inRange ? fetchNextInRange() : fetchNextFromList();
    }
    m_requestedId.clear();
    if (inRange)
        fetchNextInRange();
    else
        fetchNextFromList();
    if (state() != Closed)
        emit fetchError(this, FetchUnexpectedResponse, QString::fromLatin1(line), false);
}

void NNTPFetcher::articleReceived()
{
    const bool inRange = state() == ReadRangeArticle;
    Account *account = this->account();
    Group *group = m_group.data();
    if (!account || !group)
        return nextGroupOrQuit();
    if (!m_requestIsHead)
        m_articleText.append('\n');
    bool stored = false;
    if (group->name() == QLatin1String("control.cancel")) {
        stored = group->storeRawMessage(m_articleText, m_requestIsHead, account,
                                        remoteIdOf(m_article), 0, false, false, false, 0, 0, false)
                != 0;
    } else {
        stored = Group::storeNewsArticle(m_articleText, m_requestIsHead, account,
                                         remoteIdOf(m_article), false, false, true);
    }
    m_articleText.clear();
    releaseArticleInFlight();
    // Neither the position nor the request moves on for an article the
    // store refused: the next transfer fetches it again.
    if (!stored)
        return failNntp(FetchLocalFailure, QString());
    // The filters may have removed the account or the group.
    account = this->account();
    if (!account || !m_group)
        return nextGroupOrQuit();
    if (!m_requestedId.isEmpty()) {
        account->fetchIDDone(m_requestedId, true);
        m_requestedId.clear();
    }
    if (configBool(Cfg::FlushNews))
        m_group->closeIdleFiles(true);
    if (inRange)
        fetchNextInRange();
    else
        fetchNextFromList();
}
