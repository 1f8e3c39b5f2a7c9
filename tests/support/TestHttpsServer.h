#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A real HTTPS server on 127.0.0.1 (Python's http.server with ssl, run by
// python3) on a free port, for tests of clients that must speak TLS to a
// real peer. Every GET gets the reply set last (or the one set for its path
// and query); the server records the path and query of every request and
// the most requests it served at once.
class TestHttpsServer
{
public:
    TestHttpsServer() = default;
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer &) = delete;
    TestHttpsServer &operator=(const TestHttpsServer &) = delete;

    // Starts serving with that certificate chain and key. False with
    // errorString() set when python3 is missing or the server did not come up.
    [[nodiscard]] bool start(const QString &certificatePath, const QString &keyPath);
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    // "https://<host>:<port>".
    QUrl url(const QString &host = QStringLiteral("127.0.0.1")) const;

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // The reply to every request from now on; the body is sent as it is.
    [[nodiscard]] bool setReply(int status, const QByteArray &body,
                                const Headers &headers = Headers());
    // The reply to requests of exactly that path and query ("/a.png?x=1")
    // from now on, before the common one.
    [[nodiscard]] bool setPathReply(const QString &pathAndQuery, int status,
                                    const QByteArray &body, const Headers &headers = Headers());
    // Every reply waits that long first (0: none).
    [[nodiscard]] bool setDelay(int milliseconds);
    // Paths with query of the requests so far, oldest first.
    QStringList requests() const;
    // The most requests served at the same time so far.
    int peakConcurrentRequests() const;
    // Forgets the requests, the peak and the replies set per path.
    void clearRequests();

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
