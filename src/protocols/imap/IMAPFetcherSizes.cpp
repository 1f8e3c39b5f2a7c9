// Sizes of IMAPFetcher's new messages: RFC822.SIZE is asked before their
// texts, and a message above the size limit is left on the server with one
// error naming it, asked about again by every transfer until the limit
// allows it (RFC 3501 section 6.4.5).

#include "protocols/imap/IMAPFetcher.h"

#include "accounts/Account.h"
#include "app/TextUtils.h"
#include "store/Group.h"

#include <algorithm>

void IMAPFetcher::joinLeftForSize()
{
    m_sizesKnownUntil = 0;
    m_sizesAsked.clear();
    m_oversized.clear();
    // Messages left for their size lie below the last stored UID: they are
    // candidates again, asked about with the new ones. An online folder
    // lists all it holds; one it no longer lists is forgotten. An offline
    // search names only the new UIDs, so the old ones join it and a gone
    // one shows by its missing size.
    if (Account *account = this->account(); account && !m_headersOnly) {
        const QList<quint32> left = account->oversizedUids(oversizedFolder(), m_uidValidity);
        m_leftForSize.clear();
        for (const quint32 uid : left) {
            const bool listed = std::binary_search(m_candidateUids.cbegin(),
                                                   m_candidateUids.cend(), uid);
            if (m_online && !listed)
                continue;
            m_leftForSize.append(uid);
            if (!listed) {
                m_candidateUids.insert(std::lower_bound(m_candidateUids.begin(),
                                                        m_candidateUids.end(), uid),
                                       uid);
                // Counted among the INBOX's older messages, it is still to come.
                if (m_position > 0)
                    --m_position;
                else
                    ++m_total;
            }
        }
        if (m_leftForSize.size() != left.size())
            account->setOversizedUids(oversizedFolder(), m_uidValidity, m_leftForSize);
    } else {
        m_leftForSize.clear();
    }
}

bool IMAPFetcher::isWanted(quint32 uid, quint32 last) const
{
    if (std::binary_search(m_oversized.cbegin(), m_oversized.cend(), uid))
        return false;
    return uid > last
            || std::binary_search(m_leftForSize.cbegin(), m_leftForSize.cend(), uid);
}

bool IMAPFetcher::wantedLeft(quint32 last) const
{
    for (qsizetype i = m_candidateIndex; i < m_candidateUids.size(); ++i) {
        if (isWanted(m_candidateUids.at(i), last))
            return true;
    }
    return false;
}

QString IMAPFetcher::oversizedFolder() const
{
    if (m_online && m_selectedGroup)
        return m_selectedGroup->name();
    return QStringLiteral("INBOX");
}

void IMAPFetcher::askSizes(quint32 last)
{
    // As many as the next commands take: an offline connection's share, or
    // one fetch command's worth of an online folder. A connection never
    // asks again about the messages of another, so a large INBOX costs a
    // size line per message once.
    const qsizetype count = m_online
            ? qsizetype(MessagesPerFetch)
            : qMax<qsizetype>(1, MessagesPerConnection - m_fetchedThisConnection);
    m_sizesAsked.clear();
    qsizetype index = m_candidateIndex;
    for (; index < m_candidateUids.size() && m_sizesAsked.size() < count; ++index) {
        const quint32 uid = m_candidateUids.at(index);
        if (isWanted(uid, last))
            m_sizesAsked.append(uid);
    }
    m_sizesKnownUntil = index;
    setState(SizeFetchSent);
    sendCommand("UID FETCH " + uidSet(m_sizesAsked) + " (RFC822.SIZE)");
    expectLinePerMessage();
}

void IMAPFetcher::handleSizeReply()
{
    const QByteArray &text = m_response.text();
    if (text.startsWith('*')) {
        const std::optional<quint32> uid = IMAPResponse::numberAfter(text, "UID");
        const std::optional<quint64> size = IMAPResponse::sizeAfter(text, "RFC822.SIZE");
        if (!uid || !size)
            return;
        const auto asked = std::lower_bound(m_sizesAsked.begin(), m_sizesAsked.end(), *uid);
        if (asked == m_sizesAsked.end() || *asked != *uid)
            return;
        // Each asked UID once, whatever the server repeats.
        m_sizesAsked.erase(asked);
        if (*size > messageSizeLimit()) {
            m_oversized.insert(std::lower_bound(m_oversized.begin(), m_oversized.end(), *uid),
                               *uid);
            reportTooLarge(*uid, *size);
        }
        return;
    }
    if (!isTagged())
        return;
    // A server that will not tell sizes still gets its messages fetched:
    // the cap on a literal keeps the one above it out as before.
    Account *account = this->account();
    if (!account)
        return failImap(FetchAborted, QString());
    QList<quint32> &left = m_leftForSize;
    if (isTaggedOk()) {
        // A message left for its size that got no answer is gone from the
        // server: forgotten, and not asked for (which would fail the fetch).
        for (const quint32 uid : std::as_const(m_sizesAsked)) {
            const auto found = std::lower_bound(left.begin(), left.end(), uid);
            if (found == left.end() || *found != uid)
                continue;
            left.erase(found);
            const auto candidate
                    = std::lower_bound(m_candidateUids.begin(), m_candidateUids.end(), uid);
            if (candidate == m_candidateUids.end() || *candidate != uid)
                continue;
            if (candidate - m_candidateUids.begin() < m_sizesKnownUntil)
                --m_sizesKnownUntil;
            m_candidateUids.erase(candidate);
            ++m_position;
        }
    } else {
        // Without sizes, one left for its size before stays left: the limit
        // has not been shown to allow it.
        for (const quint32 uid : std::as_const(m_sizesAsked)) {
            if (std::binary_search(left.cbegin(), left.cend(), uid))
                m_oversized.insert(
                        std::lower_bound(m_oversized.begin(), m_oversized.end(), uid), uid);
        }
    }
    // The ones above the limit are asked about again by the next transfer,
    // even once the last stored UID has passed them.
    for (const quint32 uid : std::as_const(m_oversized)) {
        const auto found = std::lower_bound(left.begin(), left.end(), uid);
        if (found == left.end() || *found != uid)
            left.insert(found, uid);
    }
    m_sizesAsked.clear();
    account->setOversizedUids(oversizedFolder(), m_uidValidity, left);
    fetchNextMessage();
}

void IMAPFetcher::reportTooLarge(quint32 uid, quint64 size)
{
    // Fetched, it would only be refused at the limit, at every transfer: it
    // stays on the server, unfetched and never marked \Deleted, and the user
    // hears of it at each transfer until the limit is raised.
    const QString text = m_online && m_selectedGroup
            ? tr("Message %1 in %2 on the server is larger than %3; it was not fetched")
                      .arg(uid)
                      .arg(m_selectedGroup->name(), formatSize(messageSizeLimit()))
            : tr("Message %1 on the server is larger than %2; it was not fetched")
                      .arg(uid)
                      .arg(formatSize(messageSizeLimit()));
    emit fetchError(this, FetchUnexpectedResponse,
                    text + QStringLiteral(" (%1)").arg(formatSize(size)), false);
}
