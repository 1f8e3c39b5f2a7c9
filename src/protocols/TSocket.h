#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QSslSocket;

// The line-oriented connection every protocol engine talks through: one
// QSslSocket that serves plain connections, TLS from the first byte and
// STARTTLS upgrades, cut into one lineAvailable signal per received line.
// It knows nothing of any protocol.
//
// TLS always verifies the server's certificate against the host name given
// at connect (also when the connection goes to a resolved address), with the
// system's trusted authorities plus those the user names in SSL_CERT_FILE
// and SSL_CERT_DIR (app/TrustedAuthorities.h) and those added by
// addTrustedCertificates; there is no way to ignore a certificate error. A certificate that does not
// verify fails the handshake: error() follows with the socket's text.
//
// What a server can make the client hold is capped: a line longer than
// MaxLineLength bytes ends the connection (lineTooLong, then
// connectionClosed), and engines refuse a message longer than
// MaxMessageSize, so a hostile or broken server cannot exhaust memory.
// What it can make the client read is capped too: the response to one
// command (every line and byte received since the client last wrote) has a
// bound the engine sets per command; beyond it the connection ends
// (responseTooLong, then connectionClosed). The time-out alone would not
// do, as it counts from the last byte received.
class TSocket : public QObject
{
    Q_OBJECT
public:
    // One received line, its line end included.
    static constexpr qsizetype MaxLineLength = qsizetype(1) << 20;
    // One message as the engines collect it; far above any real mail.
    static constexpr qsizetype MaxMessageSize = qsizetype(256) << 20;

    // tlsAtConnect: the handshake follows the TCP connection at once.
    explicit TSocket(bool tlsAtConnect, QObject *parent);
    ~TSocket() override;

    // Opens the connection to host (a name or an address in text form).
    // verifyName is the account's host name, which every certificate of
    // this connection must match.
    void connectToHost(const QString &host, quint16 port, const QString &verifyName);
    // Writes the bytes; the count the socket accepted, negative on error.
    virtual qint64 write(const char *data, qint64 length);
    qint64 write(const QByteArray &data) { return write(data.constData(), data.size()); }
    // Hands what write() buffered to the system now instead of at the event
    // loop's next turn (bytesWritten may be emitted before it returns).
    // For a caller that goes on working before it returns to the loop and
    // wants its command answered meanwhile.
    void flush();

    // Starts the TLS handshake on the open connection (STARTTLS), at most
    // once per connection and never on one that began with TLS (true then,
    // nothing done). False when the server has already sent bytes after its
    // go-ahead: they came in clear and must not be read as if protected, so
    // the caller ends the connection. Every buffered byte is dropped before
    // the handshake starts.
    [[nodiscard]] bool startClientEncryption();
    bool isEncryptionStarted() const { return m_encryptionStarted; }
    // True once the handshake has finished and the connection is protected.
    bool isEncrypted() const;

    // For conversations of one command at a time: our commands go out at
    // once (TCP_NODELAY) and every read is acknowledged at once
    // (TCP_QUICKACK, Linux). Without it a server whose reply comes in two
    // writes waits, by Nagle's rule, for our delayed acknowledgement of the
    // first (about 40 ms) before it sends the second: a stall per command.
    void setLowLatency(bool on);

    // The next bytes bytes are data of a known length (an IMAP literal):
    // they are handed over by lineAvailable in pieces of any length, as they
    // arrive, instead of line by line; then lines again. A piece may end
    // anywhere, also between a CR and its LF.
    void deliverRaw(qint64 bytes) { m_rawRemaining = qMax<qint64>(bytes, 0); }

    // The bound on the response to every command written from now on:
    // lines and bytes received until the next write; 0 for no bound.
    void setDefaultResponseLimit(qint64 lines, qint64 bytes);
    // The bound on the response to the command just written, instead of
    // the default, until the next write.
    void setResponseLimit(qint64 lines, qint64 bytes);

    // The text for the last error: the socket's own, or the socket's
    // refusal of an over-long line or response.
    QString errorString() const;
    QHostAddress localAddress() const;
    QHostAddress peerAddress() const;
    QAbstractSocket::SocketState state() const;
    // Closes the connection at once; connectionClosed follows.
    void abort();

    // Loads the TLS library now rather than in the first connection's
    // constructor (every socket is a TLS-capable one, plain or not), which
    // takes a few tens of milliseconds: for a caller that has idle time to
    // spare before its first transfer.
    static void loadTlsBackend();

    // Authorities trusted beside the system's, for every later connection
    // of the process (tests give their own test authority).
    static void addTrustedCertificates(const QList<QSslCertificate> &certificates);
    static void clearTrustedCertificates();

signals:
    // With TLS at connect emitted twice (TCP up, then handshake done); after
    // startClientEncryption again when the upgrade is done.
    void connected();
    void bytesWritten(qint64 bytes);
    // One line with its LF and any CR before it; NUL bytes arrive as blanks.
    void lineAvailable(QByteArray line);
    void error(QAbstractSocket::SocketError socketError);
    // The server sent more than MaxLineLength bytes without a line end; the
    // connection is being closed.
    void lineTooLong();
    // The response to one command went past its bound (setResponseLimit);
    // the connection is being closed.
    void responseTooLong();
    void connectionClosed();
    void hostFound();

private slots:
    void slotReadyRead();

private:
    // The next complete line from the buffer, or an empty array; while raw
    // data is due, as much of it as the buffer holds.
    QByteArray takeLine();
    void applyNoDelay();
    // Gives the socket the authorities that verify the server, just before
    // a TLS handshake (at connect or on an upgrade).
    void useAuthorities();
    void acknowledgeNow();

    // What the reused arrays below may keep between lines and reads.
    static constexpr qsizetype ReusedLineCapacity = 4096;
    static constexpr qsizetype ReusedBufferCapacity = qsizetype(256) << 10;
    // The longest raw piece, so the reused array stays this small.
    static constexpr qsizetype RawPieceCapacity = qsizetype(64) << 10;

    QSslSocket *m_socket;
    // The array the lines are delivered in (see takeLine).
    QByteArray m_line;
    // Received bytes not yet delivered; m_readPos marks how far lines have
    // been taken, so a long read is cut without moving the rest each time.
    QByteArray m_buffer;
    qsizetype m_readPos = 0;
    // Bytes still to be delivered as raw pieces (deliverRaw).
    qint64 m_rawRemaining = 0;
    bool m_encryptionStarted;
    bool m_tooLong = false;
    bool m_responseTooLong = false;
    // Received since the last write, and the bounds on that (0: none).
    qint64 m_responseLines = 0;
    qint64 m_responseBytes = 0;
    qint64 m_lineLimit = 0;
    qint64 m_byteLimit = 0;
    qint64 m_defaultLineLimit = 0;
    qint64 m_defaultByteLimit = 0;
    bool m_lowLatency = false;
    QString m_verifyName;
};
