/*
 * Keeps a spare logged-in connection ready in a process-wide table keyed by account pointer.
 * prepare builds an object that enters itself in the table and connects; the lines its socket
 * delivers then move it from Connecting through LoginSent to Ready. From there take pulls the
 * socket out for the caller, while failures, timeouts and drop end in discard. Entries leave the
 * table at once, but the objects are deleted later by the event loop, so they can end themselves
 * inside their own slots. The table has no lock: calls belong on one thread.
 */
#include "protocols/imap/IMAPWarmConnection.h"

#include "accounts/Account.h"
#include "protocols/TSocket.h"
#include "protocols/imap/IMAPFetcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QTimer>

namespace {
// The trailing space is part of the match: "w1 " cannot match a longer tag such as "w10", and the
// status word starts right behind it.
const char WarmLoginTag[] = "w1 ";
const char WarmLogoutCommand[] = "w2 LOGOUT\r\n";

QHash<const Account *, IMAPWarmConnection *> &warmConnections()
{
    static QHash<const Account *, IMAPWarmConnection *> table;
    return table;
}
} // namespace

QByteArray IMAPWarmConnection::settingsKey(const Account *account)
{
    // Hashed: the password is part of what must not have changed, and one
    // more copy of it in memory is not needed to tell.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The separators keep neighbouring fields apart: without them port 14 with user "3x" would
    // hash like port 143 with user "x".
    hash.addData(QByteArray(account->hostName().toUtf8() + '\n'
                            + QByteArray::number(account->port()) + '\n'
                            + account->userName().toUtf8() + '\n' + account->password().toUtf8()
                            + '\n' + QByteArray::number(account->hasFlag(Account::Encrypt)) + '\n'
                            + QByteArray::number(account->hasFlag(Account::EncryptAtConnect))));
    return hash.result();
}

void IMAPWarmConnection::prepare(Account *account, const QHostAddress &address)
{
    if (!account || account->type() != Account::OfflineImap || address.isNull()
        || warmConnections().contains(account))
        return;
    if (account->hasFlag(Account::Encrypt) && !account->hasFlag(Account::EncryptAtConnect))
        return;
    QList<QByteArray> literals;
    const QByteArray user = IMAPFetcher::quoteArgument(account->userName().toUtf8(), literals);
    const QByteArray password = IMAPFetcher::quoteArgument(account->password().toUtf8(), literals);
    // A literal's data has to wait for the server's go-ahead, while this login goes out in a
    // single write.
    if (!literals.isEmpty())
        return;
    // The pointer is not kept here: the constructor enters the object in the table, and discard or
    // take schedules its deletion.
    new IMAPWarmConnection(account, address,
                           WarmLoginTag + ("LOGIN " + user + ' ' + password) + "\r\n");
}

TSocket *IMAPWarmConnection::take(Account *account)
{
    IMAPWarmConnection *warm = warmConnections().value(account);
    if (!warm)
        return nullptr;
    // The key is only an address, which a new account may reuse after the old one died; the
    // QPointer, null by then, tells them apart.
    if (warm->m_stage != Stage::Ready || warm->m_account.data() != account
        || warm->m_settings != settingsKey(account)
        || warm->m_socket->state() != QAbstractSocket::ConnectedState) {
        warm->discard();
        return nullptr;
    }
    warm->m_timer->stop();
    TSocket *socket = warm->m_socket;
    socket->disconnect(warm);
    // The socket is a child of warm and would otherwise be deleted along with it, under its new
    // owner.
    socket->setParent(nullptr);
    warm->m_socket = nullptr;
    // The entry goes now, not with the deferred deletion, so that prepare can open the next
    // connection at once.
    warm->forget();
    warm->deleteLater();
    return socket;
}

void IMAPWarmConnection::drop(Account *account)
{
    if (IMAPWarmConnection *warm = warmConnections().value(account))
        warm->discard();
}

bool IMAPWarmConnection::isReady(const Account *account)
{
    const IMAPWarmConnection *warm = warmConnections().value(account);
    return warm && warm->m_stage == Stage::Ready;
}

IMAPWarmConnection::IMAPWarmConnection(Account *account, const QHostAddress &address,
                                       const QByteArray &login)
    : QObject(QCoreApplication::instance()),
      m_account(account),
      m_settings(settingsKey(account)),
      m_login(login),
      m_socket(new TSocket(account->hasFlag(Account::Encrypt), this)),
      m_timer(new QTimer(this))
{
    warmConnections().insert(account, this);
    // The account is already half destroyed when this signal comes; discard works because it uses
    // only this object's own members.
    connect(account, &QObject::destroyed, this, &IMAPWarmConnection::discard);
    connect(m_socket, &TSocket::lineAvailable, this, &IMAPWarmConnection::lineReceived);
    connect(m_socket, &TSocket::error, this, &IMAPWarmConnection::discard);
    connect(m_socket, &TSocket::connectionClosed, this, &IMAPWarmConnection::discard);
    connect(m_socket, &TSocket::lineTooLong, this, &IMAPWarmConnection::discard);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &IMAPWarmConnection::discard);
    m_timer->start(WaitSeconds * 1000);
    // Comes last, so that a signal raised while connecting finds its slot connected and the table
    // entry in place.
    m_socket->connectToHost(address.toString(), quint16(account->port()), account->hostName());
}

IMAPWarmConnection::~IMAPWarmConnection()
{
    forget();
}

void IMAPWarmConnection::forget()
{
    // The account may be gone, and with it its key: look for this by value.
    for (auto it = warmConnections().begin(); it != warmConnections().end();) {
        if (it.value() == this)
            it = warmConnections().erase(it);
        else
            ++it;
    }
}

void IMAPWarmConnection::lineReceived(const QByteArray &line)
{
    switch (m_stage) {
    case Stage::Connecting:
        // Other greetings, "* BYE" and "* PREAUTH" among them, end the attempt.
        if (!line.startsWith("* OK"))
            return discard();
        // A server that forbids LOGIN in clear gets none; the engine meets
        // it itself and upgrades or says why.
        if (!m_socket->isEncrypted() && IMAPFetcher::greetingHasCapability(line, "LOGINDISABLED"))
            return discard();
        m_stage = Stage::LoginSent;
        m_socket->write(m_login);
        m_socket->flush();
        return;
    case Stage::LoginSent:
        if (line.startsWith('*'))
            return;
        // "w1 OK done" passes, with "OK" compared at offset 3 in any case; "w1 NO" is a refused
        // login.
        if (!line.startsWith(WarmLoginTag)
            || qstrnicmp(line.constData() + qstrlen(WarmLoginTag), "OK", 2) != 0)
            return discard();
        m_stage = Stage::Ready;
        m_login.clear();
        // Starts a fresh 60 seconds for the wait to be taken, however long the login took.
        m_timer->start(WaitSeconds * 1000);
        return;
    case Stage::Ready:
        // Untagged news before the next engine takes over (a BYE, an
        // alert) makes the connection doubtful: it is not handed on.
        return discard();
    }
}

void IMAPWarmConnection::discard()
{
    m_timer->stop();
    forget();
    // Null after take: the account can still be destroyed before the deferred deletion runs, and
    // its signal then leads here.
    if (m_socket) {
        // Cut off before the write, so that an error or a close during it cannot call discard
        // again.
        m_socket->disconnect(this);
        if (m_stage == Stage::Ready && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->write(QByteArray(WarmLogoutCommand));
            m_socket->flush();
        }
    }
    m_login.clear();
    deleteLater();
}
