// Storing messages: the one road by which every message enters the store,
// the incoming-mail and news entry points in front of it, and replacing the
// stored text of a header-only message when its body arrives.

#include "store/Group.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "message/PrivateHeaders.h"
#include "store/BinRecord.h"
#include "store/ImapFolderConnection.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/Overview.h"
#include "store/StoreMaintenance.h"
#include "store/StoreObserver.h"
#include "store/StoreServices.h"
#include "store/StoreSession.h"

#include <QDateTime>

#include <cstring>
#include <ctime>

namespace {

// Multipart and non-text messages count as having attachments, and so do
// text messages that carry a uuencoded or yEnc block.
bool showsAttachments(const Message &message, const QByteArray &text)
{
    const QString contentType = message.header("Content-Type", false, true, true);
    if (!contentType.isEmpty() && !contentType.contains(QLatin1String("text/")))
        return true;
    // One walk over the line starts finds where either block would begin;
    // only a message that has such a line is searched for its end line.
    const QByteArrayView view(text);
    qsizetype uuStart = -1;
    qsizetype yencStart = -1;
    for (qsizetype lf = view.indexOf('\n'); lf >= 0 && (uuStart < 0 || yencStart < 0);
         lf = view.indexOf('\n', lf + 1)) {
        const QByteArrayView rest = view.sliced(lf + 1);
        if (uuStart < 0 && rest.startsWith("begin "))
            uuStart = lf;
        else if (yencStart < 0 && rest.startsWith("=ybegin "))
            yencStart = lf;
    }
    return (uuStart >= 0 && text.indexOf("\nend\n") > uuStart)
            || (yencStart >= 0 && text.indexOf("\n=yend\n") > yencStart);
}

quint32 nowSeconds()
{
    return quint32(std::time(nullptr));
}

// The local day of the month, which picks the bin a message goes to. Asking
// the local calendar costs a look at the time zone file on every call, so
// the day is kept until the next local midnight.
int currentBinDay()
{
    static qint64 validUntil = 0;
    static int day = 1;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now >= validUntil) {
        const QDateTime local = QDateTime::currentDateTime();
        day = local.date().day();
        validUntil = now + qMax<qint64>(1, local.secsTo(local.date().addDays(1).startOfDay()));
    }
    return day;
}

// The key under which a header-only copy and the complete message meet.
QString messageIdOf(const Message &message)
{
    return message.messageId(false, true, false);
}

// Adding a Message-ID records it cut at its first blank; a look-up must
// ask with the same text, or an ID holding blanks is never found again.
QString lookupKey(const QString &messageId)
{
    const qsizetype blank = messageId.indexOf(QLatin1Char(' '));
    return blank < 0 ? messageId : messageId.left(blank);
}

} // namespace

int Group::storeMessage(const Message &message, int article)
{
    if (isNewsgroup() && isDuplicateMessage(messageIdOf(message), message.isHeadersOnly(), true))
        return -1;
    // The index first: loading it raises H to its last entry, which a
    // catalogue written before a crash may lag behind.
    if (!findIndexSlot(this))
        return 0;

    if (article == 0) {
        article = highestArticle() + 1;
        setHighestArticle(article);
    } else if (article > highestArticle()) {
        setHighestArticle(article);
    }

    const QByteArray text = message.rawData();
    const quint32 now = nowSeconds();

    IndexEntry entry;
    entry.articleNumber = article;
    quint32 flags = IndexEntry::StoredMark;
    if (message.isJunk())
        flags |= IndexEntry::Junk;
    if (message.isNoSentCopy())
        flags |= IndexEntry::NoSentCopy;
    if (message.isHeadersOnly())
        flags |= IndexEntry::HeadersOnly;
    if (message.isRead())
        flags |= IndexEntry::Read;
    if (message.isReplied())
        flags |= IndexEntry::Replied;
    if (message.isFlagged())
        flags |= IndexEntry::Flagged;
    if (message.isHighImportance())
        flags |= IndexEntry::HighImportance;
    else if (message.isLowImportance())
        flags |= IndexEntry::LowImportance;
    if (showsAttachments(message, text))
        flags |= IndexEntry::Attachments;
    entry.flags = flags;
    entry.bin = currentBinDay();
    entry.storedTime = now;
    entry.date = IndexEntry::timeField(message.sentTime());
    entry.received = IndexEntry::timeField(message.receivedTime());
    entry.account = accountIdOf(message.account());
    entry.remoteId = message.remoteId();
    entry.score = message.score();
    entry.colour = message.colour();
    entry.identity = message.identityId();
    entry.deadline = deadlineSeconds() != 0 ? now + quint32(deadlineSeconds()) : 0;

    // From here on the bins may hold a record the index file does not know
    // yet; the marker tells the next start to look for such records if this
    // process ends without the quit flush.
    if (!noteUnflushedStore())
        return 0;

    if (!openBinFile(entry.bin, true))
        return 0;
    if (!writeBinRecord(this, *m_cachedBin, text, entry))
        return 0;

    const QString line = message.overviewLine(article);
    if (!appendRecovered(entry, line))
        return 0;

    const bool read = message.isRead();
    const bool flagged = message.isFlagged();
    setCounts(messageCount() + 1, read ? unreadCount() : unreadCount() + 1,
              flagged ? flaggedCount() + 1 : flaggedCount());

    if (!addMessageId(messageIdOf(message), this, article, true))
        return 0;
    markCatalogueDirty();

    StoreObserver::notifyStatus(
            tr("Stored %1:%2").arg(displayName(true, false)).arg(messageCount()), true);

    if (summariesLoaded()) {
        addOverview(line, true, nullptr, nullptr);
    } else if ((!read || flagged) && !hasFlag(UnseenArrivals)) {
        setFlag(UnseenArrivals, true);
    }

    notifyUpdated(0);
    emit messageAdded(this, article);

    if (!read && hasFlag(AnnounceArrivals))
        StoreObserver::notifyArrival(this, article, message.from(), message.subject());
    return article;
}

int Group::storeRawMessage(const QByteArray &text, bool headersOnly, Account *account,
                           quint32 remoteId, int article, const RawMessageState &state)
{
    Message message(text, this, 0, account);
    message.setHeadersOnly(headersOnly);
    message.setRemoteId(remoteId);
    message.setRead(state.read);
    message.setReplied(state.replied);
    message.setFlagged(state.flagged);
    message.setScore(state.score);
    message.setIdentityId(state.identityId);
    message.setJunk(state.junk);
    return storeMessage(message, article);
}

bool Group::addMessage(const Message &message)
{
    if (!isImap())
        return storeMessage(message, 0) != 0;
    Account *folderAccount = account();
    ImapFolderConnection *fetcher = ImapFolderConnection::of(folderAccount, this, false);
    if (!fetcher)
        return false;
    return fetcher->appendMessage(this, message.rawData(), message.isRead(), message.isReplied(),
                                  message.isFlagged(), nowSeconds(), nullptr, 0, false);
}

// A stored header-only copy gives way to the complete message. Only a copy
// fetched by the same account may go: a Message-ID is chosen by the sender,
// so a message from anyone else carrying the same ID must not be able to
// delete what another account fetched.
bool Group::replaceHeaderOnlyCopy(int article)
{
    const auto found = findEntry(article, true);
    if (!found)
        return true;
    const IndexEntry entry = *found;
    emit messagePreDeleted(this, article);
    emit messageDeleted(this, article);
    StoreObserver::notifyArticleRemoved(this, article);
    const bool read = entry.hasFlag(IndexEntry::Read);
    const bool flagged = entry.hasFlag(IndexEntry::Flagged);
    setCounts(messageCount() - 1, read ? -1 : unreadCount() - 1, flagged ? flaggedCount() - 1 : -1);
    return markRemoved(article);
}

namespace {
// The bytes of a message from outside as the store keeps them: without the
// program's private headers, which only the composer may write (a stranger
// could otherwise choose the recipients of the user's outgoing mail). The
// common message has none and is passed on without a copy.
const QByteArray &withoutPrivateHeaders(const QByteArray &received, QByteArray &holder)
{
    if (!hasPrivateHeaders(received))
        return received;
    holder = received;
    removePrivateHeaders(holder);
    return holder;
}
} // namespace

bool Group::holdsFetchedMessage(const QByteArray &received, bool headersOnly, Account *account,
                                quint32 remoteId, Group *target)
{
    if (!account || remoteId == 0)
        return false;
    const auto isTheCopy = [&](const std::optional<IndexEntry> &entry) {
        return entry && !entry->isRemoved() && entry->account == accountIdOf(account)
                && entry->remoteId == remoteId
                && entry->hasFlag(IndexEntry::HeadersOnly) == headersOnly;
    };
    QByteArray holder;
    const Message message(withoutPrivateHeaders(received, holder), nullptr, 0, account);
    const QString messageId = messageIdOf(message);
    if (messageId.isEmpty()) {
        // Only the entries tell: newest first, where a copy stored just
        // before a kill stands. A folder's walk, but only for the few
        // messages a restart may have stored already.
        if (!target)
            return false;
        const QList<int> articles = target->allArticles();
        for (auto it = articles.crbegin(); it != articles.crend(); ++it) {
            if (isTheCopy(target->findEntry(*it, true)))
                return true;
        }
        return false;
    }
    for (const MessageRef &copy : findMessagesById(lookupKey(messageId))) {
        Group *group = copy.group;
        if (group && isTheCopy(group->findEntry(copy.articleNumber, true)))
            return true;
    }
    return false;
}

bool Group::storeIncomingMessage(Group *target, const QByteArray &received, bool headersOnly,
                                 Account *account, quint32 remoteId, int article,
                                 const IncomingMessageOptions &options)
{
    QByteArray holder;
    const QByteArray &text = withoutPrivateHeaders(received, holder);
    Message message(text, nullptr, 0, account);
    const QString messageId = messageIdOf(message);

    if (!headersOnly && account && !messageId.isEmpty()) {
        const QList<MessageRef> copies = findMessagesById(lookupKey(messageId));
        for (const MessageRef &copy : copies) {
            Group *group = copy.group;
            if (!group || group->isImap() || !group->isHeaderOnly(copy.articleNumber))
                continue;
            if (group->messageAccountId(copy.articleNumber) != accountIdOf(account))
                continue;
            group->replaceHeaderOnlyCopy(copy.articleNumber);
        }
    }

    message.setAccount(account);
    message.setRead(options.read);
    message.setReplied(options.replied);
    message.setFlagged(options.flagged);
    message.setJunk(options.junk);
    message.setGroup(target);

    if (configBool(Cfg::FlagImportantMessages) && message.isHighImportance() && account
        && accountTypeOf(account) != StoreOnlineImap)
        message.setFlagged(true);

    const Group *originalTarget = target;
    bool learn = false;
    if (article == 0) {
        if (!runArrivalFilters(message, target, false, options.filterAsMail, options.filterAsNews,
                               &learn))
            return false;
    }
    if (!target)
        return true;

    // The text as the filters left it: AddHeader may have added lines. It is
    // parsed again for the store, and the first parse (its unfolded header
    // block and parts) goes before that: a message of one huge header would
    // otherwise be held twice more.
    QByteArray filtered = message.rawData();
    const bool filteredRead = message.isRead();
    const bool filteredReplied = message.isReplied();
    const bool filteredFlagged = message.isFlagged();
    const bool filteredJunk = message.isJunk();
    const int score = message.score();
    const quint32 colour = message.colour();
    const int identityId = message.identityId();
    // The junk decision leaves in the message's group where the filters
    // would have filed it; that is where "not junk" puts it back.
    const Group *previous = message.group() ? message.group() : originalTarget;
    message = Message();
    int storedArticle = 0;
    {
        Message stored(filtered, target, 0, account);
        stored.setRead(filteredRead);
        stored.setReplied(filteredReplied);
        stored.setFlagged(filteredFlagged);
        stored.setJunk(filteredJunk);
        stored.setScore(score);
        stored.setColour(colour);
        stored.setIdentityId(identityId);
        stored.setRemoteId(remoteId);
        stored.setHeadersOnly(headersOnly);
        storedArticle = target->storeMessage(stored, article);
    }
    filtered = QByteArray();
    if (storedArticle == 0)
        return false;

    Group *junkFolder = Group::junkFolder();
    if (target == junkFolder && storedArticle > 0 && previous && previous != target)
        target->setOriginalGroup(storedArticle, const_cast<Group *>(previous));
    // A user who left the adaptive classifier off has not asked for it to
    // learn: training on arrival would cost every message its tokenising and
    // write a growing "Bayes" file nobody reads.
    if (learn && storedArticle > 0 && configBool(Cfg::BayesEnabled)) {
        Message trained(text, target, storedArticle, account);
        trainJunkClassifier(trained, target == junkFolder);
    }
    return true;
}

bool Group::storeNewsArticle(const QByteArray &received, bool headersOnly, Account *account,
                             quint32 remoteId, const NewsArticleOptions &options)
{
    QByteArray holder;
    const QByteArray &text = withoutPrivateHeaders(received, holder);
    Message message(text, nullptr, 0, account);
    const QString messageId = messageIdOf(message);

    const QList<MessageRef> copies = findMessagesById(lookupKey(messageId));
    for (const MessageRef &copy : copies) {
        Group *group = copy.group;
        if (!group)
            continue;
        const int copyArticle = copy.articleNumber;
        const bool copyHeadersOnly = group->isHeaderOnly(copyArticle);
        if (!headersOnly && copyHeadersOnly && !group->isImap()) {
            // As for mail: only the account that fetched the headers may
            // replace them.
            if (account && group->messageAccountId(copyArticle) == accountIdOf(account)) {
                group->replaceHeaderOnlyCopy(copyArticle);
                continue;
            }
        }
        if (!group->findEntry(copyArticle, true))
            continue;
        if (group->type() == SentMailType || group->type() == SentNewsType)
            continue;
        if (!headersOnly && copyHeadersOnly)
            continue;
        return true;
    }

    message.setAccount(account);

    QList<Group *> newsgroups;
    bool createAll = false;
    const QStringList names = message.newsgroups().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : names) {
        const QString name = item.trimmed();
        if (name.isEmpty())
            continue;
        Group *group = Group::find(name, NewsgroupType);
        if (!group && options.askToCreate) {
            int answer = createAll ? 1 : 0;
            if (!createAll) {
                answer = askQuestion3(
                        nullptr,
                        tr("The newsgroup '") + name
                                + tr("' doesn't exist.\nDo you want to create (and subscribe) to "
                                     "it?"),
                        tr("&Create"), tr("Create &All"), tr("&Don't Create"), QString(), nullptr,
                        1);
                if (answer == 2) {
                    createAll = true;
                    answer = 1;
                }
            }
            if (answer == 1)
                group = Group::findOrCreate(name, NewsgroupType, account, true, false);
        }
        if (group && !newsgroups.contains(group))
            newsgroups.append(group);
    }

    QList<int> planned;
    planned.reserve(newsgroups.size());
    for (Group *group : std::as_const(newsgroups))
        planned.append(group->highestArticle() + 1);
    message.setGroups(newsgroups);

    Group *destination = nullptr;
    if (!runArrivalFilters(message, destination, false, options.filterAsMail, options.filterAsNews,
                           nullptr))
        return false;
    const QByteArray filteredText = message.rawData();

    const auto freshMessage = [&](const QByteArray &bytes, Group *group, quint32 remote) {
        Message fresh(bytes, group, 0, account);
        fresh.setRead(message.isRead());
        fresh.setReplied(message.isReplied());
        fresh.setFlagged(message.isFlagged());
        fresh.setJunk(false);
        fresh.setScore(message.score());
        fresh.setColour(message.colour());
        fresh.setIdentityId(message.identityId());
        fresh.setRemoteId(remote);
        fresh.setHeadersOnly(headersOnly);
        return fresh;
    };

    if (destination)
        return destination->storeMessage(freshMessage(filteredText, destination, remoteId), 0) != 0;
    if (newsgroups.isEmpty())
        return true;

    // The server's own numbers, for each newsgroup the user has.
    QHash<Group *, quint32> serverNumbers;
    const QStringList xrefItems = message.xref().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &item : xrefItems) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        bool ok = false;
        const quint32 number = item.mid(colon + 1).toUInt(&ok);
        if (!ok)
            continue;
        if (Group *group = Group::find(item.left(colon), NewsgroupType))
            serverNumbers.insert(group, number);
    }

    QByteArray xref("Xref: tovrel");
    for (qsizetype i = 0; i < newsgroups.size(); ++i) {
        xref += ' ';
        xref += newsgroups.at(i)->displayName(true, false).toUtf8();
        xref += ':';
        xref += QByteArray::number(planned.at(i));
    }
    QByteArray articleText = filteredText;
    setXrefHeader(articleText, xref);

    for (qsizetype i = 0; i < newsgroups.size(); ++i) {
        Group *group = newsgroups.at(i);
        const quint32 remote = serverNumbers.value(group, remoteId);
        if (group->storeMessage(freshMessage(articleText, group, remote), planned.at(i)) == 0)
            return false;
    }
    return true;
}

bool Group::replaceMessage(int article, const QByteArray &text, bool updateSummary)
{
    const auto found = findEntry(article, true);
    if (!found)
        return false;
    const IndexEntry current = *found;
    Message message(text, this, article);
    const QByteArray newText = message.rawData();

    IndexEntry oldEntry = current;
    oldEntry.flags |= IndexEntry::Removed;
    IndexEntry newEntry = current;
    if (showsAttachments(message, newText))
        newEntry.flags |= IndexEntry::Attachments;
    newEntry.flags &= ~quint32(IndexEntry::HeadersOnly);
    if (updateSummary) {
        newEntry.date = IndexEntry::timeField(message.sentTime());
        newEntry.received = IndexEntry::timeField(message.receivedTime());
    }

    if (!noteUnflushedStore())
        return false;
    if (!openBinFile(newEntry.bin, true) || !writeBinRecord(this, *m_cachedBin, newText, newEntry))
        return false;
    if (!supersedeRecord(oldEntry, newEntry))
        return false;

    if (updateSummary) {
        const QString line = message.overviewLine(article);
        if (!rewriteOverviewLine(line))
            return false;
        // Summaries are loaded only while a list shows the group; without
        // one the overview line alone is what the next load reads.
        if (loadedOverview(article) && !this->updateSummary(article, line))
            return false;
    }
    notifyUpdated(article);
    return true;
}

bool Group::updateSummary(int article, const QString &line)
{
    Overview *summary = loadedOverview(article);
    const auto found = findEntry(article, true);
    if (!summary || !found)
        return false;
    summary->update(parseOverviewLine(line, true), *found);
    return true;
}

void Group::slotMessageFetched(Group *group, int article, QByteArray &text)
{
    if (group != this)
        return;
    // A body fetched later comes from outside as much as its headers did.
    removePrivateHeaders(text);
    if (isNewsgroup())
        setXrefHeader(text, "XRef: tovrel " + name().toUtf8() + ':' + QByteArray::number(article));

    const auto found = findEntry(article, true);
    Account *entryAccount = found ? accountById(found->account) : nullptr;
    const Message stored(messageData(article, true), this, article, entryAccount);
    const Message fetched(text, this, article, entryAccount);
    if (stored.messageId(false, true, false) != fetched.messageId(false, true, false)) {
        showInformation(
                tr("The ID of the message just fetched doesn't match the ID originally fetched"));
        return;
    }
    if (!replaceMessage(article, text, false))
        return;
    // Copies and moves that waited for this body can go ahead now; a move
    // may take the article away, so the signal goes out with the text
    // fetched above.
    runPendingCopies(article);
    emit messageFetched(this, article, fetched);
}

void setXrefHeader(QByteArray &text, const QByteArray &line)
{
    const qsizetype blank = text.indexOf("\n\n");
    const qsizetype headerEnd = blank < 0 ? text.size() : blank + 1;

    // Only a line of the header can be the field: the lines are walked
    // from their starts, and the body (most of an article) is never read.
    qsizetype start = -1;
    for (qsizetype at = 0; at < headerEnd;) {
        if (headerEnd - at >= 5
            && QByteArrayView(text.constData() + at, 5).compare("xref:", Qt::CaseInsensitive)
                    == 0) {
            start = at;
            break;
        }
        const qsizetype next = text.indexOf('\n', at);
        if (next < 0)
            break;
        at = next + 1;
    }
    if (start >= 0 && start < headerEnd) {
        // The header runs over its continuation lines.
        qsizetype end = text.indexOf('\n', start);
        while (end >= 0 && end + 1 < headerEnd
               && (text.at(end + 1) == ' ' || text.at(end + 1) == '\t'))
            end = text.indexOf('\n', end + 1);
        if (end < 0 || end >= headerEnd)
            end = qMin(headerEnd, text.size());
        text.replace(start, end - start, line);
        return;
    }
    qsizetype at = headerEnd;
    if (blank < 0) {
        // Headers only: the line goes at the end, on a line of its own.
        if (!text.isEmpty() && !text.endsWith('\n'))
            text.append('\n');
        at = text.size();
    }
    text.insert(at, line + '\n');
}
