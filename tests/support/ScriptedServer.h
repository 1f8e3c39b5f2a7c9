#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// A conversation peer for protocol tests: a TCP server on 127.0.0.1 that
// plays a script against the one client that connects. Each step sends its
// bytes exactly as given once the client's previous line matched. The
// server records every line the client sent (without CR LF) and the first
// place where the client left the script, so a test checks the exact bytes
// both ways and that nothing more was sent. It runs on the test's own event
// loop, so replies can be fed one byte per loop turn to show that the
// client does not depend on how the bytes are cut.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        // The line the client must send before reply goes out; empty for a
        // step that speaks first (a greeting).
        QByteArray expect;
        QByteArray reply;
        // Close the connection after the reply.
        bool close = false;
        // After the reply the client's lines are only recorded, unmatched,
        // up to a lone "." (a message body: SMTP DATA, NNTP POST), which
        // the next step then matches.
        bool untilDot = false;
    };

    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    // Starts listening; the port to connect to.
    quint16 listen();
    quint16 port() const { return m_server.serverPort(); }
    void setScript(const QList<Step> &steps) { m_steps = steps; }
    // Replies go out one byte per event-loop turn.
    void setByteByByte(bool on) { m_byteByByte = on; }
    // Replies go out one line every ms milliseconds (a slow server).
    void setLinePace(int ms) { m_linePaceMs = ms; }

    QList<QByteArray> received() const { return m_received; }
    // Empty while the client kept to the script; otherwise what it sent
    // instead, and where.
    QByteArray mismatch() const { return m_mismatch; }
    // Every step was played.
    bool finished() const { return m_next >= m_steps.size(); }
    bool clientClosed() const { return m_clientClosed; }
    // Every connection a client opened, the ones turned away after the
    // first included: a client that tries again shows here.
    int connectionCount() const { return m_connections; }

private:
    void onConnection();
    void onReadyRead();
    void play();
    void send(const QByteArray &bytes, bool close);
    void sendNextPiece();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QByteArray m_pending; // received bytes without a line end yet
    QList<QByteArray> m_received;
    QByteArray m_mismatch;
    bool m_byteByByte = false;
    int m_linePaceMs = 0;
    QByteArray m_outgoing;
    bool m_closeAfterOutgoing = false;
    bool m_clientClosed = false;
    bool m_collecting = false;
    int m_connections = 0;
};
