#include "app/ConfigDirectory.h"
#include "app/SingleApplication.h"
#include "app/TextUtils.h"
#include "support/ConfigFiles.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {
const QString kKey = QStringLiteral("drovantel-Tovrel-Qt");

class Application : public SingleApplication
{
public:
    Application(int &argc, char **argv) : SingleApplication(argc, argv, kKey) { }
};

QString program()
{
    return QStringLiteral(QUILLOMAR_BINARY);
}

bool finishesWithin(QProcess &process, int milliseconds)
{
    return process.waitForFinished(milliseconds) && process.exitStatus() == QProcess::NormalExit;
}
} // namespace

// Real processes of the program against each other and against this test,
// which plays the running instance with the same listener class.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A first run must not stop at the default-client question.
        QFile config(configStorePath());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        QVERIFY(writeEarlierRunStores());
    }

    void setupSwitchEndsAtOnce()
    {
        QProcess process;
        process.start(program(), {QStringLiteral("-x"), QStringLiteral("-spadshowicons")});
        QVERIFY(finishesWithin(process, 5000));
        QCOMPARE(process.exitCode(), 0);
    }

    void reinstallSwitchRegistersWithoutQuestions()
    {
        QProcess process;
        process.start(program(),
                      {QStringLiteral("-spadreinstall"), QStringLiteral("-spadhideicons")});
        QVERIFY(finishesWithin(process, 10000));
        QCOMPARE(process.exitCode(), 0);
        QFile list(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                   + QStringLiteral("/mimeapps.list"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("x-scheme-handler/mailto=quillomar.desktop;"));
    }

    void secondStartHandsOverAndEnds()
    {
        QProcess first;
        first.start(program(), {});
        QVERIFY(first.waitForStarted());
        // With no instance running, the first start runs on.
        QVERIFY(!first.waitForFinished(2500));
        QCOMPARE(first.state(), QProcess::Running);

        // A second start that got no answer would run on as the instance
        // (silentInstanceCountsAsNone), so ending at all shows the hand-over;
        // the wait is long only for a loaded machine starting a sanitised
        // build.
        QProcess second;
        second.start(program(), {QStringLiteral("-url"), QStringLiteral("mailto:a@example.org")});
        QVERIFY(finishesWithin(second, 30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(finishesWithin(first, 10000));
        QCOMPARE(first.exitCode(), 0);
    }

    void silentInstanceCountsAsNone()
    {
        // Something holds the socket but never answers (a hung instance): the
        // new start gives up after 5 seconds and runs on its own.
        QLocalServer mute;
        const QString name = SingleApplication::serverNameFor(kKey);
        QLocalServer::removeServer(name);
        QVERIFY(mute.listen(name));

        QProcess second;
        QElapsedTimer clock;
        clock.start();
        second.start(program(), {QStringLiteral("-url"), QStringLiteral("mailto:b@example.org")});
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(mute.hasPendingConnections() || clock.elapsed() > 4000, 5000);
        QVERIFY(!second.waitForFinished(7000));
        QVERIFY(clock.elapsed() >= 5000);
        QCOMPARE(second.state(), QProcess::Running);
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(finishesWithin(second, 10000));
        QCOMPARE(second.exitCode(), 0);
    }

    void runningInstanceReceivesTheWords()
    {
        auto *app = static_cast<SingleApplication *>(QCoreApplication::instance());
        QVERIFY(app->listen());
        QSignalSpy received(app, &SingleApplication::messageReceived);

        const QStringList arguments{QStringLiteral("-url"), QStringLiteral("mailto:a@example.org"),
                                    QStringLiteral("/tmp/with blank/and\\backslash.txt")};
        QProcess second;
        second.start(program(), arguments);
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QCOMPARE(received.size(), 1);
        QStringList words;
        for (const QString &word :
             received.first().first().toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            words.append(unescapeField(word, true));
        QCOMPARE(words, arguments);
    }
};

QUILLOMAR_TEST_MAIN_WITH_APP(Application, TestSingleInstance)
#include "tst_SingleInstance.moc"
