// The real-server harness itself: a server that cannot start fails with its
// own words, and a test that crashes leaves no daemon behind.

#include "support/DovecotServer.h"
#include "support/ServerProcess.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTest>

namespace {
// Process ids of live (not zombie) processes whose command line mentions
// text.
QList<int> processesMentioning(const QString &text)
{
    QList<int> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        if (!QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(text))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray state = stat.readAll();
        const qsizetype close = state.lastIndexOf(')');
        if (close > 0 && close + 2 < state.size() && state.at(close + 2) != 'Z')
            found.append(pid);
    }
    return found;
}
} // namespace

class TestServerHarness : public QObject
{
    Q_OBJECT

private slots:
    void crashedTestLeavesNoDaemon()
    {
        QProcess helper;
        helper.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/dovecot_then_crash"), {});
        QVERIFY(helper.waitForFinished(60000));
        const QString base = QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
        QVERIFY2(!base.isEmpty(), helper.readAllStandardError().constData());
        QVERIFY(helper.exitStatus() == QProcess::CrashExit || helper.exitCode() != 0);
        // Dovecot's master and every process it forked name the folder on
        // their command line or in their configuration path.
        QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(base), QList<int>(), 10000);
        QDir(base).removeRecursively();
    }

    void stopEndsTheWholeGroup()
    {
        DovecotServer server;
        server.addUser(QStringLiteral("u"), QStringLiteral("p"));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.isRunning());
        QVERIFY(!processesMentioning(server.base()).isEmpty());
        server.stop();
        QVERIFY(!server.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(server.base()), QList<int>(), 10000);
    }

    // A daemon's ports stay closed until it binds them. They come from
    // below the range the kernel picks from for a listener on port 0 or an
    // outgoing connection, so a scripted server or client of a test running
    // beside this one cannot take them meanwhile.
    void freePortsStayOutOfTheKernelsOwnRange()
    {
        const int kernelFirst = ServerProcess::ephemeralRangeStart();
        if (kernelFirst < 12000)
            QSKIP("the kernel's own range leaves too few ports below it");
        QSet<quint16> seen;
        for (int i = 0; i < 50; ++i) {
            const quint16 port = ServerProcess::freePort();
            QVERIFY(port > 0);
            QVERIFY2(port < kernelFirst, qPrintable(QString::number(port)));
            QVERIFY(!seen.contains(port));
            seen.insert(port);
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, port));
        }
    }

    // The server's own complaint reaches the test, not a bare "failed".
    void startFailureCarriesTheServersWords()
    {
        ServerProcess process;
        QVERIFY(!process.startDaemon(QStringLiteral("dovecot"),
                                     {QStringLiteral("-F"), QStringLiteral("-c"),
                                      process.base() + QStringLiteral("/missing.conf")},
                                     {ServerProcess::freePort()}));
        QVERIFY2(process.errorString().contains(QStringLiteral("missing.conf")),
                 qPrintable(process.errorString()));
    }
};

QUILLOMAR_TEST_MAIN(TestServerHarness)
#include "tst_ServerHarness.moc"
