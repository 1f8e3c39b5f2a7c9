// Synchronisation of IMAPFetcher: offline transfers, mirrored online
// folders, new-mail searches and bodies of headers-only messages.

#include "protocols/imap/IMAPFetcher.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/TextUtils.h"
#include "protocols/TSocket.h"
#include "protocols/imap/IMAPWarmConnection.h"
#include "store/Group.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {
std::optional<quint32> readUnsigned(const QByteArray &digits)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok || value > 0xffffffffu)
        return std::nullopt;
    return quint32(value);
}

// Whether text holds word, case-insensitive.
bool containsNoCase(const QByteArray &text, const char *word)
{
    return QLatin1StringView(text).contains(QLatin1StringView(word), Qt::CaseInsensitive);
}

// The flag list of a FETCH response's items, lower-cased; nullopt when the
// items carry no FLAGS.
std::optional<QByteArray> flagList(const QByteArray &items)
{
    const QByteArray lower = items.toLower();
    const qsizetype at = lower.indexOf("flags (");
    if (at < 0)
        return std::nullopt;
    const qsizetype end = lower.indexOf(')', at + 7);
    if (end < 0)
        return std::nullopt;
    return lower.mid(at + 7, end - at - 7);
}

// The index of the literal that carries the message data in an untagged
// FETCH ("BODY[] {n}", or "BODY[HEADER] {n}" for headers); 0 when the
// response carries none.
qsizetype dataLiteral(const IMAPResponse &response, bool headers)
{
    const QByteArray &text = response.text();
    const QLatin1StringView haystack(text);
    const QLatin1StringView item(headers ? "BODY[HEADER]" : "BODY[]");
    for (qsizetype at = haystack.indexOf(item, 0, Qt::CaseInsensitive); at >= 0;
         at = haystack.indexOf(item, at + 1, Qt::CaseInsensitive)) {
        // The item, blanks, then the placeholder "{index}" of its literal.
        qsizetype p = at + item.size();
        const qsizetype blanks = p;
        while (p < text.size() && IMAPResponse::isBlank(text.at(p)))
            ++p;
        if (p == blanks || p >= text.size() || text.at(p) != '{')
            continue;
        const qsizetype digits = ++p;
        while (p < text.size() && text.at(p) >= '0' && text.at(p) <= '9')
            ++p;
        if (p == digits || p >= text.size() || text.at(p) != '}')
            continue;
        const std::optional<quint32> index
                = readUnsigned(QByteArray::fromRawData(text.constData() + digits, p - digits));
        if (!index || *index < 1 || *index > quint64(response.literalCount()))
            return 0;
        return qsizetype(*index);
    }
    return 0;
}

// The literal with the message data of uid (see dataLiteral); 0 when the
// response carries none, or another message's (an unsolicited FETCH).
qsizetype messageLiteral(const IMAPResponse &response, bool headers, quint32 uid)
{
    const qsizetype index = dataLiteral(response, headers);
    if (index == 0)
        return 0;
    if (const auto reported = IMAPResponse::numberAfter(response.text(), "UID"); reported && *reported != uid)
        return 0;
    return index;
}


// The numbers of a SEARCH reply, read in place: an offline transfer's
// search names every new UID of the INBOX in one line.
void appendUids(QByteArrayView words, QList<quint32> &uids)
{
    const char *p = words.data();
    const char *end = p + words.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        const char *start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (p == start)
            break;
        if (const auto uid = readUnsigned(QByteArray::fromRawData(start, p - start));
            uid && *uid > 0)
            uids.append(*uid);
    }
}

bool hasFlagWord(const QByteArray &list, const QByteArray &flag)
{
    for (const QByteArray &word : list.split(' ')) {
        if (word == flag)
            return true;
    }
    return false;
}
} // namespace

// The UIDs of an ascending list as an IMAP set: runs as ranges ("4:9,12").
QByteArray IMAPFetcher::uidSet(const QList<quint32> &uids)
{
    QByteArray set;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype end = i;
        while (end + 1 < uids.size() && uids.at(end + 1) == uids.at(end) + 1)
            ++end;
        if (!set.isEmpty())
            set += ',';
        set += QByteArray::number(uids.at(i));
        if (end > i)
            set += ':' + QByteArray::number(uids.at(end));
        i = end + 1;
    }
    return set;
}

void IMAPFetcher::headersOnlyTest()
{
    const Account *account = this->account();
    m_headersOnly = account && account->hasFlag(Account::HeadersOnly)
            && !account->hasFlag(Account::Disabled)
            && !(account->hasFlag(Account::CancelHeadersOnly)
                 && !account->hasFlag(Account::UidlRefused));
}

bool IMAPFetcher::start()
{
    Account *account = this->account();
    if (!account)
        return false;
    m_job = 2;
    m_online = account->isOnlineIMAP();
    headersOnlyTest();
    if (!m_online) {
        m_expungeAtEnd = account->hasFlag(Account::DeleteFromServer);
    } else if (!m_targetGroup) {
        m_targetGroup = account->nextGroupToFetch();
        if (!m_targetGroup) {
            // Nothing to mirror: the transfer ends at once, still with a
            // report, from the event loop.
            QMetaObject::invokeMethod(
                    this, [this] { emit fetchComplete(this, false); }, Qt::QueuedConnection);
            return true;
        }
    }
    m_fetchedThisConnection = 0;
    m_validityChanged = false;
    m_moreToFetch = false;
    m_expungeNoticed = false;
    connectToServer();
    return true;
}

bool IMAPFetcher::fetchGroup(Group *group, bool force)
{
    m_job = 4;
    m_online = true;
    headersOnlyTest();
    if (state() == NotConnected) {
        m_targetGroup = group;
        connectToServer();
    } else if (state() == Idle && group && (force || group != m_targetGroup)) {
        m_keepAlive->stop();
        m_targetGroup = group;
        emit leftGroup();
        if (!engineOnGroup(group, this))
            selectTarget();
    } else if (group && (force || group != m_targetGroup)) {
        // Busy (a keep-alive, a command, another folder): the folder is
        // mirrored when its turn comes rather than forgotten.
        removeQueued(13, group);
        FolderCommand reselect;
        reselect.kind = 13;
        reselect.group = group;
        m_commandQueue.append(reselect);
    }
    return true;
}

// --- Selecting and the flag fetch ---------------------------------------------

void IMAPFetcher::selectTarget()
{
    Group *target = m_targetGroup.data();
    if (m_online && !target) {
        nextFolderOrFinish();
        return;
    }
    m_commandLiterals.clear();
    const QByteArray mailbox = m_online ? quoteArgument(encodeMailboxName(target->name()),
                                                        m_commandLiterals)
                                        : QByteArrayLiteral("\"INBOX\"");
    m_exists = 0;
    m_existsAtSelect = 0;
    m_uidNext = 0;
    m_sequenceUids.clear();
    m_selectedGroup = target;
    setState(SelectSent);
    setStatus(tr("Selecting folder..."));
    sendCommandWithLiterals("SELECT " + mailbox);
}

void IMAPFetcher::handleSelectReply()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*')) {
        if (state() == SelectSent || state() == BodySelectSent || state() == CommandSelectSent) {
            if (const auto validity = IMAPResponse::numberAfter(text, "UIDVALIDITY"))
                m_uidValidity = *validity;
            if (const auto next = IMAPResponse::numberAfter(text, "UIDNEXT"))
                m_uidNext = *next;
            static const QRegularExpression exists(QStringLiteral("^\\* (\\d+) EXISTS"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = exists.match(QString::fromLatin1(text));
            if (match.hasMatch()) {
                // The untagged handler refused a larger count as a whole
                // word; glued to more letters it is no count at all.
                if (const auto count = readUnsigned(match.captured(1).toLatin1());
                    count && *count <= MaxMessageCount) {
                    m_exists = *count;
                    m_existsAtSelect = *count;
                }
            }
        } else if (state() == SearchSent) {
            if (text.startsWith("* SEARCH") || text.startsWith("* search"))
                appendUids(QByteArrayView(text).sliced(8), m_candidateUids);
        } else if (state() == UidListSent) {
            if (const auto uid = IMAPResponse::numberAfter(text, "UID"); uid && *uid > 0)
                m_candidateUids.append(*uid);
        }
        return;
    }
    switch (state()) {
    case SelectSent:
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        return fetchFlags(TransferFlagsSent);
    case CommandSelectSent:
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        return fetchFlags(CommandFlagsSent);
    case BodySelectSent:
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        return requestBody();
    case SearchSent:
        if (!isTaggedOk()) {
            // A server that refuses UID SEARCH still lists UIDs by FETCH.
            fetchUidList();
            return;
        }
        if (m_searchWindowEnd != 0) {
            // One more than the connection takes tells that more are left
            // for the next transfer; fewer, and the next range is searched.
            const qsizetype wanted = MessagesPerConnection - m_fetchedThisConnection + 1;
            const qsizetype found
                    = std::count_if(m_candidateUids.cbegin(), m_candidateUids.cend(),
                                    [this](quint32 uid) { return uid >= m_flagFetchFrom; });
            if (found < wanted) {
                m_searchWindow = qMin(m_searchWindow * 2, MaxSearchWindow);
                searchNextWindow(m_searchWindowEnd + 1);
                return;
            }
            m_searchStoppedEarly = true;
        }
        return beginFetching();
    case UidListSent:
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        return beginFetching();
    default:
        return;
    }
}

void IMAPFetcher::fetchFlags(State state)
{
    m_localArticles.clear();
    Group *group = m_selectedGroup.data();
    if (m_online && group && !group->articlesOfAccount(nullptr, m_localArticles, false))
        m_localArticles.clear();
    m_candidateUids.clear();
    m_sequenceUids.clear();
    if (m_exists <= MaxMessageCount)
        m_sequenceUids.resize(qsizetype(m_exists), 0);
    m_flagFetchFrom = 1;
    m_searchWindowEnd = 0;
    m_searchStoppedEarly = false;
    if (!m_online && state == TransferFlagsSent
        && (m_exists <= MaxSearchedMessages || m_uidNext != 0)) {
        // An offline transfer takes only messages above its last UID, keeps
        // none of the server's flags and never acts on its deletions: it
        // needs the UIDs above the last one and nothing else. A search
        // names them in one line, where a flag listing sends a line for
        // every message on every connection (one per 50 messages), which
        // made a large INBOX cost the square of its size. An INBOX whose
        // search answer could pass the longest line a server may send is
        // listed as before, unless the server told its next UID: then the
        // search asks ranges (searchNextWindow).
        checkUidValidity();
        const Account *account = this->account();
        const quint32 last = account ? account->lastUid() : 0;
        m_flagFetchFrom = last == 0 ? 1 : (last == 0xffffffffu ? last : last + 1);
        m_existsAtSelect = m_exists;
        m_searchWindow = quint32(MessagesPerConnection - m_fetchedThisConnection + 1);
        m_searchWindows = 0;
        setStatus(tr("Searching..."));
        searchNextWindow(m_flagFetchFrom);
        return;
    }
    if (!m_online && state == TransferFlagsSent) {
        // Listed by flags, with UIDVALIDITY unchanged the older messages
        // need not be listed either.
        const Account *account = this->account();
        if (account && account->lastUid() > 0 && account->validity() == m_uidValidity)
            m_flagFetchFrom = account->lastUid() == 0xffffffffu ? account->lastUid()
                                                                : account->lastUid() + 1;
    }
    setState(state);
    setStatus(tr("Fetching message flags..."));
    sendCommand("UID FETCH " + QByteArray::number(m_flagFetchFrom) + ":* (FLAGS)");
    expectLinePerMessage();
}

// One untagged FETCH: its UID comes from the response itself or from the
// map of sequence numbers; its flags are taken over by an online folder.
void IMAPFetcher::applyFlagNotice(quint32 sequence, const QByteArray &items)
{
    if (sequence == 0)
        return;
    const std::optional<quint32> reported = IMAPResponse::numberAfter(items, "UID");
    const qsizetype index = qsizetype(sequence) - 1;
    if (reported && *reported > 0) {
        if (index < m_sequenceUids.size())
            m_sequenceUids[index] = *reported;
        else if (index < qsizetype(MaxMessageCount)) {
            m_sequenceUids.resize(index + 1, 0);
            m_sequenceUids[index] = *reported;
        }
    }
    const quint32 uid = reported && *reported > 0
            ? *reported
            : (index < m_sequenceUids.size() ? m_sequenceUids.at(index) : 0);
    if (uid == 0)
        return;
    if (state() == TransferFlagsSent || state() == CommandFlagsSent) {
        m_localArticles.remove(int(uid));
        m_candidateUids.append(uid);
    }
    Group *group = m_selectedGroup.data();
    if (!m_online || !group)
        return;
    const std::optional<QByteArray> flags = flagList(items);
    if (!flags)
        return;
    const int article = int(uid);
    // Only a message this folder holds under that UID is touched; a locked
    // or missing local copy is left alone.
    if (!group->findEntry(article, false))
        return;
    const bool seen = hasFlagWord(*flags, "\\seen");
    const bool answered = hasFlagWord(*flags, "\\answered");
    const bool flagged = hasFlagWord(*flags, "\\flagged");
    const bool deleted = hasFlagWord(*flags, "\\deleted");
    const bool junk = (hasFlagWord(*flags, "$junk") || hasFlagWord(*flags, "$autojunk"))
            && !hasFlagWord(*flags, "$notjunk");
    const bool hides = group->hasFlag(Group::HideMarkedForDeletion);
    group->setRead(article, seen || (deleted && hides), true);
    group->setReplied(article, answered, true);
    group->setFlagged(article, flagged && !(deleted && hides), true);
    group->setMarkedDeleted(article, deleted, true);
    group->setJunk(article, junk, true);
}

void IMAPFetcher::applyExpunge(quint32 sequence)
{
    if (sequence == 0)
        return;
    const qsizetype index = qsizetype(sequence) - 1;
    quint32 uid = 0;
    if (index < m_sequenceUids.size())
        uid = m_sequenceUids.takeAt(index);
    if (m_exists > 0)
        --m_exists;
    if (m_existsAtSelect > 0)
        --m_existsAtSelect;
    if (!m_online) {
        m_expungeNoticed = true;
        return;
    }
    Group *group = m_selectedGroup.data();
    if (!group || uid == 0)
        return;
    m_localArticles.remove(int(uid));
    if (group->findEntry(int(uid), true))
        group->deleteMessage(int(uid), false, true, true);
}

void IMAPFetcher::handleFlagFetchDone()
{
    Group *group = m_selectedGroup.data();
    if (m_online && group) {
        // What the server no longer lists is gone from the folder.
        for (auto it = m_localArticles.cbegin(); it != m_localArticles.cend(); ++it)
            group->deleteMessage(it.key(), false, true, true);
    }
    m_localArticles.clear();
    if (state() == CommandFlagsSent) {
        runNextCommand(false);
        return;
    }
    checkUidValidity();
    beginFetching();
}

void IMAPFetcher::checkUidValidity()
{
    if (m_online) {
        Group *group = m_selectedGroup.data();
        if (group && quint32(group->imapUidValidity()) != m_uidValidity)
            group->discardContents(int(m_uidValidity));
        return;
    }
    Account *account = this->account();
    if (account && account->validity() != m_uidValidity) {
        m_validityChanged = true;
        account->setValidity(m_uidValidity);
        account->setLastUid(0);
        Account::markCatalogueChanged();
    }
}

void IMAPFetcher::beginFetching()
{
    std::sort(m_candidateUids.begin(), m_candidateUids.end());
    m_candidateUids.erase(std::unique(m_candidateUids.begin(), m_candidateUids.end()),
                          m_candidateUids.end());
    m_candidateIndex = 0;
    m_position = 0;
    m_total = quint32(m_candidateUids.size());
    if (!m_online && (m_flagFetchFrom > 1 || m_searchStoppedEarly)) {
        // The messages below the range were not listed; counted as skipped
        // they keep the progress in the whole INBOX ("22 of 31").
        qsizetype newer
                = std::count_if(m_candidateUids.cbegin(), m_candidateUids.cend(),
                                [this](quint32 uid) { return uid >= m_flagFetchFrom; });
        // A search that stopped early did not count the rest: the UIDs
        // still unused below the next one stand in for them, which is exact
        // while the server numbers without gaps.
        if (m_searchStoppedEarly && m_uidNext > m_flagFetchFrom)
            newer = qMax(newer, qsizetype(qMin(m_exists, m_uidNext - m_flagFetchFrom)));
        if (m_exists > quint32(newer) || (m_searchStoppedEarly && m_exists == quint32(newer))) {
            m_position = m_exists - quint32(newer);
            m_total = m_exists;
        }
        // "n:*" names the highest UID when none is n or above; that one is
        // old and not counted again.
        m_candidateUids.erase(std::remove_if(m_candidateUids.begin(), m_candidateUids.end(),
                                             [this](quint32 uid) { return uid < m_flagFetchFrom; }),
                              m_candidateUids.end());
    }
    joinLeftForSize();
    fetchNextMessage();
}

// --- Fetching and storing ---------------------------------------------------------

void IMAPFetcher::fetchNextMessage()
{
    m_currentUid = 0;
    m_messageData.clear();
    m_fetchPending.clear();
    m_fetchStored.clear();
    const quint32 last = lastStoredUid();
    while (m_candidateIndex < m_candidateUids.size()
           && !isWanted(m_candidateUids.at(m_candidateIndex), last)) {
        ++m_position;
        ++m_candidateIndex;
    }
    const bool candidatesLeft = m_candidateIndex < m_candidateUids.size();
    if (!m_online
        && (m_expungeNoticed
            || (candidatesLeft && m_fetchedThisConnection >= MessagesPerConnection))) {
        m_moreToFetch = true;
        endSession();
        return;
    }
    if (!candidatesLeft) {
        if (m_online)
            nextFolderOrFinish();
        else
            endSession();
        return;
    }
    if (!m_headersOnly && m_candidateIndex >= m_sizesKnownUntil) {
        askSizes(last);
        return;
    }
    ++m_position;
    m_currentUid = m_candidateUids.at(m_candidateIndex++);
    // The candidates are ascending, so the wanted ones after this can go
    // in the same command: one asks for as many as the connection may still
    // take. Marking each stored message \Deleted before the next is fetched
    // keeps that case to one message per command. A message whose size is
    // not known yet waits for the next command.
    qsizetype limit = MessagesPerFetch;
    if (!m_online)
        limit = qMin<qsizetype>(limit, MessagesPerConnection - m_fetchedThisConnection);
    if (m_expungeAtEnd && !m_headersOnly && !m_online)
        limit = 1;
    m_fetchPending.append(m_currentUid);
    while (m_fetchPending.size() < limit && m_candidateIndex < m_candidateUids.size()
           && (m_headersOnly || m_candidateIndex < m_sizesKnownUntil)) {
        const quint32 uid = m_candidateUids.at(m_candidateIndex++);
        if (isWanted(uid, last))
            m_fetchPending.append(uid);
        else
            ++m_position;
    }
    showFetchStatus();
    setState(MessageFetchSent);
    sendCommand("UID FETCH " + uidSet(m_fetchPending)
                + (m_headersOnly ? " (FLAGS BODY.PEEK[HEADER])" : " (FLAGS BODY.PEEK[])"));
    expectMessages(m_fetchPending.size());
    // When this fetch ends an offline connection (nothing to mark or
    // expunge afterwards), LOGOUT goes out behind it: the server answers it
    // while the messages are being stored, instead of one more round trip
    // after them. A failure of the fetch still ends the transfer as before.
    m_logoutAfterTag = 0;
    const bool lastOfConnection = !m_online && !m_expungeAtEnd
            && (!wantedLeft(last)
                || m_fetchedThisConnection + m_fetchPending.size() >= MessagesPerConnection);
    if (lastOfConnection) {
        m_logoutAfterTag = m_tag;
        sendCommand("LOGOUT");
        // The messages still come in answer to the fetch ahead of it.
        expectMessages(m_fetchPending.size());
    }
    // The next connection logs in while this one's messages are stored.
    if (!m_online && !isLogging()
        && m_fetchedThisConnection + m_fetchPending.size() >= MessagesPerConnection
        && (wantedLeft(last) || m_searchStoppedEarly)) {
        if (TSocket *connection = socket())
            IMAPWarmConnection::prepare(account(), connection->peerAddress());
    }
}

void IMAPFetcher::showFetchStatus()
{
    m_lastPercent = -1;
    // Several small messages arrive within one progress step: the last one
    // of a command is always shown, the others at most five times a second.
    if (m_fetchPending.size() > 1 && !isLogging() && !progressDue())
        return;
    setStatus(m_headersOnly ? tr("Fetching header %1 of %2...").arg(m_position).arg(m_total)
                            : tr("Fetching message %1 of %2...").arg(m_position).arg(m_total));
}

void IMAPFetcher::handleMessageReply()
{
    const QByteArray &text = m_response.text();
    if (!text.startsWith('*')) {
        if (!(m_logoutAfterTag != 0 ? isTaggedOk(m_logoutAfterTag) : isTaggedOk()))
            return failImap(FetchUnexpectedResponse, responseText());
        if (!m_fetchPending.isEmpty()) {
            // A message asked for that did not come has gone from the
            // server since it was listed (a completed UID FETCH leaves out
            // only UIDs that no longer exist). What did come is kept and the
            // last stored UID may pass the gone ones, so nothing is fetched
            // twice; the transfer still fails, as for any unexpected reply.
            m_fetchPending.clear();
            commitStoredUids();
            return failImap(FetchUnexpectedResponse, responseText());
        }
        // Every message the command named is stored: the last UID follows
        // them to the disk, and nothing above it can be in the store.
        if (writeLastUid() && !m_online) {
            if (Account *account = this->account())
                account->setMayHoldUidsAboveLast(false);
        }
        if (m_expungeAtEnd && !m_headersOnly && !m_online && m_currentUid != 0) {
            setState(DeletedStoreSent);
            sendCommand("UID STORE " + QByteArray::number(m_currentUid) + " +FLAGS (\\Deleted)");
            return;
        }
        if (m_logoutAfterTag != 0) {
            // The LOGOUT sent behind the fetch is answered next.
            m_logoutAfterTag = 0;
            m_moreToFetch = m_expungeNoticed || wantedLeft(lastStoredUid());
            m_keepAlive->stop();
            setStatus(tr("Disconnecting..."));
            setState(LogoutSent);
            return;
        }
        fetchNextMessage();
        return;
    }
    if (m_response.literalCount() == 0 || m_fetchPending.isEmpty())
        return;
    const qsizetype index = dataLiteral(m_response, m_headersOnly);
    if (index == 0)
        return;
    // Only a message asked for and not yet stored; without a UID in the
    // reply, only when a single one is awaited.
    const std::optional<quint32> reported = IMAPResponse::numberAfter(text, "UID");
    quint32 uid = 0;
    if (reported)
        uid = *reported;
    else if (m_fetchPending.size() == 1)
        uid = m_fetchPending.constFirst();
    const auto pending = std::lower_bound(m_fetchPending.begin(), m_fetchPending.end(), uid);
    if (uid == 0 || pending == m_fetchPending.end() || *pending != uid)
        return;
    m_fetchPending.erase(pending);
    m_fetchedSeen = containsNoCase(text, "\\seen");
    m_fetchedAnswered = containsNoCase(text, "\\answered");
    m_fetchedFlagged = containsNoCase(text, "\\flagged");
    m_fetchedJunk = (containsNoCase(text, "$junk") || containsNoCase(text, "$autojunk"))
            && !containsNoCase(text, "$notjunk");
    m_messageData = m_response.takeLiteral(index);
    m_currentUid = uid;
    storeMessage();
}

void IMAPFetcher::storeMessage()
{
    Account *account = this->account();
    Group *group = m_selectedGroup.data();
    if (!account || !group)
        return failImap(FetchAborted, QString());
    bool stored = false;
    if (m_online) {
        stored = Group::storeIncomingMessage(group, m_messageData, m_headersOnly, account,
                                             m_currentUid, int(m_currentUid),
                                             {.read = m_fetchedSeen,
                                              .replied = m_fetchedAnswered,
                                              .flagged = m_fetchedFlagged,
                                              .filterAsMail = true,
                                              .junk = m_fetchedJunk});
    } else if (account->mayHoldUidsAboveLast() && !m_validityChanged
               && Group::holdsFetchedMessage(m_messageData, m_headersOnly, account,
                                             m_currentUid, group)) {
        // A kill between storing messages and writing the last UID after
        // them leaves them to be fetched again by the next start, which
        // begins right after the last UID on disk: each counts as stored
        // instead of being stored twice.
        stored = true;
    } else {
        stored = Group::storeIncomingMessage(group, m_messageData, m_headersOnly, account,
                                             m_currentUid, 0, {.filterAsMail = true});
        // A message that cannot be made durable is not counted: the last
        // UID stays before it and nothing is marked deleted.
        if (stored && configBool(Cfg::FlushMail))
            stored = Group::flushArrivals(m_selectedGroup.data());
    }
    m_messageData.clear();
    // The filters run by the store may have removed the account or folder.
    account = this->account();
    if (!account || !m_selectedGroup)
        return failImap(FetchAborted, QString());
    if (!stored) {
        // Not counted, not marked \Deleted, not expunged: the message stays
        // on the server and the next transfer fetches it again.
        m_expungeAtEnd = false;
        return failImap(FetchLocalFailure, QString());
    }
    ++m_fetchedThisConnection;
    // One left for its size before, fetched now that the limit allows.
    if (m_leftForSize.removeOne(m_currentUid))
        account->setOversizedUids(oversizedFolder(), m_uidValidity, m_leftForSize);
    m_fetchStored.insert(std::lower_bound(m_fetchStored.begin(), m_fetchStored.end(), m_currentUid),
                         m_currentUid);
    commitStoredUids();
    if (!m_fetchPending.isEmpty()) {
        ++m_position;
        showFetchStatus();
    }
}

void IMAPFetcher::commitStoredUids()
{
    // The last stored UID never passes a message of this fetch that has not
    // come yet: a server may answer out of order, and a later failure must
    // leave the missing one to the next transfer.
    quint32 storedThrough = 0;
    for (const quint32 uid : std::as_const(m_fetchStored)) {
        if (!m_fetchPending.isEmpty() && uid > m_fetchPending.constFirst())
            break;
        storedThrough = uid;
    }
    Account *account = this->account();
    Group *group = m_selectedGroup.data();
    if (m_online) {
        if (group && storedThrough > quint32(group->imapLastUid()))
            group->setImapCounter(int(storedThrough));
    } else if (account && storedThrough > account->lastUid()) {
        account->setLastUid(storedThrough);
        Account::markCatalogueChanged();
        m_lastUidUnwritten = true;
        // "Saved to disk immediately after download": a kill after this
        // costs no message of the command fetched again, only the one
        // between its store and this line.
        if (configBool(Cfg::FlushMail))
            account->appendLastUid(storedThrough);
    }
}

bool IMAPFetcher::writeLastUid()
{
    if (!m_lastUidUnwritten)
        return true;
    // The catalogue takes the last UID once per fetch command, synced: each
    // message appended it to the account's "LastUID" (commitStoredUids),
    // which is not synced line by line, and a whole-file write per message
    // cost more than storing it. Once the catalogue holds it the lines are
    // cleared, so that file stays at a command's worth.
    if (!configBool(Cfg::FlushMail))
        return true;
    if (!Account::saveCatalogueOnly())
        return false;
    if (Account *account = this->account())
        account->clearLastUidLines();
    m_lastUidUnwritten = false;
    return true;
}

// --- New mail on the lasting connection ---------------------------------------------

void IMAPFetcher::searchNewUids()
{
    Group *group = m_selectedGroup.data();
    if (!group) {
        goIdle();
        return;
    }
    checkUidValidity();
    m_existsAtSelect = m_exists;
    m_candidateUids.clear();
    m_searchWindowEnd = 0;
    const quint32 last = quint32(group->imapLastUid());
    setState(SearchSent);
    setStatus(tr("Searching..."));
    sendCommand("UID SEARCH UID " + QByteArray::number(last == 0 ? 1 : quint64(last) + 1) + ":*");
}

// The server searches every message of the range it is given, so "n:*"
// on every connection of a large INBOX made it walk all the new messages
// each time (most of its work for a connection). When the SELECT reply
// told the next UID, an offline transfer asks for a range just wider than
// the connection takes and widens it only where UIDs are missing; the
// range that reaches the next UID is asked as "n:*", so a message the
// server numbered beyond its own prediction is still found.
void IMAPFetcher::searchNextWindow(quint32 from)
{
    const quint64 end = quint64(from) + m_searchWindow - 1;
    // A server whose UIDs jump far ahead (a migrated mailbox) would
    // otherwise be searched in thousands of empty ranges: after a few the
    // rest is asked at once.
    if (m_uidNext != 0 && m_searchWindow != 0 && end + 1 < m_uidNext
        && m_searchWindows < MaxSearchWindows) {
        ++m_searchWindows;
        m_searchWindowEnd = quint32(end);
        setState(SearchSent);
        sendCommand("UID SEARCH UID " + QByteArray::number(from) + ':' + QByteArray::number(end));
        return;
    }
    m_searchWindowEnd = 0;
    if (m_exists > MaxSearchedMessages) {
        // The answer of an open search could pass the longest line: the
        // rest is listed a line per message.
        setState(TransferFlagsSent);
        sendCommand("UID FETCH " + QByteArray::number(from) + ":* (FLAGS)");
        expectLinePerMessage();
        return;
    }
    setState(SearchSent);
    sendCommand("UID SEARCH UID " + QByteArray::number(from) + ":*");
}

void IMAPFetcher::fetchUidList()
{
    m_candidateUids.clear();
    setState(UidListSent);
    setStatus(tr("Searching..."));
    if (m_exists == 0) {
        beginFetching();
        return;
    }
    sendCommand("FETCH 1:" + QByteArray::number(m_exists) + " UID");
    expectLinePerMessage();
}

void IMAPFetcher::nextFolderOrFinish()
{
    Account *account = this->account();
    Group *next = account ? account->nextGroupToFetch() : nullptr;
    emit leftGroup();
    if (next) {
        m_targetGroup = next;
        selectTarget();
        return;
    }
    if (m_job == 4) {
        runNextCommand(true);
        return;
    }
    // The transfer's folder stays its target until the LOGOUT reply, so the
    // reply is read rather than taken for a vanished folder.
    sendLogout();
}

// --- Bodies of headers-only messages ------------------------------------------------

bool IMAPFetcher::fetchBody(Group *group, quint32 uid, int article)
{
    if (m_job == 0) {
        m_job = 3;
        const Account *account = this->account();
        m_online = account && account->isOnlineIMAP();
    }
    if (m_job != 3 && m_job != 4)
        return false;
    m_bodyQueue.append({group, uid, article});
    if (state() == NotConnected)
        connectToServer();
    else if (state() == Idle)
        nextBody();
    return true;
}

void IMAPFetcher::nextBody()
{
    if (m_bodyQueue.isEmpty()) {
        if (!m_commandQueue.isEmpty()) {
            runNextCommand(true);
            return;
        }
        goIdle();
        return;
    }
    const BodyRequest request = m_bodyQueue.takeFirst();
    if (!request.group) {
        nextBody();
        return;
    }
    if (m_selectedGroup && m_selectedGroup != request.group)
        emit leftGroup();
    m_targetGroup = request.group;
    m_currentUid = request.uid;
    m_currentArticle = request.article;
    if (m_targetGroup == m_selectedGroup) {
        requestBody();
        return;
    }
    selectForBody();
}

void IMAPFetcher::selectForBody()
{
    if (IMAPFetcher *other = engineOnGroup(m_targetGroup.data(), this)) {
        connect(other, &IMAPFetcher::leftGroup, this, &IMAPFetcher::slotLeftGroupFetchBody,
                Qt::UniqueConnection);
        return;
    }
    m_commandLiterals.clear();
    // An offline account's UIDs are those of the server's INBOX.
    const QByteArray mailbox = m_online
            ? quoteArgument(encodeMailboxName(m_targetGroup->name()), m_commandLiterals)
            : QByteArrayLiteral("\"INBOX\"");
    m_selectedGroup = m_targetGroup;
    m_sequenceUids.clear();
    setState(BodySelectSent);
    setStatus(tr("Selecting folder..."));
    sendCommandWithLiterals("SELECT " + mailbox);
}

void IMAPFetcher::slotLeftGroupFetchBody()
{
    if (auto *other = qobject_cast<IMAPFetcher *>(sender()))
        disconnect(other, &IMAPFetcher::leftGroup, this, &IMAPFetcher::slotLeftGroupFetchBody);
    if (!m_targetGroup)
        return nextBody();
    if (m_targetGroup == m_selectedGroup)
        requestBody();
    else
        selectForBody();
}

void IMAPFetcher::requestBody()
{
    m_messageData.clear();
    m_position = 1;
    m_total = 1;
    m_lastPercent = -1;
    setState(BodyFetchSent);
    setStatus(tr("Fetching message body..."));
    sendCommand("UID FETCH " + QByteArray::number(m_currentUid) + " (BODY.PEEK[])");
    expectMessages(1);
}

void IMAPFetcher::expectMessages(qsizetype count)
{
    // Each message is one literal of at most the size limit, with a line
    // or two around it; the untagged news a server may add besides keeps
    // the usual bound.
    setResponseLimit(ResponseLines + qint64(count) * 4,
                     ResponseBytes + qint64(count) * qint64(messageSizeLimit() + 4096));
}

void IMAPFetcher::expectLinePerMessage()
{
    // One untagged line for each message of the mailbox.
    const qint64 lines = ResponseLines + 2 * qint64(m_exists);
    setResponseLimit(lines, ResponseBytes + lines * 256);
}

void IMAPFetcher::handleBodyReply()
{
    const QByteArray &text = m_response.text();
    if (state() == BodyReceived) {
        if (text.startsWith('*'))
            return;
        if (!isTaggedOk())
            return failImap(FetchUnexpectedResponse, responseText());
        const QPointer<IMAPFetcher> self(this);
        emit messageFetched(m_selectedGroup.data(), m_currentArticle, m_messageData);
        if (!self || state() == NotConnected)
            return;
        m_messageData.clear();
        nextBody();
        return;
    }
    if (!text.startsWith('*'))
        return failImap(FetchUnexpectedResponse, responseText());
    const qsizetype index = messageLiteral(m_response, false, m_currentUid);
    if (index == 0)
        return;
    m_messageData = m_response.takeLiteral(index);
    setState(BodyReceived);
}
