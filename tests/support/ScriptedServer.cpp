/*
 * Plays a line-based server from a list of steps, driven by socket signals and timers on the event
 * loop. A new connection first gets the steps that expect nothing; after that onReadyRead() cuts
 * the input into lines, matches each against the current step and sends its reply. send() writes
 * at once or, when pacing is on, queues bytes for sendNextPiece(). The script must be set before
 * the client connects, because opening steps are played at that moment.
 */
#include "support/ScriptedServer.h"

#include <QTcpSocket>
#include <QTimer>

ScriptedServer::ScriptedServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

ScriptedServer::~ScriptedServer()
{
    if (m_client)
        m_client->abort();
}

quint16 ScriptedServer::listen()
{
    if (!m_server.isListening())
        m_server.listen(QHostAddress::LocalHost, 0);
    return m_server.serverPort();
}

void ScriptedServer::onConnection()
{
    QTcpSocket *client = m_server.nextPendingConnection();
    ++m_connections;
    // m_client stays set after the first client disconnects, so a later connection is turned away
    // as well.
    if (m_client) {
        // One conversation per script.
        client->abort();
        client->deleteLater();
        return;
    }
    m_client = client;
    client->setParent(this);
    connect(client, &QTcpSocket::readyRead, this, &ScriptedServer::onReadyRead);
    connect(client, &QTcpSocket::disconnected, this, [this] { m_clientClosed = true; });
    play();
}

void ScriptedServer::play()
{
    // Steps that speak first go out at once.
    while (m_next < m_steps.size() && m_steps.at(m_next).expect.isEmpty()) {
        const Step step = m_steps.at(m_next++);
        send(step.reply, step.close);
    }
}

void ScriptedServer::onReadyRead()
{
    if (!m_client)
        return;
    m_pending += m_client->readAll();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        m_received.append(line);
        if (m_collecting) {
            if (line != ".")
                continue;
            m_collecting = false;
        }
        // After the first departure lines are still recorded but get no reply, so m_mismatch keeps
        // the earliest one.
        if (!m_mismatch.isEmpty())
            continue;
        if (m_next >= m_steps.size()) {
            m_mismatch = "after the script: " + line;
            continue;
        }
        const Step step = m_steps.at(m_next);
        if (line != step.expect) {
            m_mismatch = "step " + QByteArray::number(m_next) + ": expected '" + step.expect
                    + "', got '" + line + "'";
            continue;
        }
        ++m_next;
        m_collecting = step.untilDot;
        send(step.reply, step.close);
        play();
    }
}

void ScriptedServer::send(const QByteArray &bytes, bool close)
{
    if (!m_client)
        return;
    if (!m_byteByByte && m_linePaceMs <= 0) {
        m_client->write(bytes);
        if (close)
            m_client->disconnectFromHost();
        return;
    }
    // Bytes still queued mean a timer is already pending; a second one would speed up the pace.
    const bool idle = m_outgoing.isEmpty();
    m_outgoing += bytes;
    // Kept until the queue has drained, so a later step without close does not cancel it.
    m_closeAfterOutgoing = m_closeAfterOutgoing || close;
    if (idle)
        QTimer::singleShot(m_byteByByte ? 0 : m_linePaceMs, this, &ScriptedServer::sendNextPiece);
}

void ScriptedServer::sendNextPiece()
{
    if (!m_client || m_outgoing.isEmpty())
        return;
    qsizetype length = 1;
    // By line, "a\r\nb" goes out as "a\r\n" and then "b", as a rest without a line end is sent
    // whole.
    if (!m_byteByByte) {
        const qsizetype end = m_outgoing.indexOf('\n');
        length = end < 0 ? m_outgoing.size() : end + 1;
    }
    m_client->write(m_outgoing.left(length));
    m_client->flush();
    m_outgoing.remove(0, length);
    if (!m_outgoing.isEmpty()) {
        QTimer::singleShot(m_byteByByte ? 0 : m_linePaceMs, this, &ScriptedServer::sendNextPiece);
        return;
    }
    if (m_closeAfterOutgoing) {
        m_closeAfterOutgoing = false;
        m_client->disconnectFromHost();
    }
}
