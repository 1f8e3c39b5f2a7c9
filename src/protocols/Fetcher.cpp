/*
 * Runs the common part of a protocol engine: opening or adopting a socket, sending commands,
 * watching for silence and ending on failure. Socket signals arrive in the slots at the end, which
 * pass them to handlers such as lineReceived and connectionClosed. The state ties this together:
 * openConnection and adoptConnection start only from 0 and set 1, fail returns it to 0, and the
 * slots then ignore late events. A list of living engines and one status-row factory are shared by
 * all engines.
 */
#include "protocols/Fetcher.h"

#include "accounts/Account.h"
#include "accounts/AccountObserver.h"
#include "app/HostLookup.h"
#include "app/Warnings.h"
#include "protocols/TSocket.h"
#include "store/BinRecord.h"
#include "store/StoreMaintenance.h"

#include <QTimer>

#include <time.h>

namespace {
int g_lastFetcherId = 0;
QList<Fetcher *> g_liveFetchers;
Fetcher::StatusRowFactory g_statusRowFactory;
} // namespace

Fetcher::Fetcher(Account *account) : QObject(nullptr), m_account(account)
{
    m_id = ++g_lastFetcherId;
    // The factory is asked only here, so it must be installed before the engine is built. It
    // receives an engine whose derived part does not exist yet and should not rely on overridden
    // methods.
    if (g_statusRowFactory)
        m_statusRow = g_statusRowFactory(this, account);
    if (account)
        connect(account, &Account::abortFetch, this, &Fetcher::abortFetch);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Fetcher::slotTimeout);
    g_liveFetchers.append(this);
}

Fetcher::~Fetcher()
{
    delete m_statusRow;
    g_liveFetchers.removeAll(this);
}

Account *Fetcher::account() const
{
    return m_account.data();
}

// An engine that keeps this answer counts as active in activeCount until it is destroyed.
bool Fetcher::isFinished() const
{
    return false;
}

void Fetcher::abort() { }

void Fetcher::abortFetch()
{
    abort();
}

void Fetcher::setStatus(const QString &text, bool log)
{
    if (m_statusRow)
        m_statusRow->setStatusText(text);
    if (m_account)
        AccountObserver::notifyTransferStatus(m_account, text);
    if (log && m_account)
        this->log(text);
}

void Fetcher::log(const QString &text)
{
    // The line is only put together for an account that keeps it.
    if (isLogging())
        m_account->log(QStringLiteral("(%1) %2").arg(m_id).arg(text));
}

bool Fetcher::isLogging() const
{
    return m_account && m_account->hasFlag(Account::LogAll);
}

int Fetcher::activeCount()
{
    int count = 0;
    for (const Fetcher *fetcher : std::as_const(g_liveFetchers)) {
        if (!fetcher->isFinished())
            ++count;
    }
    return count;
}

// Returned by value: a caller may destroy engines, which edits the shared list, while walking its
// own copy.
QList<Fetcher *> Fetcher::liveFetchers()
{
    return g_liveFetchers;
}

// A stored limit of 0 selects the socket's maximum, and a larger one is cut down to it.
quint64 Fetcher::messageSizeLimit()
{
    const quint64 stored = binMaxMessageSize();
    return stored > 0 ? qMin<quint64>(stored, quint64(TSocket::MaxMessageSize))
                      : quint64(TSocket::MaxMessageSize);
}

void Fetcher::setStatusRowFactory(StatusRowFactory factory)
{
    g_statusRowFactory = std::move(factory);
}

// Expects lines that end in a bare LF and returns them with CRLF, dots doubled and the end mark
// added. For example, "\nHi\n.x\n\n" becomes "Hi\r\n..x\r\n.\r\n".
QByteArray Fetcher::dotStuffMessage(const QByteArray &message)
{
    QByteArray out;
    // Only an estimate to save reallocations: 3200 bytes reserve 3308. Text with many short lines
    // still grows the buffer as needed.
    out.reserve(message.size() + message.size() / 32 + 8);
    // Empty lines after the last text are dropped, so a final LF adds no
    // empty line; those before the first text vanish through the separator
    // rule below.
    qsizetype end = message.size();
    while (end > 0 && message.at(end - 1) == '\n')
        --end;
    qsizetype start = 0;
    while (start < end) {
        qsizetype lineEnd = message.indexOf('\n', start);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        if (!out.isEmpty())
            out += "\r\n";
        // RFC 5321 section 4.5.2: a line that starts with a dot gets one
        // more, so no line of the text can end the transmission.
        if (lineEnd > start && message.at(start) == '.')
            out += '.';
        out.append(message.constData() + start, lineEnd - start);
        start = lineEnd + 1;
    }
    out += "\r\n.\r\n";
    return out;
}

void Fetcher::openConnection(bool tlsAtConnect, int timeoutSeconds)
{
    if (m_state != 0)
        return;
    Account *account = m_account.data();
    if (!account)
        return fail(FetchAborted, QString(), false);
    m_timeoutMs = timeoutSeconds * 1000;
    attachSocket(new TSocket(tlsAtConnect, this));
    // Set before the look-up, so the check after it can tell a run that ended meanwhile from one
    // still under way.
    m_state = 1;

    m_host = account->hostName();
    const quint16 port = quint16(account->port());
    const QString address = resolveHostAddress(m_host);
    // The look-up lets the event loop run: the engine may have been aborted
    // meanwhile.
    if (m_state != 1 || !m_socket)
        return;
    if (!address.isEmpty())
        setStatus(tr("Connecting to %1...").arg(m_host));
    else
        setStatus(tr("Resolving host ") + m_host + QStringLiteral("..."));

    // The socket may report an error before connectToHost returns. While this flag is set,
    // slotConnectionError only records the code and clears the flag, so the failure is handled
    // below, after the call has returned.
    m_connecting = true;
    m_connectError = -1;
    m_socket->connectToHost(address.isEmpty() ? m_host : address, port, m_host);
    // Still set means no error came during the call; the result will arrive through the slots,
    // with the timer guarding the wait.
    if (m_connecting) {
        m_connecting = false;
        restartTimer();
        return;
    }
    if (m_connectError == QAbstractSocket::RemoteHostClosedError) {
        UnattendedScope unattended;
        connectionClosed();
        return;
    }
    UnattendedScope unattended;
    socketFailed(m_socket->errorString());
}

// Destroys the previous socket and takes ownership of the new one.
void Fetcher::attachSocket(TSocket *socket)
{
    delete m_socket;
    m_socket = socket;
    socket->setParent(this);
    connect(socket, &TSocket::connected, this, &Fetcher::slotConnected);
    connect(socket, &TSocket::error, this, &Fetcher::slotConnectionError);
    connect(socket, &TSocket::lineAvailable, this, &Fetcher::slotLineAvailable);
    connect(socket, &TSocket::connectionClosed, this, &Fetcher::slotConnectionClosed);
    connect(socket, &TSocket::hostFound, this, &Fetcher::slotHostFound);
    connect(socket, &TSocket::lineTooLong, this, &Fetcher::slotLineTooLong);
    connect(socket, &TSocket::responseTooLong, this, &Fetcher::slotResponseTooLong);
    // Limits chosen before a socket existed are kept in the engine and reach it here.
    socket->setDefaultResponseLimit(m_defaultResponseLines, m_defaultResponseBytes);
}

void Fetcher::setDefaultResponseLimit(qint64 lines, qint64 bytes)
{
    m_defaultResponseLines = lines;
    m_defaultResponseBytes = bytes;
    if (m_socket)
        m_socket->setDefaultResponseLimit(lines, bytes);
}

// Unlike the default limit, this one is not remembered: without a socket the call does nothing.
void Fetcher::setResponseLimit(qint64 lines, qint64 bytes)
{
    if (m_socket)
        m_socket->setResponseLimit(lines, bytes);
}

// Takes ownership even when it refuses: a socket passed to a busy engine or one without an account
// is deleted, so the caller must not use it after false. connectedToServer is not called from
// here.
bool Fetcher::adoptConnection(TSocket *socket, int timeoutSeconds)
{
    if (!socket)
        return false;
    Account *account = m_account.data();
    if (m_state != 0 || !account) {
        delete socket;
        return false;
    }
    m_timeoutMs = timeoutSeconds * 1000;
    attachSocket(socket);
    m_state = 1;
    m_host = account->hostName();
    restartTimer();
    return true;
}

// A non-null loggedForm, even an empty one, replaces the command in the log, which lets a caller
// keep a password out of it.
void Fetcher::sendCommand(const QString &command, const QString &loggedForm)
{
    // A transfer sends a command or two per message: the log line is only
    // built when somebody writes it.
    if (isLogging())
        log(QStringLiteral(">>>> ") + (loggedForm.isNull() ? command : loggedForm));
    if (m_socket) {
        QByteArray bytes = command.toLatin1();
        bytes += "\r\n";
        m_socket->write(bytes);
        if (m_sendAtOnce)
            m_socket->flush();
    }
    restartTimer();
}

// Monotonic, so changes to the system time do not disturb it; use the value only for differences.
// The coarse variant trades precision for a cheaper call.
qint64 Fetcher::coarseClockMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A refused call leaves the mark alone: calls at 1000, 1150 and 1200 ms give true, false, true. A
// negative mark lets the first call through.
bool Fetcher::progressDue()
{
    const qint64 now = coarseClockMs();
    if (m_lastProgress >= 0 && now - m_lastProgress < 200)
        return false;
    m_lastProgress = now;
    return true;
}

// Called for every line and command, so a running timer is left alone and only the time is noted;
// slotTimeout works out the rest.
void Fetcher::restartTimer()
{
    if (m_timeoutMs <= 0)
        return;
    m_lastActivity = coarseClockMs();
    if (!m_timer->isActive())
        m_timer->start(m_timeoutMs);
}

void Fetcher::fail(AccountFetchReason reason, const QString &text, bool flushStore)
{
    // Messages stored so far must be on disk before the account hears of
    // the end: it may start another transfer or the program may quit.
    if (flushStore)
        flushAllGroups(true);
    m_state = 0;
    m_timer->stop();
    // Nothing more is read or sent on this connection; closing it without
    // QUIT also keeps a POP3 server from committing deletions.
    if (m_socket) {
        TSocket *socket = m_socket;
        // Disconnected first, so that abort cannot call back into this engine. The socket is not
        // deleted, since this may run inside one of its own signals.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
    emit fetchError(this, reason, text, true);
}

void Fetcher::socketFailed(const QString &text)
{
    fail(FetchConnectFailed, text, true);
}

void Fetcher::lineOverflow()
{
    fail(FetchUnexpectedResponse,
         tr("The server sent a line longer than %1 bytes").arg(TSocket::MaxLineLength), true);
}

void Fetcher::responseOverflow()
{
    fail(FetchUnexpectedResponse, m_socket ? m_socket->errorString() : QString(), true);
}

void Fetcher::slotConnected()
{
    if (m_state == 0)
        return;
    UnattendedScope unattended;
    connectedToServer();
}

void Fetcher::slotConnectionError(QAbstractSocket::SocketError socketError)
{
    if (m_connecting) {
        m_connecting = false;
        m_connectError = socketError;
        return;
    }
    if (m_state == 0)
        return;
    UnattendedScope unattended;
    if (socketError == QAbstractSocket::RemoteHostClosedError)
        connectionClosed();
    else
        socketFailed(m_socket ? m_socket->errorString() : QString());
}

void Fetcher::slotLineAvailable(const QByteArray &line)
{
    if (m_state == 0)
        return;
    restartTimer();
    UnattendedScope unattended;
    lineReceived(line);
}

void Fetcher::slotConnectionClosed()
{
    // A closed connection is also reported as RemoteHostClosedError; the
    // state check keeps the two from reporting twice.
    if (m_state == 0 || m_connecting)
        return;
    UnattendedScope unattended;
    connectionClosed();
}

void Fetcher::slotTimeout()
{
    if (m_state == 0)
        return;
    // With a limit of 60000 ms and the last activity 45 s after the timer started, it fires at 60
    // s, finds 15000 ms of quiet and waits another 45000.
    const qint64 quiet = m_lastActivity >= 0 ? coarseClockMs() - m_lastActivity : m_timeoutMs;
    if (quiet < m_timeoutMs) {
        m_timer->start(int(m_timeoutMs - quiet));
        return;
    }
    UnattendedScope unattended;
    responseTimedOut();
}

void Fetcher::slotHostFound()
{
    if (m_state == 0)
        return;
    setStatus(tr("Connecting to ") + m_host + QStringLiteral("..."));
}

void Fetcher::slotLineTooLong()
{
    if (m_state == 0)
        return;
    UnattendedScope unattended;
    lineOverflow();
}

void Fetcher::slotResponseTooLong()
{
    if (m_state == 0)
        return;
    UnattendedScope unattended;
    // The handler above reads the socket's error text before fail aborts the connection.
    responseOverflow();
}
