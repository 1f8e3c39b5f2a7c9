/*
 * Keeps one listening process per user and key, and lets later starts pass it a message over a
 * local socket. sendMessage writes a four-byte big-endian length and the UTF-8 text, then waits
 * for a single byte 1; acceptConnections collects the same frame on the other side, answers it and
 * emits messageReceived. listen takes a lock file before it touches the socket, and the lock is
 * held for as long as the server exists.
 */
#include "app/SingleApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// Upper limit for the announced length, 1048576 bytes; a message of exactly that size still
// passes.
constexpr quint32 kMaxMessage = 1 << 20;

QString runtimeDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// The listener's socket is already private (UserAccessOption), but a socket
// in a shared temporary directory could still be reached by another user's
// process that found it first; check the peer's uid on every connection.
bool peerIsSameUser(QLocalSocket *socket)
{
    // The kernel fills these in, so the client cannot choose what they say. A failed query counts
    // as another user.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size)
        != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv), m_key(key)
{ }

SingleApplication::~SingleApplication()
{
    // The socket file goes before the lock: once the lock is free a new
    // instance may listen under the same name, and closing our server after
    // that would remove the newcomer's socket.
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
}

QString SingleApplication::serverNameFor(const QString &key)
{
    // The uid keeps users apart when the directory is shared: key "mail" and uid 1000 give
    // "mail-1000" there.
    return runtimeDirectory() + QLatin1Char('/') + key + QLatin1Char('-')
            + QString::number(::getuid());
}

QString SingleApplication::serverName() const
{
    return serverNameFor(m_key);
}

bool SingleApplication::sendMessage(const QString &message, int timeout)
{
    QElapsedTimer clock;
    clock.start();
    // One clock covers the whole exchange: with a timeout of 1000, a connect that took 300 ms
    // leaves 700. The floor of 1 matters because the waitFor functions take -1 as no limit.
    const auto left = [&] { return qMax(1, timeout - int(clock.elapsed())); };

    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(left()))
        return false;
    const QByteArray payload = message.toUtf8();
    char length[4];
    // Counts UTF-8 bytes, not characters: "é" is announced as 2.
    qToBigEndian(quint32(payload.size()), length);
    socket.write(length, 4);
    socket.write(payload);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        // left() never drops below 1, so the elapsed time has to be tested separately for the loop
        // to end.
        if (clock.elapsed() >= timeout || !socket.waitForReadyRead(left()))
            return false;
    }
    char ack = 0;
    // The listener answers before it emits messageReceived, so true means the message arrived, not
    // that it was acted on.
    return socket.getChar(&ack) && ack == 1;
}

bool SingleApplication::listen(bool activateOnMessage)
{
    // Stored before the early return, so calling listen again can still change this setting.
    m_activateOnMessage = activateOnMessage;
    if (m_server)
        return true;
    const QString name = serverName();
    m_lock = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
    // Zero stops a lock from going stale by age; with the default of 30 seconds, a second start
    // could take it from a long-running instance.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // We hold the lock, so a socket file left here is a crashed instance's.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    // Takes effect only when set before listen creates the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("Cannot listen on %s: %s", qPrintable(name), qPrintable(m_server->errorString()));
        // Undoes both steps, so a later call starts afresh instead of returning true for a server
        // that never listened.
        delete m_server;
        m_server = nullptr;
        m_lock.reset();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::acceptConnections);
    return true;
}

bool SingleApplication::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleApplication::acceptConnections()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Read without blocking the event loop: a client that connects and
        // says nothing must not freeze the running instance.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guard(socket);
        // A message may arrive in pieces; the shared buffer keeps them between calls and lives as
        // long as this connection's handler.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            // Checked before the sum below, which would wrap in 32 bits: an announced 0xFFFFFFFF
            // plus 4 is 3, and the message would look complete.
            if (length > kMaxMessage) {
                socket->abort();
                return;
            }
            if (quint32(buffer->size()) < 4 + length)
                return;
            const QString message = QString::fromUtf8(buffer->constData() + 4, int(length));
            // Emptied so that another readyRead cannot deliver the same message twice.
            buffer->clear();
            // The answer goes out before the signal, so slow receivers of messageReceived do not
            // use up the sender's timeout.
            socket->putChar(1);
            socket->flush();
            socket->disconnectFromServer();
            emit messageReceived(message);
            if (m_activateOnMessage)
                activateWindow();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Limits the whole connection to ten seconds, however much has arrived. With the socket as
        // context, the timer goes away when the socket is deleted.
        QTimer::singleShot(10000, socket, [guard] {
            if (guard)
                guard->abort();
        });
        // Bytes that came in before the handler was connected would not be announced again, so the
        // signal is raised by hand.
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }
}

void SingleApplication::setActivationWindow(QWidget *window)
{
    m_activationWindow = window;
}

QWidget *SingleApplication::activationWindow() const
{
    return m_activationWindow;
}

void SingleApplication::activateWindow()
{
    if (!m_activationWindow)
        return;
    // Clears only the minimized flag, so a maximized window comes back maximized.
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}
