// The communication log of a real run: the lines are buffered, and the
// process ends without destroying its accounts, so only the quit sequence
// can write them out. A POP3 session against Dovecot, then SIGTERM: the
// log must hold the whole conversation.

#include "app/ConfigDirectory.h"
#include "support/ConfigFiles.h"
#include "support/DovecotServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {
// The closing check searches the whole log for this text, so it must be a string that no other
// line of the conversation could contain.
const QString Password = QStringLiteral("log-pw");
}

class TestAccountLogAtQuit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dovecot.addUser(QStringLiteral("alice"), Password);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        const QString directory = configDirectory();
        QVERIFY(!directory.isEmpty());
        QVERIFY(writeEarlierRunStores());
    }

    void sigtermAfterSessionKeepsEveryLine_data()
    {
        // Both rows send the setting to the child explicitly, so the log has to be complete at
        // quit whether FlushLogs is false or true.
        QTest::addColumn<bool>("flushLogs");
        QTest::newRow("FlushLogs at its default") << false;
        QTest::newRow("FlushLogs on") << true;
    }

    void sigtermAfterSessionKeepsEveryLine()
    {
        QFETCH(bool, flushLogs);
        // The server is shared by both rows, so each row delivers its own message and RETR 1 has
        // something to fetch.
        QVERIFY2(m_dovecot.deliver(QStringLiteral("alice"),
                                   "Subject: logged\n\nbody of the logged message\n"),
                 qPrintable(m_dovecot.errorString()));
        QProcess child;
        child.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/run_with_hooks"), QStringList());
        QVERIFY(child.waitForStarted());
        child.write(QByteArray("set FlushLogs=") + (flushLogs ? "true" : "false") + '\n');
        child.write("pop3-fetch " + QByteArray::number(m_dovecot.pop3Port()) + " alice "
                    + Password.toLatin1() + '\n');
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        // Output is collected over many reads because a marker can arrive in pieces. Waiting in
        // 200 ms slices lets the loop notice a failed fetch, a dead child or the 30 second limit.
        while (!output.contains("done pop3-fetch") && !output.contains("failed pop3-fetch")
               && clock.elapsed() < 30000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("done pop3-fetch"), output.constData());
        // The path runs from after "log " to the end of that line: for "log /tmp/a" at offset 0
        // the newline is at 10, so 10 - 0 - 4 gives the 6 characters of the path.
        const qsizetype at = output.indexOf("log ");
        QVERIFY(at >= 0);
        const QString logPath =
                QString::fromUtf8(output.mid(at + 4, output.indexOf('\n', at) - at - 4));

        ::kill(pid_t(child.processId()), SIGTERM);
        QVERIFY(child.waitForFinished(20000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so NormalExit
        // shows that the child caught the signal and ended by itself.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);

        const QByteArray log = readFileBytes(logPath);
        // The whole conversation, up to the last line the engine wrote.
        for (const char *part : {"<<<< +OK", ">>>> USER alice", ">>>> PASS ********", ">>>> STAT",
                                 ">>>> RETR 1", "<<<< body of the logged message", ">>>> QUIT"})
            QVERIFY2(log.contains(part), part);
        // Lines lost from the buffer would be missing at the end, so the last line is checked by
        // position and not just by presence.
        QVERIFY2(log.trimmed().endsWith("Transfer complete"), log.right(200).constData());
        QVERIFY(!log.contains(Password.toLatin1()));
    }

private:
    DovecotServer m_dovecot;
};

QUILLOMAR_TEST_MAIN(TestAccountLogAtQuit)
#include "tst_AccountLogAtQuit.moc"
