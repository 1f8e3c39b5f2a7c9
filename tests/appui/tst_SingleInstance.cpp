#include "app/ConfigDirectory.h"
#include "appui/SingleApplication.h"
#include "app/TextUtils.h"
#include "support/ConfigFiles.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// How long a start or a quit may take before the test gives up: a bound
// against a hang, not a speed target. A sanitized build on a loaded
// two-core machine needs many seconds to start the program.
constexpr int QuitBound = 60000;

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
        QVERIFY(finishesWithin(process, QuitBound));
        QCOMPARE(process.exitCode(), 0);
    }

    void reinstallSwitchRegistersWithoutQuestions()
    {
        QProcess process;
        process.start(program(),
                      {QStringLiteral("-spadreinstall"), QStringLiteral("-spadhideicons")});
        QVERIFY(finishesWithin(process, QuitBound));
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
        QVERIFY(finishesWithin(second, QuitBound));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(finishesWithin(first, QuitBound));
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
        QVERIFY(finishesWithin(second, QuitBound));
        QCOMPARE(second.exitCode(), 0);
    }

    void strangerGetsNoCommandLine_data()
    {
        QTest::addColumn<bool>("folderOfAnotherUser");
        // XDG_RUNTIME_DIR unset and the temporary folder's runtime folder
        // made by another user: the program falls back to a folder of its
        // own, and refuses one another user made under that name.
        QTest::newRow("the fallback folder made by another user") << true;
        // The folder is ours, but the socket in it is another user's.
        QTest::newRow("another user's listener in our own folder") << false;
    }

    // A later start never hands its command line (here a mailto: with a
    // subject) to another user's socket: it runs as the instance itself.
    void strangerGetsNoCommandLine()
    {
        QFETCH(bool, folderOfAnotherUser);
        const uid_t stranger = 65534;
        const QString temporary = QDir::tempPath();
        const QString qtRuntime = temporary + QStringLiteral("/runtime-")
                + QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER"));
        QVERIFY(QDir().mkpath(qtRuntime));
        QCOMPARE(::chown(QFile::encodeName(qtRuntime).constData(), stranger, stranger), 0);
        const QString folder = SingleApplication::fallbackDirectory();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderOfAnotherUser ? 0777 : 0700),
                 0);
        if (folderOfAnotherUser)
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), stranger, stranger), 0);
        const QString socketPath = folder + QLatin1Char('/') + kKey + QLatin1Char('-')
                + QString::number(::getuid());

        // The stranger: binds where our socket belongs, becomes another
        // user, listens, and reports every byte it receives through a pipe.
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t listener = ::fork();
        QVERIFY(listener >= 0);
        if (listener == 0) {
            ::close(report[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray native = QFile::encodeName(socketPath);
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::chmod(native.constData(), 0777) != 0
                || ::chown(native.constData(), stranger, stranger) != 0 || ::setgid(stranger) != 0
                || ::setuid(stranger) != 0 || ::listen(fd, 4) != 0)
                ::_exit(2);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer < 0)
                    ::_exit(3);
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(peer, buffer, sizeof buffer)) > 0) {
                    [[maybe_unused]] const ssize_t w = ::write(report[1], buffer, size_t(n));
                    const char ack = 1;
                    [[maybe_unused]] const ssize_t a = ::write(peer, &ack, 1);
                }
                ::close(peer);
            }
        }
        ::close(report[1]);
        const auto stop = qScopeGuard([&] {
            ::kill(listener, SIGKILL);
            ::waitpid(listener, nullptr, 0);
            ::close(report[0]);
            QFile::remove(socketPath);
        });
        QTRY_VERIFY(QFileInfo::exists(socketPath));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program(), {QStringLiteral("-url"),
                                 QStringLiteral("mailto:a@example.org?subject=private%20matters")});
        QVERIFY(second.waitForStarted());
        // It says why it does not hand over (a loaded machine starting a
        // sanitised build may take a while to get there)...
        const QByteArray why = folderOfAnotherUser ? "not a private folder of this user"
                                                   : "belongs to another user";
        QByteArray errors;
        QDeadlineTimer saying(QuitBound);
        while (!errors.contains(why) && !saying.hasExpired()
               && second.state() == QProcess::Running) {
            second.waitForReadyRead(200);
            errors += second.readAllStandardError();
        }
        QVERIFY2(errors.contains(why), errors.constData());
        // ...and runs on as the instance.
        QVERIFY(!second.waitForFinished(4000));
        QCOMPARE(second.state(), QProcess::Running);
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(finishesWithin(second, QuitBound));
        QCOMPARE(second.exitCode(), 0);

        ::fcntl(report[0], F_SETFL, O_NONBLOCK);
        char buffer[4096];
        const ssize_t received = ::read(report[0], buffer, sizeof buffer);
        QVERIFY2(received <= 0, QByteArray(buffer, int(qMax<ssize_t>(received, 0))).constData());
        int status = 0;
        QCOMPARE(::waitpid(listener, &status, WNOHANG), 0); // the stranger was listening all along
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
