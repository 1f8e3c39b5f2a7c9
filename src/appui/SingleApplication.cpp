#include "appui/SingleApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr quint32 kMaxMessage = 1 << 20;

// Whether path is a real folder (not a link) that this user owns, narrowed
// to 0700 when it is ours but wider.
bool isOwnPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Both ends check the other's uid on every connection: the listener's
// socket is private (UserAccessOption), but a later start must not hand its
// command line to a socket another user's process put where ours belongs,
// nor the listener take one from another user.
bool peerIsSameUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size)
        != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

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

QString SingleApplication::fallbackDirectory()
{
    return QDir::tempPath() + QStringLiteral("/quillomar-runtime-") + QString::number(::getuid());
}

QString SingleApplication::instanceDirectory()
{
    // Qt checks that the runtime folder is the user's own and mode 0700,
    // and gives none when it is not (another user made the shared temporary
    // folder's runtime folder first).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString fallback = fallbackDirectory();
    // mkdir(2) makes the folder or fails when the name is taken; either way
    // what is there is checked before anything goes into it.
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    if (isOwnPrivateFolder(fallback))
        return fallback;
    qWarning("Not using %s for the running instance's socket: it is not a private folder of "
             "this user; a later start will not hand over to this one",
             qPrintable(fallback));
    return QString();
}

QString SingleApplication::serverNameFor(const QString &key)
{
    const QString directory = instanceDirectory();
    if (directory.isEmpty())
        return QString();
    return directory + QLatin1Char('/') + key + QLatin1Char('-') + QString::number(::getuid());
}

QString SingleApplication::serverName() const
{
    return serverNameFor(m_key);
}

bool SingleApplication::sendMessage(const QString &message, int timeout)
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return qMax(1, timeout - int(clock.elapsed())); };

    const QString name = serverName();
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(left()))
        return false;
    // Nothing goes to another user's listener: this start runs as the
    // instance instead.
    if (!peerIsSameUser(&socket)) {
        qWarning("The socket %s belongs to another user; the command line is not handed over",
                 qPrintable(name));
        socket.abort();
        return false;
    }
    const QByteArray payload = message.toUtf8();
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    socket.write(length, 4);
    socket.write(payload);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (clock.elapsed() >= timeout || !socket.waitForReadyRead(left()))
            return false;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == 1;
}

bool SingleApplication::listen(bool activateOnMessage)
{
    m_activateOnMessage = activateOnMessage;
    if (m_server)
        return true;
    const QString name = serverName();
    if (name.isEmpty())
        return false;
    m_lock = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // We hold the lock, so a socket file left here is a crashed instance's.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("Cannot listen on %s: %s", qPrintable(name), qPrintable(m_server->errorString()));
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > kMaxMessage) {
                socket->abort();
                return;
            }
            if (quint32(buffer->size()) < 4 + length)
                return;
            const QString message = QString::fromUtf8(buffer->constData() + 4, int(length));
            buffer->clear();
            socket->putChar(1);
            socket->flush();
            socket->disconnectFromServer();
            emit messageReceived(message);
            if (m_activateOnMessage)
                activateWindow();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(10000, socket, [guard] {
            if (guard)
                guard->abort();
        });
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
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}
