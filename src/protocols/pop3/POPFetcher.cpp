#include "protocols/pop3/POPFetcher.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/TextUtils.h"
#include "protocols/TSocket.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <algorithm>

// States of the conversation. The numbers are those every engine shares
// for 0 (not connected), 1 (connecting) and 3 (idle); the rest are POP3's.
namespace {
enum PopState {
    NotConnected = 0,
    Connecting = 1,
    Greeting = 2,
    Idle = 3,
    UserSent = 4,
    PassSent = 5,
    StatSent = 6,
    UidlSent = 7,
    RequestUidlSent = 8,
    UidlLines = 9,
    RequestUidlLines = 10,
    ListSent = 11,
    ListOneSent = 12,
    ListLines = 13,
    RetrSent = 14,
    RequestRetrSent = 15,
    TopSent = 16,
    MessageLines = 17,
    RequestMessageLines = 18,
    DeleSent = 19,
    DeleListSent = 20,
    RequestDeleSent = 21,
    ApopSent = 22,
    QuitSent = 23,
    StlsSent = 24,
    TlsHandshake = 25,
};

// The port of POP3 over TLS from the first byte (RFC 8314).
const int ImplicitTlsPop3Port = 995;

// The line without its CR LF (or LF).
QByteArray chomp(const QByteArray &line)
{
    qsizetype length = line.size();
    if (length > 0 && line.at(length - 1) == '\n')
        --length;
    if (length > 0 && line.at(length - 1) == '\r')
        --length;
    return line.left(length);
}

// "<a> <b>" with two unsigned decimal numbers, as STAT and LIST give them
// (RFC 1939 section 5); false when the reply does not hold them. 64 bits:
// a mailbox of 4 GB or more is an ordinary one, not an unreadable reply.
bool readTwoNumbers(const QByteArray &text, quint64 &first, quint64 &second)
{
    const QList<QByteArray> words = text.simplified().split(' ');
    if (words.size() < 2)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    first = words.at(0).toULongLong(&ok1);
    second = words.at(1).toULongLong(&ok2);
    return ok1 && ok2;
}

// More messages than any real mailbox holds: a count above it is a broken
// or hostile reply, and a transfer would otherwise make a list entry for
// each number.
constexpr quint64 MaxMessageCount = quint64(1) << 24;

// One UIDL listing line "<number> <id>" (RFC 1939 section 7); false for a
// line without one. The id is a view into line.
bool readUidlLine(const QByteArray &line, int &number, QByteArrayView &uidl)
{
    const qsizetype blank = line.indexOf(' ');
    if (blank <= 0 || blank + 1 >= line.size())
        return false;
    bool ok = false;
    number = QByteArrayView(line).first(blank).toInt(&ok);
    uidl = QByteArrayView(line).sliced(blank + 1);
    return ok && number > 0;
}

// RFC 1939 allows 70 characters in a unique id; a longer one is kept, but
// not one of a size that only serves to fill our memory.
constexpr qsizetype MaxUidlLength = 512;

// Lines a listing may have beyond the STAT count, for a server that
// repeats one; more are not a listing any more.
constexpr quint64 ListingMargin = 64;
} // namespace

POPFetcher::POPFetcher(Account *account, QObject *targetGroup)
    : Fetcher(account), m_targetGroup(qobject_cast<Group *>(targetGroup))
{
    // The next RETR goes out before the current message is stored; left in
    // the socket's buffer until the event loop turns, it would leave only
    // after the store, and the server would idle through it after all.
    setSendAtOnce(true);
    // Every reply but a listing or a message is one line.
    setDefaultResponseLimit(1000, qint64(1) << 20);
}

void POPFetcher::expectMessage()
{
    // Dot-stuffing and CR LF make the wire form larger than the stored
    // text, which appendMessageLine holds to the limit.
    setResponseLimit(0, 2 * qint64(messageSizeLimit()) + (qint64(1) << 20));
}

void POPFetcher::expectListing(quint64 count)
{
    const qint64 lines = qint64(count + ListingMargin + 2);
    // With room for one overlong line, which the listing itself refuses
    // with a clearer word.
    setResponseLimit(lines, lines * (MaxUidlLength + 32) + (qint64(1) << 20));
}

POPFetcher::~POPFetcher() = default;

bool POPFetcher::isFinished() const
{
    return state() == Idle;
}

bool POPFetcher::start()
{
    Account *account = this->account();
    if (!account)
        return false;
    m_headersOnly = account->hasFlag(Account::HeadersOnly)
            && (!account->hasFlag(Account::CancelHeadersOnly)
                || account->hasFlag(Account::UidlRefused));
    m_deleteAfterFetch = account->hasFlag(Account::DeleteFromServer) && !m_headersOnly;
    m_mode = 1;
    connectToServer();
    return true;
}

bool POPFetcher::requestBody(QObject *group, int article, const QString &uidl)
{
    Account *account = this->account();
    m_mode = 2;
    m_headersOnly = false;
    m_deleteAfterFetch = account && account->hasFlag(Account::DeleteFromServer);
    m_requests.append({qobject_cast<Group *>(group), article, uidl});
    if (state() == NotConnected) {
        m_targetGroup = qobject_cast<Group *>(group);
        connectToServer();
    } else if (state() == Idle) {
        nextRequest();
    }
    return true;
}

void POPFetcher::finish()
{
    if (state() == Idle)
        quit();
}

void POPFetcher::abort()
{
    failPop(FetchAborted, QString());
}

void POPFetcher::connectToServer()
{
    Account *account = this->account();
    if (!account)
        return;
    // Encryption from the first byte when asked for, and on the port that
    // only speaks TLS (accounts made before the upgrade existed carry only
    // the encryption flag there); otherwise the plain connection is
    // upgraded with STLS (RFC 2595) before anything else is sent, as for
    // the other protocols.
    const bool encrypt = account->hasFlag(Account::Encrypt);
    m_tlsAtConnect = encrypt
            && (account->hasFlag(Account::EncryptAtConnect)
                || account->port() == ImplicitTlsPop3Port);
    m_startTls = encrypt && !m_tlsAtConnect;
    m_heldLines.clear();
    openConnection(m_tlsAtConnect, configInt(Cfg::POPTimeout));
}

void POPFetcher::failPop(AccountFetchReason reason, const QString &text)
{
    // What was stored before the failure keeps its ids: the next transfer
    // reads the file again and must not fetch those messages twice.
    Account *account = this->account();
    if (account && account->uidlsLoaded())
        account->saveUidls(true);
    fail(reason, text, true);
}

void POPFetcher::connectedToServer()
{
    if (state() == TlsHandshake) {
        // The upgrade is done; the login goes over the protected connection.
        logIn();
        return;
    }
    setState(Greeting);
    setStatus(tr("Connected"));
}

void POPFetcher::lineReceived(const QByteArray &rawLine)
{
    if (m_storing || !m_heldLines.isEmpty()) {
        m_heldLines.append(rawLine);
        if (!m_storing)
            releaseHeldLines();
        return;
    }
    handleRawLine(rawLine);
}

void POPFetcher::handleRawLine(const QByteArray &rawLine)
{
    Account *account = this->account();
    const int current = state();
    // A transfer needs its folder throughout; a body request only while it
    // fetches for the group that asked.
    const bool needsGroup = m_mode == 1 || current == RequestRetrSent
            || current == RequestMessageLines;
    if (!account || (needsGroup && !m_targetGroup)) {
        failPop(FetchAborted, QString());
        return;
    }
    if (current == MessageLines || current == RequestMessageLines) {
        if (isLogging())
            log(QStringLiteral("<<<< ") + QString::fromUtf8(chomp(rawLine)));
        appendMessageLine(rawLine);
        return;
    }
    const QByteArray line = chomp(rawLine);
    if (isLogging())
        log(QStringLiteral("<<<< ") + QString::fromUtf8(line));
    handleLine(line, line.startsWith("+OK"));
}

void POPFetcher::handleLine(const QByteArray &line, bool positive)
{
    Account *account = this->account();
    const QString text = QString::fromUtf8(line);
    switch (state()) {
    case Greeting:
        if (!positive)
            return failPop(FetchServiceUnavailable, text);
        handleGreeting(line);
        return;
    case StlsSent:
        // A server that refuses the upgrade gets no password in clear.
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        setState(TlsHandshake);
        if (!socket()->startClientEncryption())
            return failPop(FetchUnexpectedResponse,
                           tr("The server sent data before the encrypted connection began"));
        return;
    case UserSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        sendCommand(QStringLiteral("PASS ") + account->password(),
                    QStringLiteral("PASS ") + QLatin1StringView(MaskedSecret));
        setState(PassSent);
        return;
    case PassSent:
        if (!positive)
            return failPop(FetchLoginRefused, text);
        loggedIn();
        return;
    case ApopSent:
        if (positive)
            return loggedIn();
        // Over TLS the password may go as it is; without TLS a refused APOP
        // ends the login rather than send it in clear.
        if (socket()->isEncrypted())
            return sendUser();
        return failPop(FetchLoginRefused, text);
    case StatSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        handleStat(line);
        return;
    case UidlSent:
        if (positive) {
            m_total = 0;
            setState(UidlLines);
            return;
        }
        account->setFlag(Account::UidlRefused, true);
        list();
        return;
    case UidlLines:
        handleUidlLine(line);
        return;
    case ListSent:
        if (positive) {
            setState(ListLines);
            return;
        }
        account->setFlag(Account::UidlRefused, true);
        m_headersOnly = false;
        m_deleteAfterFetch = true;
        for (qsizetype number = 1; number < m_newNumbers.size(); ++number) {
            if (!m_newNumbers.testBit(number))
                continue;
            m_fetchList.append(int(number));
            m_deleteList.append(int(number));
            ++m_total;
        }
        fetchNext();
        return;
    case ListLines:
        handleListLine(line);
        return;
    case ListOneSent: {
        quint64 number = 0;
        quint64 size = 0;
        // A refused LIST leaves the size unknown; a positive reply that
        // cannot be read is a broken server.
        if (positive && !readTwoNumbers(line.mid(3), number, size))
            return failPop(FetchUnexpectedResponse,
                           tr("The server's reply to LIST cannot be read: %1").arg(text));
        if (!positive)
            size = 0;
        if (size > messageSizeLimit()) {
            // Without unique ids everything fetched is deleted; a message
            // left unfetched must not be (unless the user asked for that).
            if (!m_requestedDeletes.contains(m_currentNumber))
                m_deleteList.removeAll(m_currentNumber);
            reportTooLarge(m_currentNumber, size);
            if (state() != NotConnected)
                fetchNext();
            return;
        }
        m_currentSize = size;
        sendCommand(QStringLiteral("RETR %1").arg(m_currentNumber));
        expectMessage();
        setState(RetrSent);
        return;
    }
    case RetrSent:
        if (!positive) {
            // The message stays on the server and its id unrecorded: the
            // next transfer tries it again.
            ++m_failures;
            emit fetchError(this, FetchUnexpectedResponse, text, false);
            if (state() != NotConnected)
                fetchNext();
            return;
        }
        m_lastPercent = -1;
        if (m_currentSize > 0 && progressDue())
            setStatus(tr("Fetching message %1 of %2 (%3%% of %4)...")
                              .arg(m_index)
                              .arg(m_total)
                              .arg(0)
                              .arg(formatSize(m_currentSize))
                              .replace(QStringLiteral("%%"), QStringLiteral("%")),
                      false);
        setState(MessageLines);
        return;
    case TopSent:
        if (positive) {
            setState(MessageLines);
            return;
        }
        // A server without TOP: whole messages for the rest of the transfer.
        m_headersOnly = false;
        setStatus(tr("Fetching message %1 of %2...").arg(m_index).arg(m_total));
        sendCommand(QStringLiteral("RETR %1").arg(m_currentNumber));
        expectMessage();
        setState(RetrSent);
        return;
    case DeleSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        m_deletedAny = true;
        fetchNext();
        return;
    case DeleListSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        m_deletedAny = true;
        if (m_requestedDeletes.contains(m_currentNumber))
            m_deletedIds.append(m_requestedDeletes.value(m_currentNumber));
        deleteNext();
        return;
    case QuitSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        quitReplied();
        return;
    case RequestUidlSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        setState(RequestUidlLines);
        return;
    case RequestUidlLines:
        handleRequestUidlLine(line);
        return;
    case RequestRetrSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        setState(RequestMessageLines);
        return;
    case RequestDeleSent:
        if (!positive)
            return failPop(FetchUnexpectedResponse, text);
        nextRequest();
        return;
    default:
        // Connecting, idle and a running handshake read nothing.
        return;
    }
}

void POPFetcher::handleGreeting(const QByteArray &line)
{
    // RFC 1939 section 7: the APOP time stamp is the greeting's text in
    // angle brackets, brackets included in the digest.
    const QString stamp = textBetween(QString::fromLatin1(line), QStringLiteral("<"),
                                      QStringLiteral(">"));
    m_timestamp = stamp.isEmpty() ? QString() : QLatin1Char('<') + stamp + QLatin1Char('>');
    if (m_startTls) {
        sendCommand(QStringLiteral("STLS"));
        setState(StlsSent);
        return;
    }
    logIn();
}

void POPFetcher::logIn()
{
    Account *account = this->account();
    setStatus(tr("Logging in to mailbox ") + account->userName() + QStringLiteral("..."));
    if (account->hasFlag(Account::EncryptedLogin)) {
        if (!m_timestamp.isEmpty()) {
            const QString digest = md5Hex(m_timestamp + account->password());
            sendCommand(QStringLiteral("APOP %1 %2").arg(account->userName(), digest),
                        QStringLiteral("APOP %1 %2")
                                .arg(account->userName(), QLatin1StringView(MaskedSecret)));
            setState(ApopSent);
            return;
        }
        // The user asked that the password never cross the line; a greeting
        // without a time stamp (perhaps stripped on the way) does not
        // change that.
        if (!socket()->isEncrypted())
            return failPop(FetchLoginRefused,
                           tr("The server offers no APOP login, and the password is not sent "
                              "unencrypted"));
    }
    sendUser();
}

void POPFetcher::sendUser()
{
    sendCommand(QStringLiteral("USER ") + account()->userName());
    setState(UserSent);
}

void POPFetcher::loggedIn()
{
    if (m_mode == 2) {
        nextRequest();
        return;
    }
    setStatus(tr("Listing mailbox contents..."));
    sendCommand(QStringLiteral("STAT"));
    setState(StatSent);
}

bool POPFetcher::requestsLeft() const
{
    Account *account = this->account();
    if (!account)
        return false;
    if (!account->readFetchIDs(false).isEmpty())
        return true;
    const QStringList deletes = account->readFetchIDs(true);
    for (const QString &id : deletes) {
        if (!m_deletedIds.contains(id))
            return true;
    }
    return false;
}

void POPFetcher::handleStat(const QByteArray &line)
{
    Account *account = this->account();
    // A reply that cannot be read must not pass for an empty mailbox: the
    // transfer would end as complete with nothing fetched.
    if (!readTwoNumbers(line.mid(3), m_messageCount, m_mailboxSize))
        return failPop(FetchUnexpectedResponse,
                       tr("The server's reply to STAT cannot be read: %1")
                               .arg(QString::fromUtf8(line)));
    if (m_messageCount > MaxMessageCount)
        return failPop(FetchUnexpectedResponse,
                       tr("The server reports %1 messages, more than a mailbox can hold")
                               .arg(m_messageCount));
    if (m_messageCount == 0) {
        quit();
        return;
    }
    // An unchanged mailbox after a complete pass holds nothing new; but ids
    // asked for since must still be looked for.
    if (m_mailboxSize != 0 && m_mailboxSize == account->validity() && !requestsLeft()) {
        quit();
        return;
    }
    list();
}

void POPFetcher::list()
{
    Account *account = this->account();
    m_fetchList.clear();
    m_deleteList.clear();
    clearSizes();
    m_uidlPool.clear();
    m_uidlSpans.clear();
    m_newNumbers = QBitArray(qsizetype(m_messageCount) + 1);
    m_listingLines = 0;
    m_requestedFetches.clear();
    m_requestedDeletes.clear();
    m_requestsQueued = false;
    m_passRan = true;
    m_newMessageStored = false;

    if (account->hasFlag(Account::UidlRefused)) {
        // Nothing to recognise a message by next time: fetch everything
        // whole and delete it.
        m_headersOnly = false;
        m_deleteAfterFetch = true;
        for (int number = 1; number <= int(m_messageCount); ++number) {
            m_fetchList.append(number);
            m_deleteList.append(number);
        }
        m_total = int(m_messageCount);
        fetchNext();
        return;
    }
    if (!account->loadUidls()) {
        m_passRan = false;
        quit();
        return;
    }
    setStatus(tr("Listing mailbox contents..."));
    sendCommand(QStringLiteral("UIDL"));
    expectListing(m_messageCount);
    setState(UidlSent);
}

void POPFetcher::handleUidlLine(const QByteArray &line)
{
    Account *account = this->account();
    if (line == ".") {
        // Servers list in order; a number listed twice keeps its last id.
        std::stable_sort(m_uidlSpans.begin(), m_uidlSpans.end(),
                         [](const UidlSpan &a, const UidlSpan &b) { return a.number < b.number; });
        // Ids the server no longer lists leave the file at its next save.
        account->setUidlsChanged(true);
        clearSizes();
        setStatus(tr("Listing mailbox contents..."));
        m_listingLines = 0;
        sendCommand(QStringLiteral("LIST"));
        expectListing(m_messageCount);
        setState(ListSent);
        return;
    }
    if (listingTooLong())
        return;
    int number = 0;
    QByteArrayView uidl;
    if (!readUidlLine(line, number, uidl))
        return;
    if (uidl.size() > MaxUidlLength)
        return failPop(FetchUnexpectedResponse,
                       tr("The server sent a unique id longer than %1 bytes").arg(MaxUidlLength));
    // A number beyond the STAT count names no message of this session.
    if (quint64(number) > m_messageCount)
        return;
    m_uidlSpans.push_back({number, int(uidl.size()), m_uidlPool.size()});
    m_uidlPool.append(uidl);
    m_newNumbers.setBit(number, !account->markUidlSeen(QString::fromLatin1(uidl)));
}

bool POPFetcher::listingTooLong()
{
    if (++m_listingLines <= m_messageCount + ListingMargin)
        return false;
    failPop(FetchUnexpectedResponse,
            tr("The server listed more than the %1 messages it reported").arg(m_messageCount));
    return true;
}

QString POPFetcher::uidlOf(int number) const
{
    auto found = std::upper_bound(m_uidlSpans.cbegin(), m_uidlSpans.cend(), number,
                                  [](int n, const UidlSpan &span) { return n < span.number; });
    if (found == m_uidlSpans.cbegin() || (--found)->number != number)
        return QString();
    return QString::fromLatin1(m_uidlPool.constData() + found->offset, found->length);
}

bool POPFetcher::isNew(int number) const
{
    return number > 0 && number < m_newNumbers.size() && m_newNumbers.testBit(number);
}

void POPFetcher::handleListLine(const QByteArray &line)
{
    if (line == ".") {
        fetchNext();
        return;
    }
    if (listingTooLong())
        return;
    quint64 number = 0;
    quint64 size = 0;
    if (!readTwoNumbers(line, number, size) || number == 0 || number > m_messageCount)
        return failPop(FetchUnexpectedResponse,
                       tr("The server's reply to LIST cannot be read: %1")
                               .arg(QString::fromUtf8(line)));
    if (!isNew(int(number)))
        return;
    if (!m_headersOnly && size > messageSizeLimit()) {
        // Fetched, it would only be refused at the limit, at every
        // transfer: it stays on the server, its id unrecorded, and the user
        // hears of it each time until the limit is raised.
        m_newNumbers.clearBit(qsizetype(number));
        reportTooLarge(int(number), size);
        return;
    }
    setSize(int(number), size);
    m_fetchList.append(int(number));
    if (m_deleteAfterFetch && !m_headersOnly)
        m_deleteList.append(int(number));
    ++m_total;
}

void POPFetcher::queueRequestedIds()
{
    Account *account = this->account();
    m_requestsQueued = true;
    // Without unique ids nothing can be matched; the requests wait.
    if (account->hasFlag(Account::UidlRefused) || m_uidlSpans.empty())
        return;
    // The requested ids are few: one walk over the listing finds their
    // numbers (the last one for an id listed twice).
    const QStringList fetchIds = account->readFetchIDs(false);
    const QStringList deleteIds = account->readFetchIDs(true);
    QHash<QString, int> numbersByUidl;
    for (const QString &id : fetchIds + deleteIds)
        numbersByUidl.insert(id, 0);
    if (!numbersByUidl.isEmpty()) {
        for (const UidlSpan &span : m_uidlSpans) {
            const auto found = numbersByUidl.find(
                    QString::fromLatin1(m_uidlPool.constData() + span.offset, span.length));
            if (found != numbersByUidl.end())
                *found = span.number;
        }
    }
    const auto queue = [&](const QStringList &ids, bool deleteList, QList<int> &numbers,
                           QHash<int, QString> &requested) {
        for (const QString &id : ids) {
            const auto found = numbersByUidl.constFind(id);
            if (found == numbersByUidl.cend() || *found == 0) {
                // Not on the server any more: nothing can ever handle it.
                account->removeFetchID(id, deleteList);
                continue;
            }
            if (!numbers.contains(*found))
                numbers.append(*found);
            requested.insert(*found, id);
        }
    };
    queue(fetchIds, false, m_fetchList, m_requestedFetches);
    queue(deleteIds, true, m_deleteList, m_requestedDeletes);
    m_index = 0;
    m_total = int(m_fetchList.size());
}

void POPFetcher::fetchNext()
{
    if (m_fetchList.isEmpty() && !m_requestsQueued)
        queueRequestedIds();
    if (m_fetchList.isEmpty()) {
        deleteNext();
        return;
    }
    m_buffer.truncate(0);
    m_received = 0;
    ++m_index;

    int number = m_fetchList.first();
    // Smallest first, the lowest number among equal sizes, so small mail
    // arrives before a large message that may take long.
    if (!m_headersOnly && !m_bySize.empty())
        number = m_bySize.begin()->second;
    m_fetchList.removeAll(number);
    m_currentNumber = number;
    m_currentUidl = uidlOf(number);
    m_currentIsNew = isNew(number);
    if (m_currentIsNew)
        m_newNumbers.clearBit(number);

    if (m_headersOnly) {
        takeSize(number);
        m_currentSize = 0;
        setStatus(tr("Fetching header %1 of %2...").arg(m_index).arg(m_total));
        sendCommand(QStringLiteral("TOP %1 0").arg(number));
        expectMessage();
        setState(TopSent);
    } else if (m_sizes.contains(number)) {
        m_currentSize = takeSize(number);
        // The size from LIST counts CR LF line ends; the stored text is
        // smaller, so this holds it without growing.
        m_buffer.reserve(qsizetype(qMin<quint64>(m_currentSize, quint64(TSocket::MaxMessageSize))));
        sendCommand(QStringLiteral("RETR %1").arg(number));
        expectMessage();
        setState(RetrSent);
    } else {
        m_currentSize = 0;
        setStatus(tr("Fetching message %1 of %2...").arg(m_index).arg(m_total));
        sendCommand(QStringLiteral("LIST %1").arg(number));
        setState(ListOneSent);
    }
}

void POPFetcher::reportTooLarge(int number, quint64 size)
{
    ++m_failures;
    emit fetchError(this, FetchUnexpectedResponse,
                    tr("Message %1 on the server is larger than %2; it was not fetched")
                            .arg(number)
                            .arg(formatSize(messageSizeLimit()))
                            + QStringLiteral(" (%1)").arg(formatSize(size)),
                    false);
}

void POPFetcher::clearSizes()
{
    m_sizes.clear();
    m_bySize.clear();
}

void POPFetcher::setSize(int number, quint64 size)
{
    // A number listed twice keeps its last size, in both views.
    takeSize(number);
    m_sizes.insert(number, size);
    m_bySize.emplace(size, number);
}

quint64 POPFetcher::takeSize(int number)
{
    const auto found = m_sizes.constFind(number);
    if (found == m_sizes.cend())
        return 0;
    const quint64 size = *found;
    m_bySize.erase({size, number});
    m_sizes.erase(found);
    return size;
}

bool POPFetcher::appendMessageLine(const QByteArray &line)
{
    qsizetype length = line.size();
    if (length > 0 && line.at(length - 1) == '\n')
        --length;
    if (length > 0 && line.at(length - 1) == '\r')
        --length;
    if (length == 1 && line.at(0) == '.') {
        if (state() == MessageLines)
            messageReceived();
        else
            requestedMessageReceived();
        return false;
    }
    // RFC 1939 section 3: a line that begins with "." was stuffed.
    const qsizetype start = (length > 0 && line.at(0) == '.') ? 1 : 0;
    if (quint64(m_buffer.size() + length) > messageSizeLimit()) {
        failPop(FetchUnexpectedResponse,
                tr("Message %1 on the server is larger than %2; it was not fetched")
                        .arg(m_currentNumber)
                        .arg(formatSize(messageSizeLimit())));
        return false;
    }
    m_buffer.append(line.constData() + start, length - start);
    m_buffer.append('\n');
    if (state() == MessageLines && m_currentSize > 0) {
        m_received += length + 2;
        const int percent = int(m_received * 100 / m_currentSize);
        if (percent != m_lastPercent && progressDue()) {
            m_lastPercent = percent;
            setStatus(tr("Fetching message %1 of %2 (%3%% of %4)...")
                              .arg(m_index)
                              .arg(m_total)
                              .arg(percent)
                              .arg(formatSize(m_currentSize))
                              .replace(QStringLiteral("%%"), QStringLiteral("%")),
                      false);
        }
    }
    return true;
}

void POPFetcher::messageReceived()
{
    Account *account = this->account();
    const int number = m_currentNumber;
    const QString uidl = m_currentUidl;
    // The message is stored under the number its id will get, but the id
    // is recorded only once the store has taken the message: a refused
    // message is fetched again by the next transfer.
    quint32 remoteId = 0;
    bool newId = false;
    if (!uidl.isEmpty()) {
        // Only a requested message can be one the account knows already.
        if (!m_currentIsNew)
            remoteId = quint32(account->uidlNumber(uidl));
        if (remoteId == 0 && Account::isStorableUidl(uidl)) {
            remoteId = quint32(account->lastUidlNumber() + 1);
            newId = true;
        }
    }
    // The two buffers take turns, so neither is allocated anew per message.
    m_storeBuffer.swap(m_buffer);
    m_buffer.truncate(0);

    // One command at a time leaves the server idle while we store and us
    // idle while it answers: the next message is asked for first, so both
    // work at once. Only when nothing of that command depends on how the
    // store ends: this message is not to be deleted (DELE goes out only
    // once it is stored) and another message follows (the end of the list
    // saves the ids, which needs this one's).
    const bool deleteAfter = m_deleteList.contains(number);
    const bool askedAhead = !deleteAfter && !m_fetchList.isEmpty();
    if (askedAhead)
        fetchNext();

    Group *target = m_targetGroup.data();
    // Lines of the next message that a nested event loop of the store
    // would deliver wait until this message is recorded.
    m_storing = true;
    bool stored = false;
    if (newId && !m_newMessageStored
        && Group::holdsFetchedMessage(m_storeBuffer, m_headersOnly, account, remoteId,
                                     target)) {
        // A kill between storing a message and appending its id leaves it
        // stored under the number the next new id gets; a power cut can
        // take the last few appended ids (they are not synced one by one)
        // but never before their messages. The next pass asks for those
        // messages first among the new ones, in the same order and under
        // the same numbers: each counts as stored instead of being stored
        // twice, up to the first that the store does not hold.
        stored = true;
    } else {
        stored = Group::storeIncomingMessage(target, m_storeBuffer, m_headersOnly, account,
                                             remoteId, 0, {.filterAsMail = true});
        m_newMessageStored = m_newMessageStored || (newId && stored);
    }
    m_storing = false;
    m_storeBuffer.truncate(0);
    if (!stored) {
        failPop(FetchLocalFailure, QString());
        return;
    }
    // The store may have run filters that removed the account.
    account = this->account();
    if (!account) {
        failPop(FetchAborted, QString());
        return;
    }
    // The message reaches the disk before its id does: an id on disk whose
    // message a power cut took would keep that message from ever being
    // fetched again. When it cannot be made durable the transfer ends here,
    // before its id is recorded or DELE sent: the message stays on the
    // server, and the next transfer counts the copy the store holds.
    if (configBool(Cfg::FlushMail) && !Group::flushArrivals(m_targetGroup.data())) {
        failPop(FetchLocalFailure, QString());
        return;
    }
    if (newId) {
        [[maybe_unused]] const int added = account->addUidl(uidl);
        Q_ASSERT(quint32(added) == remoteId);
    }
    if (m_requestedFetches.contains(number))
        account->removeFetchID(m_requestedFetches.take(number), false);

    if (askedAhead) {
        releaseHeldLines();
        return;
    }
    if (deleteAfter) {
        m_deleteList.removeAll(number);
        if (m_requestedDeletes.contains(number))
            m_deletedIds.append(m_requestedDeletes.value(number));
        setStatus(tr("Deleting message %1...").arg(number));
        sendCommand(QStringLiteral("DELE %1").arg(number));
        setState(DeleSent);
        return;
    }
    fetchNext();
}

void POPFetcher::releaseHeldLines()
{
    QPointer<POPFetcher> self(this);
    while (self && !m_heldLines.isEmpty() && state() != NotConnected && !m_storing)
        handleRawLine(m_heldLines.takeFirst());
    // After a fatal end nothing of them is read any more.
    if (self && state() == NotConnected)
        m_heldLines.clear();
}

void POPFetcher::deleteNext()
{
    if (m_deleteList.isEmpty()) {
        quit();
        return;
    }
    m_currentNumber = m_deleteList.takeFirst();
    m_deleteList.removeAll(m_currentNumber);
    setStatus(tr("Deleting message %1...").arg(m_currentNumber));
    sendCommand(QStringLiteral("DELE %1").arg(m_currentNumber));
    setState(DeleListSent);
}

void POPFetcher::quit()
{
    Account *account = this->account();
    if (m_mode == 1 && m_passRan) {
        // The size lets the next transfer stop at STAT, so it is kept only
        // when this pass left nothing behind: no failed message, no
        // requested id still waiting. After deletions the size on the server
        // is another one; 0 makes the next transfer list again.
        if (m_failures == 0 && !requestsLeft()) {
            // The kept size has 32 bits; a larger mailbox is listed every
            // time rather than matched by its low bits.
            account->setValidity(m_deletedAny || m_mailboxSize > 0xffffffffu
                                         ? 0
                                         : quint32(m_mailboxSize));
            account->setLastUid(0);
        }
    }
    if (account->uidlsLoaded())
        account->saveUidls(true);
    sendCommand(QStringLiteral("QUIT"));
    setState(QuitSent);
    setStatus(tr("Disconnecting..."));
}

void POPFetcher::quitReplied()
{
    // Deletions take effect with the QUIT reply (RFC 1939 section 6); only
    // now have the requested ones been done.
    Account *account = this->account();
    for (const QString &id : std::as_const(m_deletedIds))
        account->removeFetchID(id, true);
    m_deletedIds.clear();
    setStatus(tr("Idle"));
    setState(Idle);
}

void POPFetcher::connectionClosed()
{
    if (state() == Idle) {
        flushAllGroups(true);
        setState(NotConnected);
        setStatus(tr("Transfer complete"));
        emit fetchComplete(this, false);
        return;
    }
    if (state() == Greeting && !m_tlsAtConnect)
        return failWithoutGreeting(false);
    failPop(FetchConnectionClosed, QString());
}

void POPFetcher::responseTimedOut()
{
    if (state() == Idle) {
        quit();
        return;
    }
    if (state() == Greeting && !m_tlsAtConnect)
        return failWithoutGreeting(true);
    failPop(FetchTimedOut, QString());
}

void POPFetcher::failWithoutGreeting(bool timedOut)
{
    // Connected, yet no greeting: the port most likely speaks TLS from the
    // first byte (POP3S) and waits for a handshake this plain connection
    // never starts. After a silent wait the timer's next transfer would
    // only wait again, so the account's automatic transfers wait for the
    // user; a server that closed at once may just have been busy.
    Account *account = this->account();
    if (account && timedOut)
        account->holdAutomaticTransfers();
    failPop(FetchConnectFailed,
            tr("The server sent no greeting on port %1, which may expect TLS at connect: "
               "encrypt the communication without STARTTLS, or use the server's plain POP3 "
               "port")
                    .arg(account ? account->port() : 0));
}

void POPFetcher::nextRequest()
{
    if (m_requests.isEmpty()) {
        setStatus(tr("Idle"));
        setState(Idle);
        return;
    }
    const Request request = m_requests.takeFirst();
    m_targetGroup = request.group;
    m_requestArticle = request.article;
    m_requestUidl = request.uidl;
    m_requestNumber = 0;
    setStatus(tr("Listing mailbox contents..."));
    sendCommand(QStringLiteral("UIDL"));
    // No STAT here: the bound is the largest mailbox there is.
    expectListing(MaxMessageCount);
    setState(RequestUidlSent);
}

void POPFetcher::handleRequestUidlLine(const QByteArray &line)
{
    if (line != ".") {
        int number = 0;
        QByteArrayView uidl;
        if (readUidlLine(line, number, uidl) && QString::fromLatin1(uidl) == m_requestUidl)
            m_requestNumber = number;
        return;
    }
    if (m_requestNumber == 0) {
        emit fetchError(this, FetchNoSuchMessage, tr("Message no longer exists"), false);
        if (state() != NotConnected)
            nextRequest();
        return;
    }
    m_buffer.clear();
    m_currentNumber = m_requestNumber;
    ++m_index;
    setStatus(tr("Fetching message %1...").arg(m_currentNumber));
    sendCommand(QStringLiteral("RETR %1").arg(m_currentNumber));
    expectMessage();
    setState(RequestRetrSent);
}

void POPFetcher::requestedMessageReceived()
{
    QPointer<POPFetcher> self(this);
    emit messageFetched(m_targetGroup.data(), m_requestArticle, m_buffer);
    // The receiver may have ended this engine (its account removed).
    if (!self || state() == NotConnected)
        return;
    m_buffer.clear();
    if (m_deleteAfterFetch) {
        setStatus(tr("Deleting message %1...").arg(m_currentNumber));
        sendCommand(QStringLiteral("DELE %1").arg(m_currentNumber));
        setState(RequestDeleSent);
        return;
    }
    nextRequest();
}
