#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const int StartTimeoutMs = 30000;
const int ToolTimeoutMs = 60000;

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool up = socket.waitForConnected(200);
    socket.abort();
    return up;
}

// The process is gone, or only its zombie is left (kill -0 still succeeds
// on a zombie, so the state field is what counts).
bool processGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z'
            || text.at(close + 2) == 'X';
}
} // namespace

ServerProcess::ServerProcess()
{
    QByteArray pattern("/tmp/q.XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        m_error = QStringLiteral("cannot make a folder under /tmp: %1")
                          .arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    ::chmod(pattern.constData(), 0755);
    m_base = QFile::decodeName(pattern);
}

ServerProcess::~ServerProcess()
{
    stop();
    if (!m_base.isEmpty() && qEnvironmentVariableIsEmpty("QUILLOMAR_KEEP_TEST_HOME"))
        QDir(m_base).removeRecursively();
}

int ServerProcess::ephemeralRangeStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    bool ok = false;
    int start = 0;
    if (range.open(QIODevice::ReadOnly))
        start = QString::fromLatin1(range.readAll())
                        .simplified()
                        .section(QLatin1Char(' '), 0, 0)
                        .toInt(&ok);
    return ok && start > 0 && start <= 65535 ? start : 32768;
}

quint16 ServerProcess::freePort()
{
    // A port handed out here stays closed until the daemon binds it, which
    // can take a second on a busy machine. Taken from the kernel's ephemeral
    // range, it could meanwhile go to any other process's listen on port 0
    // or outgoing connection: a scripted server of a test running beside
    // this one then answers the start-up probe and drops its own client, or
    // the daemon cannot bind. So ports come from below that range, where the
    // kernel hands out nothing by itself. No port is handed out twice in one
    // test program (a server given four ports must get four different ones).
    static QSet<quint16> handedOut;
    const auto take = [](quint16 port) {
        QTcpServer server;
        if (handedOut.contains(port) || !server.listen(QHostAddress::LocalHost, port))
            return false;
        handedOut.insert(port);
        return true;
    };
    const int first = 10000;
    const int last = ephemeralRangeStart() - 1;
    if (last - first >= 1000) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const auto port
                    = quint16(first + QRandomGenerator::global()->bounded(last - first + 1));
            if (take(port))
                return port;
        }
    }
    // A kernel whose ephemeral range reaches down this far: let it choose.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = server.serverPort();
        if (!handedOut.contains(port)) {
            handedOut.insert(port);
            return port;
        }
    }
    return 0;
}

QString ServerProcess::findProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"),
                                                         QStringLiteral("/usr/lib/news/bin"),
                                                         QStringLiteral("/sbin")});
    return found;
}

bool ServerProcess::isRunning() const
{
    return m_pid > 0 && !processGone(m_pid);
}

QString ServerProcess::daemonOutput(const QString &logFile) const
{
    QString text;
    QFile out(m_base + QStringLiteral("/daemon.out"));
    if (out.open(QIODevice::ReadOnly))
        text += QString::fromLocal8Bit(out.readAll()).trimmed();
    if (!logFile.isEmpty()) {
        QFile log(logFile);
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray all = log.readAll();
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QString::fromLocal8Bit(all.right(4000)).trimmed();
        }
    }
    return text;
}

bool ServerProcess::startDaemon(const QString &program, const QStringList &arguments,
                                const QList<quint16> &readyPorts, const QString &logFile)
{
    if (m_base.isEmpty())
        return false;
    stop();
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        m_error = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                          .arg(program);
        return false;
    }

    QByteArrayList args{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        args.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray outPath = QFile::encodeName(m_base + QStringLiteral("/daemon.out"));

    // fork rather than QProcess: the child must join a new process group and
    // ask for the parent-death signal before it runs the daemon, and the
    // group is what stop() and the reaper kill.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0)
            ::dup2(in, 0);
        // Only the standard streams go to the daemon.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also from here, so the group exists before kill
    m_pid = pid;
    startReaper();

    QDeadlineTimer deadline(StartTimeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = QStringLiteral("%1 ended at start (status %2):\n%3")
                              .arg(program)
                              .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status))
                              .arg(daemonOutput(logFile));
            stop();
            return false;
        }
        bool allUp = true;
        for (quint16 port : readyPorts)
            allUp = allUp && portAccepts(port);
        if (allUp)
            return true;
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 did not open its ports within %2 s:\n%3")
                              .arg(program)
                              .arg(StartTimeoutMs / 1000)
                              .arg(daemonOutput(logFile));
            stop();
            return false;
        }
        QThread::msleep(50);
    }
}

void ServerProcess::startReaper()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t group = m_pid;
    const pid_t reaper = ::fork();
    if (reaper < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (reaper == 0) {
        // Only async-signal-safe calls from here: the test process may have
        // threads. The reaper waits for the test process to go (end of file
        // on the pipe without a byte) and then kills the daemon's group; a
        // byte means the test stopped the daemon itself.
        ::setpgid(0, 0); // a kill of the daemon's group must not hit the reaper
        for (int fd = 0; fd < 1024; ++fd) {
            if (fd != fds[0])
                ::close(fd);
        }
        char byte = 0;
        ssize_t got;
        do
            got = ::read(fds[0], &byte, 1);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            ::kill(-group, SIGKILL);
        ::_exit(0);
    }
    ::close(fds[0]);
    m_reaperPid = reaper;
    m_reaperPipe = fds[1];
}

void ServerProcess::stop()
{
    if (m_pid > 0) {
        // The whole group: the daemon and every helper it forked.
        ::kill(-m_pid, SIGTERM);
        QDeadlineTimer deadline(5000);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0 && !deadline.hasExpired())
            QThread::msleep(20);
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_reaperPipe >= 0) {
        const char done = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_reaperPipe, &done, 1);
        ::close(m_reaperPipe);
        m_reaperPipe = -1;
    }
    if (m_reaperPid > 0) {
        int status = 0;
        ::waitpid(m_reaperPid, &status, 0);
        m_reaperPid = -1;
    }
}

bool ServerProcess::runTool(const QString &program, const QStringList &arguments,
                            const QByteArray &input, QByteArray *output)
{
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        m_error = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                          .arg(program);
        return false;
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(ToolTimeoutMs)) {
        m_error = QStringLiteral("cannot run %1: %2").arg(program, process.errorString());
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        m_error = QStringLiteral("%1 did not finish").arg(program);
        return false;
    }
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed (exit %3):\n%4")
                          .arg(program, arguments.join(QLatin1Char(' ')))
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(process.readAllStandardError() + out));
        return false;
    }
    return true;
}
