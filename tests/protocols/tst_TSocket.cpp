// The line socket: how received bytes become lines, what a server cannot
// make it hold, and the STARTTLS rule for bytes sent before the handshake.

#include "protocols/TSocket.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class TestTSocket : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        m_socket = new TSocket(false, this);
        connect(m_socket, &TSocket::lineAvailable, this,
                [this](const QByteArray &line) { m_lines.append(line); });
        connect(m_socket, &TSocket::lineTooLong, this, [this] { ++m_tooLong; });
        connect(m_socket, &TSocket::connectionClosed, this, [this] { ++m_closed; });
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), m_server.serverPort(),
                                QStringLiteral("localhost"));
        QVERIFY(m_server.waitForNewConnection(5000));
        m_peer = m_server.nextPendingConnection();
        QTRY_COMPARE(m_socket->state(), QAbstractSocket::ConnectedState);
    }

    void cleanup()
    {
        delete m_socket;
        m_lines.clear();
        m_tooLong = 0;
        m_closed = 0;
        m_server.close();
    }

    void linesFromReads_data()
    {
        QTest::addColumn<QByteArrayList>("reads");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("a line is delivered only once its LF came")
                << QByteArrayList{"a", "b\n"} << QByteArrayList{"ab\n"};
        QTest::newRow("three lines and a fragment in one read")
                << QByteArrayList{"one\r\ntwo\n\r\nfrag"}
                << QByteArrayList{"one\r\n", "two\n", "\r\n"};
        QTest::newRow("a NUL arrives as a blank")
                << QByteArrayList{QByteArray("a\0b\n", 4)} << QByteArrayList{"a b\n"};
        QTest::newRow("empty lines keep their line ends")
                << QByteArrayList{"\n", "\r\n"} << QByteArrayList{"\n", "\r\n"};
        QTest::newRow("a line cut into single bytes")
                << QByteArrayList{"+", "O", "K", "\r", "\n"} << QByteArrayList{"+OK\r\n"};
        // Lines are delivered in one reused array up to a size; the kept
        // ones must not change when later lines arrive, long or short.
        const QByteArray longLine = QByteArray(5000, 'l') + "\r\n";
        QTest::newRow("short and long lines kept across reads")
                << QByteArrayList{"ab\r\n" + longLine + "c", "d\n", longLine + "e\r\n"}
                << QByteArrayList{"ab\r\n", longLine, "cd\n", longLine, "e\r\n"};
    }

    void linesFromReads()
    {
        QFETCH(QByteArrayList, reads);
        QFETCH(QByteArrayList, lines);
        for (qsizetype i = 0; i < reads.size(); ++i) {
            m_peer->write(reads.at(i));
            m_peer->flush();
            // Each piece arrives on its own before the next is sent.
            QTest::qWait(30);
            if (i + 1 < reads.size() && !reads.at(i).contains('\n'))
                QCOMPARE(m_lines.size(), 0);
        }
        QTRY_COMPARE(m_lines, lines);
        QTest::qWait(30);
        QCOMPARE(m_lines, lines);
    }

    // Data of a known length asked for raw comes in pieces as it arrives,
    // never past its end, whether it comes in one read or one byte at a
    // time; then lines again.
    void rawDataThenLines_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("one read") << false;
        QTest::newRow("a byte per read") << true;
    }

    void rawDataThenLines()
    {
        QFETCH(bool, byteByByte);
        const QByteArray data = "0123\r\n56789\r";
        const QByteArray wire = "A {12}\r\n" + data + "\n)\r\nB\r\n";
        QByteArray raw;
        QByteArrayList lines;
        disconnect(m_socket, &TSocket::lineAvailable, this, nullptr);
        qint64 due = 0;
        connect(m_socket, &TSocket::lineAvailable, this, [&](const QByteArray &piece) {
            if (due > 0) {
                QVERIFY(piece.size() <= due);
                raw += piece;
                due -= piece.size();
                return;
            }
            lines.append(piece);
            if (piece.startsWith("A ")) {
                due = data.size();
                m_socket->deliverRaw(due);
            }
        });
        if (byteByByte) {
            for (const char c : wire) {
                m_peer->write(&c, 1);
                m_peer->flush();
                QTest::qWait(2);
            }
        } else {
            m_peer->write(wire);
            m_peer->flush();
        }
        QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 4, 2000);
        QCOMPARE(raw, data);
        QCOMPARE(lines, (QByteArrayList{"A {12}\r\n", "\n", ")\r\n", "B\r\n"}));
    }

    // The engine may delete the socket while it handles a line: nothing
    // more is delivered from that read and nothing is touched afterwards.
    void deletedInsideTheHandler()
    {
        int delivered = 0;
        QPointer<TSocket> socket = m_socket;
        connect(m_socket, &TSocket::lineAvailable, this, [&] {
            ++delivered;
            delete socket.data();
        });
        m_peer->write("1\n2\n3\n");
        QTRY_VERIFY(!socket);
        m_socket = nullptr;
        QTest::qWait(50);
        QCOMPARE(delivered, 1);
    }

    void lineLengthIsCapped_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("withLineEnd");
        QTest::addColumn<bool>("refused");
        QTest::newRow("exactly 1 MiB with its LF") << TSocket::MaxLineLength << true << false;
        QTest::newRow("1 MiB and one byte with its LF")
                << TSocket::MaxLineLength + 1 << true << true;
        QTest::newRow("2 MiB without a line end") << 2 * TSocket::MaxLineLength << false << true;
    }

    void lineLengthIsCapped()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, withLineEnd);
        QFETCH(bool, refused);
        QByteArray line(withLineEnd ? length - 1 : length, 'x');
        if (withLineEnd)
            line += '\n';
        m_peer->write(line);
        if (refused) {
            QTRY_COMPARE(m_tooLong, 1);
            QVERIFY(m_lines.isEmpty());
            QVERIFY(m_socket->errorString().contains(QStringLiteral("longer than")));
            QTRY_COMPARE(m_socket->state(), QAbstractSocket::UnconnectedState);
        } else {
            QTRY_COMPARE(m_lines.size(), 1);
            QCOMPARE(m_lines.first().size(), length);
            QCOMPARE(m_tooLong, 0);
        }
    }

    // The response to one command is everything received since the client
    // last wrote: a write starts the count afresh under the default bound,
    // a bound set for the command replaces it until the next write, and
    // past either the connection ends.
    void responseIsBounded_data()
    {
        QTest::addColumn<QList<int>>("linesPerCommand"); // lines the peer sends after each write
        QTest::addColumn<qint64>("commandLines"); // bound for the first command; 0: the default
        QTest::addColumn<bool>("refused");
        // The default: 10 lines or 1000 bytes.
        QTest::newRow("ten lines per command, three commands") << QList<int>{10, 10, 10} << qint64(0)
                                                               << false;
        QTest::newRow("eleven lines to one command") << QList<int>{10, 11} << qint64(0) << true;
        QTest::newRow("the command's own bound") << QList<int>{50} << qint64(50) << false;
        QTest::newRow("past the command's own bound") << QList<int>{51} << qint64(50) << true;
        QTest::newRow("the next command is back at the default")
                << QList<int>{50, 11} << qint64(50) << true;
    }

    void responseIsBounded()
    {
        QFETCH(QList<int>, linesPerCommand);
        QFETCH(qint64, commandLines);
        QFETCH(bool, refused);
        int tooLong = 0;
        connect(m_socket, &TSocket::responseTooLong, this, [&tooLong] { ++tooLong; });
        m_socket->setDefaultResponseLimit(10, 1000);
        qsizetype expected = 0;
        for (qsizetype i = 0; i < linesPerCommand.size(); ++i) {
            m_socket->write(QByteArray("CMD\r\n"));
            m_socket->flush();
            if (i == 0 && commandLines > 0)
                m_socket->setResponseLimit(commandLines, 0);
            QTRY_VERIFY(m_peer->bytesAvailable() > 0 || m_peer->waitForReadyRead(10));
            m_peer->readAll();
            for (int line = 0; line < linesPerCommand.at(i); ++line)
                m_peer->write("* line\r\n");
            m_peer->flush();
            if (refused && i + 1 == linesPerCommand.size())
                break;
            expected += linesPerCommand.at(i);
            QTRY_COMPARE(m_lines.size(), expected);
        }
        if (refused) {
            QTRY_COMPARE(tooLong, 1);
            QVERIFY(m_socket->errorString().contains(QStringLiteral("response to one command")));
            QTRY_COMPARE(m_socket->state(), QAbstractSocket::UnconnectedState);
            QVERIFY(m_lines.size() <= expected + linesPerCommand.constLast());
        } else {
            QCOMPARE(tooLong, 0);
        }
    }

    void responseBytesAreBounded()
    {
        int tooLong = 0;
        connect(m_socket, &TSocket::responseTooLong, this, [&tooLong] { ++tooLong; });
        m_socket->setDefaultResponseLimit(0, 1000);
        m_peer->write(QByteArray(999, 'x') + '\n');
        QTRY_COMPARE(m_lines.size(), 1);
        m_peer->write("y\n");
        QTRY_COMPARE(tooLong, 1);
        QCOMPARE(m_lines.size(), 1);
    }

    // Bytes that follow the server's go-ahead came in clear: the upgrade is
    // refused and none of them is ever delivered.
    void startTlsRefusesBufferedBytes()
    {
        bool upgraded = true;
        connect(m_socket, &TSocket::lineAvailable, this, [&](const QByteArray &line) {
            if (line.startsWith("+OK"))
                upgraded = m_socket->startClientEncryption();
        });
        m_peer->write("+OK begin TLS\r\n-ERR injected\r\n");
        QTRY_VERIFY(!upgraded);
        QCOMPARE(m_lines, QByteArrayList{"+OK begin TLS\r\n"});
        QVERIFY(m_socket->isEncryptionStarted());
        QTest::qWait(30);
        QCOMPARE(m_lines, QByteArrayList{"+OK begin TLS\r\n"});
    }

    void startTlsRunsOncePerConnection()
    {
        QVERIFY(m_socket->startClientEncryption());
        QVERIFY(m_socket->isEncryptionStarted());
        // A second call changes nothing; a socket that began with TLS never
        // starts another handshake.
        QVERIFY(m_socket->startClientEncryption());
        TSocket atConnect(true, nullptr);
        QVERIFY(atConnect.isEncryptionStarted());
        QVERIFY(atConnect.startClientEncryption());
    }

private:
    QTcpServer m_server;
    TSocket *m_socket = nullptr;
    QTcpSocket *m_peer = nullptr;
    QByteArrayList m_lines;
    int m_tooLong = 0;
    int m_closed = 0;
};

QUILLOMAR_TEST_MAIN(TestTSocket)
#include "tst_TSocket.moc"
