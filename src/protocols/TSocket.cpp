#include "protocols/TSocket.h"

#include "app/TrustedAuthorities.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
QList<TSocket *> g_liveSockets;
QList<QSslCertificate> g_extraAuthorities;

bool isLive(const TSocket *socket)
{
    return g_liveSockets.contains(socket);
}

// The system's authorities, read once: reading and parsing the whole
// certificate directory for every socket cost an offline IMAP transfer,
// which connects anew every 50 messages, a noticeable part of a second per
// connection.
const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    return authorities;
}
} // namespace

TSocket::TSocket(bool tlsAtConnect, QObject *parent)
    : QObject(parent), m_socket(new QSslSocket(this)), m_encryptionStarted(tlsAtConnect)
{
    connect(m_socket, &QSslSocket::readyRead, this, &TSocket::slotReadyRead);
    connect(m_socket, &QSslSocket::connected, this, [this] {
        if (m_lowLatency)
            applyNoDelay();
    });
    connect(m_socket, &QSslSocket::connected, this, &TSocket::connected);
    connect(m_socket, &QSslSocket::encrypted, this, &TSocket::connected);
    connect(m_socket, &QSslSocket::bytesWritten, this, &TSocket::bytesWritten);
    connect(m_socket, &QSslSocket::errorOccurred, this, &TSocket::error);
    connect(m_socket, &QSslSocket::disconnected, this, &TSocket::connectionClosed);
    connect(m_socket, &QSslSocket::hostFound, this, &TSocket::hostFound);

    // Verification is never switched off. The authorities are given only
    // when a handshake is about to start (useAuthorities): reading them
    // costs the first plain connection of a run a large part of a second.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(configuration);

    g_liveSockets.append(this);
}

void TSocket::useAuthorities()
{
    // The peer is verified against the system's authorities, the ones the
    // user adds through SSL_CERT_FILE and SSL_CERT_DIR, and the ones tests
    // add, as they stand when this connection starts its handshake.
    QSslConfiguration configuration = m_socket->sslConfiguration();
    QList<QSslCertificate> authorities = systemAuthorities();
    authorities += environmentAuthorities();
    authorities += g_extraAuthorities;
    configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(configuration);
}

TSocket::~TSocket()
{
    g_liveSockets.removeAll(this);
    // The owner may delete this object from a slot of one of the socket's
    // own signals (a line handler that ends the conversation): the socket
    // is then still inside its signal and must outlive this call. It stops
    // reporting to us at once and goes when the event loop next runs.
    m_socket->disconnect(this);
    m_socket->setParent(nullptr);
    m_socket->abort();
    m_socket->deleteLater();
}

void TSocket::loadTlsBackend()
{
    // The answer does not matter: asking loads and initialises the backend.
    (void)QSslSocket::supportsSsl();
}

void TSocket::addTrustedCertificates(const QList<QSslCertificate> &certificates)
{
    g_extraAuthorities += certificates;
}

void TSocket::clearTrustedCertificates()
{
    g_extraAuthorities.clear();
}

void TSocket::connectToHost(const QString &host, quint16 port, const QString &verifyName)
{
    m_verifyName = verifyName;
    m_buffer.clear();
    m_readPos = 0;
    m_rawRemaining = 0;
    m_tooLong = false;
    m_responseTooLong = false;
    m_responseLines = 0;
    m_responseBytes = 0;
    // The certificate must name the account's host, also when host is the
    // address it resolved to.
    m_socket->setPeerVerifyName(verifyName);
    if (m_encryptionStarted) {
        useAuthorities();
        m_socket->connectToHostEncrypted(host, port, verifyName);
    } else {
        m_socket->connectToHost(host, port);
    }
}

qint64 TSocket::write(const char *data, qint64 length)
{
    // A new command: its response is counted afresh, under the default
    // bound unless the engine sets another for it.
    m_responseLines = 0;
    m_responseBytes = 0;
    m_lineLimit = m_defaultLineLimit;
    m_byteLimit = m_defaultByteLimit;
    return m_socket->write(data, length);
}

void TSocket::setDefaultResponseLimit(qint64 lines, qint64 bytes)
{
    m_defaultLineLimit = m_lineLimit = qMax<qint64>(lines, 0);
    m_defaultByteLimit = m_byteLimit = qMax<qint64>(bytes, 0);
}

void TSocket::setResponseLimit(qint64 lines, qint64 bytes)
{
    m_lineLimit = qMax<qint64>(lines, 0);
    m_byteLimit = qMax<qint64>(bytes, 0);
}

void TSocket::flush()
{
    m_socket->flush();
}

void TSocket::setLowLatency(bool on)
{
    m_lowLatency = on;
    if (on && m_socket->state() == QAbstractSocket::ConnectedState)
        applyNoDelay();
}

void TSocket::applyNoDelay()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TSocket::acknowledgeNow()
{
#ifdef TCP_QUICKACK
    // The kernel leaves quick-acknowledge mode again on its own, so it is
    // asked for after every read.
    const qintptr fd = m_socket->socketDescriptor();
    if (fd >= 0) {
        const int one = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
#endif
}

bool TSocket::startClientEncryption()
{
    if (m_encryptionStarted)
        return true;
    m_encryptionStarted = true;
    // Bytes that followed the server's go-ahead arrived unprotected; reading
    // them after the handshake would let whoever sits on the line inject
    // replies (RFC 3207 section 6, RFC 2595 section 3.1).
    const bool clean = m_readPos >= m_buffer.size() && m_socket->bytesAvailable() == 0;
    m_buffer.clear();
    m_readPos = 0;
    m_rawRemaining = 0;
    if (!clean)
        return false;
    useAuthorities();
    m_socket->startClientEncryption();
    return true;
}

bool TSocket::isEncrypted() const
{
    return m_socket->isEncrypted();
}

QString TSocket::errorString() const
{
    if (m_tooLong)
        return tr("The server sent a line longer than %1 bytes").arg(MaxLineLength);
    if (m_responseTooLong)
        return tr("The server's response to one command went past %1 lines or %2 bytes, "
                  "more than a server sends for it")
                .arg(m_lineLimit)
                .arg(m_byteLimit);
    return m_socket->errorString();
}

QHostAddress TSocket::localAddress() const
{
    return m_socket->localAddress();
}

QHostAddress TSocket::peerAddress() const
{
    return m_socket->peerAddress();
}

QAbstractSocket::SocketState TSocket::state() const
{
    return m_socket->state();
}

void TSocket::abort()
{
    m_buffer.clear();
    m_readPos = 0;
    m_rawRemaining = 0;
    m_socket->abort();
}

void TSocket::slotReadyRead()
{
    QPointer<TSocket> guard(this);
    while (isLive(this) && m_socket->isOpen() && !m_tooLong && !m_responseTooLong) {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            return;
        // Drop what was delivered before appending, so the buffer holds at
        // most one partial line plus this read.
        if (m_readPos > 0) {
            m_buffer.remove(0, m_readPos);
            m_readPos = 0;
        }
        const qsizetype oldSize = m_buffer.size();
        m_buffer.resize(oldSize + available);
        const qint64 got = m_socket->read(m_buffer.data() + oldSize, available);
        if (got <= 0) {
            m_buffer.resize(oldSize);
            return;
        }
        m_buffer.resize(oldSize + got);
        if (m_lowLatency)
            acknowledgeNow();
        // NUL bytes never reach an engine: C string handling would cut the
        // line there. They are rare; memchr finds the first fast.
        if (char *nul = static_cast<char *>(std::memchr(m_buffer.data() + oldSize, '\0',
                                                        size_t(got))))
            std::replace(nul, m_buffer.data() + m_buffer.size(), '\0', ' ');

        for (;;) {
            const bool raw = m_rawRemaining > 0;
            QByteArray line = takeLine();
            if (line.isEmpty())
                break;
            m_responseLines += raw ? 0 : 1;
            m_responseBytes += line.size();
            if ((m_lineLimit > 0 && m_responseLines > m_lineLimit)
                || (m_byteLimit > 0 && m_responseBytes > m_byteLimit)) {
                m_responseTooLong = true;
                m_buffer.clear();
                m_readPos = 0;
                emit responseTooLong();
                if (!guard || !isLive(this))
                    return;
                m_socket->abort();
                return;
            }
            emit lineAvailable(line);
            // The engine may have deleted this socket while handling the
            // line; then nothing of it may be touched any more.
            if (!guard || !isLive(this))
                return;
            if (m_readPos == 0 && m_buffer.isEmpty())
                break; // the buffer was dropped (STARTTLS or abort)
        }
        if (m_buffer.size() - m_readPos > MaxLineLength) {
            m_tooLong = true;
            m_buffer.clear();
            m_readPos = 0;
            emit lineTooLong();
            if (!guard || !isLive(this))
                return;
            m_socket->abort();
            return;
        }
    }
}

QByteArray TSocket::takeLine()
{
    qsizetype length = 0;
    const bool raw = m_rawRemaining > 0;
    if (raw) {
        length = qsizetype(qMin<qint64>(qMin<qint64>(m_rawRemaining, RawPieceCapacity),
                                        m_buffer.size() - m_readPos));
        if (length == 0)
            return QByteArray();
        m_rawRemaining -= length;
    } else {
        const qsizetype end = m_buffer.indexOf('\n', m_readPos);
        if (end < 0)
            return QByteArray();
        length = end + 1 - m_readPos;
        if (length > MaxLineLength) {
            // The line is complete but too long all the same.
            m_buffer.truncate(m_readPos + MaxLineLength + 1);
            return QByteArray();
        }
    }
    // A message body is hundreds of lines: each is copied into the same
    // array rather than a new one. A receiver that keeps a line shares the
    // array, and the next line then goes into a fresh one.
    if (length > ReusedLineCapacity && !raw)
        m_line = QByteArray(m_buffer.constData() + m_readPos, length);
    else {
        m_line.resize(length);
        std::memcpy(m_line.data(), m_buffer.constData() + m_readPos, size_t(length));
    }
    m_readPos += length;
    if (m_readPos == m_buffer.size()) {
        // Drained: the allocation serves the next read, unless a long
        // read made it large.
        if (m_buffer.capacity() > ReusedBufferCapacity)
            m_buffer.clear();
        else
            m_buffer.resize(0);
        m_readPos = 0;
    }
    return m_line;
}
