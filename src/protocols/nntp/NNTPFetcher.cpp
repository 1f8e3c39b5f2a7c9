// The news engine's connection, greeting, encryption and login, posting,
// articles on request and its end. The group loop of a transfer lives in
// NNTPGroupFetching.cpp, the newsgroup listing in NNTPListing.cpp.

#include "protocols/nntp/NNTPFetcher.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/TextUtils.h"
#include "protocols/TSocket.h"
#include "protocols/nntp/NntpReply.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <QFile>

#include <cstring>

namespace {
// What the log shows in place of the password.

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))
            || text.contains(QChar(0));
}
} // namespace

NNTPFetcher::NNTPFetcher(Account *account, Group *outbox, bool receive)
    : Fetcher(account), m_outbox(outbox), m_receive(receive)
{
    // Status replies are one line; listings and articles set their own.
    setDefaultResponseLimit(1000, qint64(1) << 20);
    // A transfer that ended has nothing on its way, whatever step it
    // stopped in.
    connect(this, &Fetcher::fetchComplete, this, [this] { m_posting.clear(); });
    connect(this, &Fetcher::fetchError, this,
            [this](Fetcher *, AccountFetchReason, const QString &, bool fatal) {
                if (fatal)
                    m_posting.clear();
            });
}

NNTPFetcher::~NNTPFetcher()
{
    releaseArticleInFlight();
}

bool NNTPFetcher::isFinished() const
{
    return state() == Idle;
}

bool NNTPFetcher::isSafeArgument(const QString &argument)
{
    if (argument.isEmpty())
        return false;
    for (const QChar c : argument) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == '\n' || u == 0 || u == ' ' || u == '\t')
            return false;
    }
    return true;
}

bool NNTPFetcher::startTransfer()
{
    if (Group *outbox = m_outbox.data()) {
        if (!outbox->messagesForAccount(account(), m_postList, false))
            return false;
        m_postTotal = int(m_postList.size());
        if (!m_postList.isEmpty())
            shuffleList(m_postList);
    }
    m_job = 2;
    connectToServer();
    return true;
}

bool NNTPFetcher::fetchArticle(Group *group, quint32 serverArticle, int localArticle)
{
    if (m_job != 0 && m_job != 3)
        return false;
    m_job = 3;
    m_group = group;
    m_article = serverArticle;
    m_localArticle = localArticle;
    m_requests.append({group, qint64(serverArticle), localArticle});
    if (state() == Closed)
        connectToServer();
    else if (state() == Idle)
        nextRequest();
    return true;
}

void NNTPFetcher::finish()
{
    if (state() == Idle)
        sendQuit();
}

void NNTPFetcher::abort()
{
    failNntp(FetchAborted, QString());
}

void NNTPFetcher::connectToServer()
{
    Account *account = this->account();
    if (state() != Closed || !account)
        return;
    const bool encrypt = account->hasFlag(Account::Encrypt);
    m_encrypted = encrypt && account->hasFlag(Account::EncryptAtConnect);
    m_startTls = encrypt && !m_encrypted;
    openConnection(m_encrypted, configInt(Cfg::NNTPTimeout));
    if (TSocket *socket = this->socket()) {
        connect(socket, &TSocket::bytesWritten, this, &NNTPFetcher::slotBytesWritten,
                Qt::UniqueConnection);
        // Most commands wait for their answer before the next goes out, each
        // answered by a status line and then the text: neither side may sit
        // on a delayed acknowledgement.
        socket->setLowLatency(true);
    }
}

void NNTPFetcher::sendNntp(const QString &command, const QString &loggedForm)
{
    sendCommand(command, loggedForm);
    // The listing and the article collector hold their own, lower limits;
    // these bound the time a server can keep answering one command.
    if (command.startsWith(QLatin1String("LIST")) || command.startsWith(QLatin1String("NEWGROUPS")))
        setResponseLimit(MaxListLines + 64, MaxListBytes + (qint64(1) << 20));
    else if (command.startsWith(QLatin1String("ARTICLE")) || command.startsWith(QLatin1String("HEAD")))
        setResponseLimit(0, 2 * qint64(messageSizeLimit()) + (qint64(1) << 20));
}

void NNTPFetcher::failNntp(AccountFetchReason reason, const QString &text)
{
    // A listing left open keeps its "~" file incomplete; the list file
    // itself is only replaced after a complete listing.
    releaseArticleInFlight();
    fail(reason, text, true);
}

void NNTPFetcher::connectedToServer()
{
    if (m_encrypted && state() == AwaitStartTls) {
        setState(AwaitGreeting);
        setStatus(tr("SSL negotiation complete"));
        logInOrDispatch();
        return;
    }
    setState(AwaitGreeting);
    setStatus(tr("Connected"));
}

void NNTPFetcher::lineReceived(const QByteArray &raw)
{
    // Every CR and LF goes, wherever it stands (a bare CR in mid-line
    // included), so no part of a line can pass for a line of its own.
    // An article line without a CR or LF before its end (every line of a
    // sound server) is only looked at, not copied: the article text copies
    // what it keeps, and nothing holds the line beyond this call.
    const int reading = state();
    const bool articleLine = reading == ReadRangeArticle || reading == ReadListArticle
            || reading == ReadRequestArticle;
    qsizetype length = raw.size();
    if (length > 0 && raw.at(length - 1) == '\n')
        --length;
    if (length > 0 && raw.at(length - 1) == '\r')
        --length;
    QByteArray line;
    if (articleLine && std::memchr(raw.constData(), '\r', size_t(length)) == nullptr
        && std::memchr(raw.constData(), '\n', size_t(length)) == nullptr) {
        line = QByteArray::fromRawData(raw.constData(), length);
    } else {
        line = raw;
        line.replace('\r', QByteArray()).replace('\n', QByteArray());
    }
    const int current = state();
    // Article bodies and group lists are thousands of lines: the log line is
    // only built when somebody writes it.
    if (isLogging())
        log(QStringLiteral("<<<< ") + QString::fromLatin1(line));

    switch (current) {
    case Closed:
    case Connecting:
    case Idle:
    case SendingArticle:
        return;
    case ReadRangeArticle:
    case ReadListArticle:
        if (line == ".")
            return articleReceived();
        if (m_refusedAnswer.isNull())
            collectArticleLine(line);
        return;
    case ReadRequestArticle:
        if (line == ".") {
            QPointer<NNTPFetcher> self(this);
            QByteArray text = std::move(m_articleText);
            m_articleText.clear();
            emit messageFetched(m_group.data(), m_localArticle, text);
            // The receiver may have ended this engine.
            if (self && state() == ReadRequestArticle)
                nextRequest();
            return;
        }
        collectArticleLine(line);
        return;
    case ReadXhdr:
        xhdrLine(line);
        return;
    case ReadListActive:
        listActiveLine(line);
        return;
    case ReadList:
    case ReadListNewsgroups:
    case ReadNewGroups:
    case ReadDescription:
        listLine(line);
        return;
    default:
        break;
    }
    handleReply(line, nntpReplyCode(line));
}

bool NNTPFetcher::collectArticleLine(const QByteArray &line)
{
    // RFC 3977 section 3.1.1: a line of the text that starts with "." came
    // with one more.
    const qsizetype start = line.startsWith('.') ? 1 : 0;
    if (m_articleText.size() + line.size() > TSocket::MaxMessageSize) {
        // In the group loop the article being read is the oldest one asked.
        const qint64 number = state() != ReadRequestArticle && !m_inFlight.isEmpty()
                ? m_inFlight.constFirst().number
                : m_article;
        failNntp(FetchUnexpectedResponse,
                 tr("Article %1 on the server is larger than %2; it was not fetched")
                         .arg(number)
                         .arg(formatSize(quint32(TSocket::MaxMessageSize))));
        return false;
    }
    m_articleText.append(line.constData() + start, line.size() - start);
    m_articleText.append('\n');
    return true;
}

void NNTPFetcher::handleReply(const QByteArray &line, int code)
{
    const QString text = QString::fromLatin1(line);
    switch (state()) {
    case AwaitPostGo:
    case AwaitRangeArticle:
    case AwaitListArticle:
    case AwaitGroup:
    case AwaitXhdr:
    case AwaitListNewsgroups:
    case AwaitList:
    case AwaitListActive:
    case AwaitNewGroups:
    case AwaitDescription:
    case AwaitRequestArticle:
    case AwaitRequestGroup:
        // Authentication asked for in mid-conversation: the login (if any)
        // is done, and logging in again on the same connection is not tried.
        if (code == 480)
            return failNntp(FetchUnexpectedResponse, text);
        break;
    default:
        break;
    }

    switch (state()) {
    case AwaitGreeting:
        return handleGreeting(line, code);
    case AwaitStartTls:
        // A refused upgrade ends the connection: nothing goes in clear.
        if (code != 382)
            return failNntp(FetchUnexpectedResponse, text);
        m_encrypted = true;
        if (!socket() || !socket()->startClientEncryption())
            return failNntp(FetchUnexpectedResponse,
                            tr("The server sent data before the encrypted connection began"));
        return;
    case AwaitUserReply: {
        // RFC 4643 section 2.3.1: 281 to USER is a login that needs no
        // password; 381 asks for it.
        if (code == 281)
            return dispatchJob();
        if (code != 381)
            return failNntp(FetchUnexpectedResponse, text);
        const QString password = account() ? account()->password() : QString();
        sendNntp(QStringLiteral("AUTHINFO PASS %1").arg(password),
                 QStringLiteral("AUTHINFO PASS %1").arg(QLatin1StringView(MaskedSecret)));
        setState(AwaitPassReply);
        return;
    }
    case AwaitPassReply:
        if (code != 281)
            return failNntp(FetchUnexpectedResponse, text);
        return dispatchJob();
    case AwaitPostGo:
        if (code == 340)
            return postMore();
        // Posting ends for this connection; the entries stay in the outbox.
        emit fetchError(this, FetchUnexpectedResponse, text, false);
        if (state() != Closed)
            nextGroupOrQuit();
        return;
    case AwaitPostResult:
        return postResult(line, code);
    case AwaitGroup:
        return groupReply(line, code);
    case AwaitListActive:
        if (code == 215)
            setState(ReadListActive);
        else
            selectGroup();
        return;
    case AwaitXhdr:
        return xhdrReply(code);
    case AwaitRangeArticle:
    case AwaitListArticle:
        return articleReply(line, code);
    case AwaitListNewsgroups:
    case AwaitList:
    case AwaitNewGroups:
    case AwaitDescription:
        return listReply(line, code);
    case AwaitRequestGroup:
        return requestGroupReply(line, code);
    case AwaitRequestArticle:
        if (code == 220) {
            m_articleText.clear();
            setState(ReadRequestArticle);
            return;
        }
        if (code == 430) {
            emit fetchError(this, FetchNoSuchMessage, text, false);
            if (state() != Closed)
                nextRequest();
            return;
        }
        return failNntp(FetchNoSuchMessage, text);
    case AwaitQuit:
        // 205: the server closes the connection; the end comes with it.
        if (code != 205)
            failNntp(FetchUnexpectedResponse, text);
        return;
    default:
        return;
    }
}

void NNTPFetcher::handleGreeting(const QByteArray &line, int code)
{
    if (code != 200 && code != 201)
        return failNntp(FetchServiceUnavailable, QString::fromLatin1(line));
    // 201: the server takes no articles from us on this connection; the
    // outbox keeps them for another time.
    if (code == 201)
        m_postList.clear();
    if (m_startTls && !m_encrypted) {
        sendNntp(QStringLiteral("STARTTLS"));
        setState(AwaitStartTls);
        setStatus(tr("Negotiating SSL..."));
        return;
    }
    logInOrDispatch();
}

void NNTPFetcher::logInOrDispatch()
{
    Account *account = this->account();
    if (!account)
        return failNntp(FetchAborted, QString());
    // Only an account that has a user name logs in (RFC 4643): no password
    // crosses the line otherwise.
    if (account->userName().isEmpty())
        return dispatchJob();
    // A line break would end the command early and send the rest as a
    // command of its own.
    if (holdsLineBreak(account->userName()) || holdsLineBreak(account->password()))
        return failNntp(FetchLoginRefused,
                        tr("The user name or password holds a line break and cannot be sent"));
    sendNntp(QStringLiteral("AUTHINFO USER %1").arg(account->userName()));
    setState(AwaitUserReply);
    setStatus(tr("Logging in..."));
}

void NNTPFetcher::dispatchJob()
{
    switch (m_job) {
    case 1:
        return sendListCommand(true);
    case 2:
        if (!m_postList.isEmpty())
            return postNext();
        return nextGroupOrQuit();
    case 3:
        return nextRequest();
    default:
        return sendQuit();
    }
}

// --- Posting ------------------------------------------------------------------

void NNTPFetcher::postNext()
{
    Group *outbox = m_outbox.data();
    m_posting.clear();
    for (;;) {
        if (m_postList.isEmpty() || !outbox)
            return nextGroupOrQuit();
        ++m_postIndex;
        m_postEntry = m_postList.takeFirst();
        if (!outbox->isDeleted(m_postEntry, false) && !outbox->isLocked(m_postEntry))
            break;
    }
    m_posting.mark(outbox, m_postEntry);
    const QByteArray text = outbox->messageData(m_postEntry, false);
    if (text.isEmpty())
        return nextGroupOrQuit();
    m_postWritten = 0;
    m_postData = dotStuffMessage(text);
    setStatus(tr("Posting article %1 of %2...").arg(m_postIndex).arg(m_postTotal));
    sendNntp(QStringLiteral("POST"));
    setState(AwaitPostGo);
}

void NNTPFetcher::postMore()
{
    TSocket *socket = this->socket();
    if (!socket)
        return;
    const qint64 size = m_postData.size();
    while (m_postWritten < size) {
        const qint64 written
                = socket->write(m_postData.constData() + m_postWritten, size - m_postWritten);
        if (written <= 0)
            break;
        m_postWritten += written;
    }
    setState(m_postWritten >= size ? AwaitPostResult : SendingArticle);
    if (size > 0)
        setStatus(tr("Posting article %1 of %2 (%3%% of %4)...")
                          .arg(m_postIndex)
                          .arg(m_postTotal)
                          .arg(m_postWritten * 100 / size)
                          .arg(formatSize(quint32(qMin<qint64>(size, 0xFFFFFFFF))))
                          .replace(QStringLiteral("%%"), QStringLiteral("%")),
                  false);
    restartTimer();
}

void NNTPFetcher::slotBytesWritten(qint64)
{
    if (state() == Closed)
        return;
    restartTimer();
    if (state() == SendingArticle)
        postMore();
}

void NNTPFetcher::postResult(const QByteArray &line, int code)
{
    m_postData.clear();
    m_posting.clear();
    if (code == 240) {
        keepPostedArticle(m_postEntry);
    } else {
        // The entry stays in the outbox for the next transfer.
        emit fetchError(this, FetchUnexpectedResponse8, QString::fromLatin1(line), false);
    }
    if (state() != Closed)
        postNext();
}

void NNTPFetcher::keepPostedArticle(int entry)
{
    Group *outbox = m_outbox.data();
    if (!outbox)
        return;
    Group *sent = Group::sentNews();
    if (configBool(Cfg::KeepSentNews) && sent && !outbox->isNoSentCopy(entry)) {
        if (outbox->copyMessage(entry, sent, true) != 0)
            return;
    } else if (outbox->deleteMessage(entry, false, false, true)) {
        return;
    }
    // The server has the article: whatever happens to the local copy, it
    // must never be posted again.
    if (outbox->isDeleted(entry, false))
        return;
    QString what;
    if (outbox->deleteMessage(entry, false, false, true))
        what = tr("An article was posted but could not be moved to the sent-news folder; it was "
                  "deleted from the outbox");
    else if (outbox->setLocked(entry, true))
        what = tr("An article was posted but could not be taken out of the outbox; it was "
                  "locked there so that it is not posted again");
    else
        what = tr("An article was posted but could not be taken out of the outbox; delete it "
                  "there, or it will be posted again");
    emit fetchError(this, FetchCompletedWithErrors, what, false);
}

// --- Articles on request ----------------------------------------------------------

void NNTPFetcher::nextRequest()
{
    if (m_requests.isEmpty()) {
        setStatus(tr("Idle"));
        setState(Idle);
        return;
    }
    const Request request = m_requests.takeFirst();
    m_group = request.group;
    m_article = request.serverArticle;
    m_localArticle = request.localArticle;
    if (!account() || !m_group) {
        setStatus(tr("Idle"));
        setState(Idle);
        return;
    }
    const QString name = m_group->name();
    if (!isSafeArgument(name)) {
        emit fetchError(this, FetchNoSuchMessage,
                        tr("The newsgroup name '%1' cannot be sent to the server").arg(name),
                        false);
        if (state() != Closed)
            nextRequest();
        return;
    }
    sendNntp(QStringLiteral("GROUP %1").arg(name));
    setState(AwaitRequestGroup);
}

void NNTPFetcher::requestGroupReply(const QByteArray &line, int code)
{
    const NntpGroupReply reply = parseGroupReply(line);
    m_lastArticle = reply.last;
    if (!account() || !m_group)
        return nextRequest();
    if (code != 211)
        return failNntp(FetchUnexpectedResponse, QString::fromLatin1(line));
    m_articleText.clear();
    sendNntp(QStringLiteral("ARTICLE %1").arg(m_article));
    m_requestIsHead = false;
    setState(AwaitRequestArticle);
}

// --- Ending -----------------------------------------------------------------------

void NNTPFetcher::sendQuit()
{
    sendNntp(QStringLiteral("QUIT"));
    setState(AwaitQuit);
    setStatus(tr("Disconnecting..."));
}

void NNTPFetcher::connectionClosed()
{
    if (state() == AwaitQuit) {
        setState(Closed);
        setStatus(tr("Transfer complete"));
        emit fetchComplete(this, false);
        return;
    }
    failNntp(FetchConnectionClosed, QString());
}

void NNTPFetcher::responseTimedOut()
{
    if (state() == Idle) {
        sendQuit();
        return;
    }
    failNntp(FetchTimedOut, QString());
}
