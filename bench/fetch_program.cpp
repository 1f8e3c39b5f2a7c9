// Fetching through the whole program: the quillomar binary itself, started
// offscreen with a configuration directory of its own that holds one
// account with automatic transfers (as a user's would after set-up), is
// timed from its start until its store holds every message, then ended with
// SIGTERM. Beside it, on the same server and the same messages, the
// established clients, each timed from its start to its exit:
//
//   POP3 (Dovecot on loopback, the messages left on the server)
//     Q  the program
//     P  Python's poplib: UIDL, LIST, then RETR of each (nothing stored)
//     F  fetchmail, each message handed to "cat > FILE" as its MDA
//   offline IMAP (the same Dovecot INBOX, then a second Dovecot set up as a
//   busy server: indexed mailboxes, login and mail processes kept running)
//     Q  the program (50 messages per connection, as it always fetches)
//     M  mbsync pulling INBOX into a new Maildir
//   NNTP (INN on loopback, one group holding the messages as articles)
//     Q  the program, with NewNewsgroupArticles covering the whole group
//     N  a pipelined client: GROUP, then ARTICLE for every number with up
//        to 64 commands in flight, over one raw socket (nothing stored)
//
// The store is counted from the sizes of the folders' index files (80
// bytes an entry, appended as each message is stored with FlushMail), a
// stat every 20 ms that the program never notices; after the quit the count
// must be exactly the number of messages, no more. Ratios are the medians of
// the per-round ratios Q / yardstick. Targets: POP3 at most 5 times poplib,
// offline IMAP at most 1.5 times mbsync (on either server), NNTP at most 2
// times the pipelined client. Beside them the program's peak resident
// memory (VmHWM) and its CPU time, read from /proc just before the SIGTERM.
//
// fetchmail and mbsync come from the Debian packages fetchmail and isync
// (not installed by scripts/install-deps.sh: only this benchmark uses them):
// a yardstick that is missing is named and its side left out.
//
// Usage: fetch_program [corpus-dir] [count] [rounds] [protocols]
//   corpus-dir defaults to $QUILLOMAR_CORPUS_DIR; 5,000 messages and 5
//   rounds unless given; protocols a comma-separated choice of pop3, imap
//   and nntp (all three unless given).

#include "BenchServerSetup.h"
#include "store/GroupRegistry.h"
#include "store/IndexEntry.h"
#include "support/ConfigFiles.h"
#include "support/InnServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NewsGroupName = QStringLiteral("bench.news");
// An account's automatic transfer interval: the first timer tick after the
// start finds it due, since the account has never transferred.
constexpr int AutoTransferSeconds = 600;
constexpr int ProgramTimeoutMs = 1800000;

const char PoplibScript[] = R"PY(
import poplib, sys
# Corpus messages hold lines far longer than poplib's default limit.
poplib._MAXLINE = 1 << 20
port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
pop = poplib.POP3("127.0.0.1", port)
pop.user(user)
pop.pass_(password)
count, size = pop.stat()
pop.uidl()
pop.list()
for number in range(1, count + 1):
    pop.retr(number)
pop.quit()
print(count)
)PY";

// A corpus message as an article of the benchmark's group: its own
// Newsgroups and Path headers (any it had renamed), no mbox separator.
QByteArray asArticle(const QByteArray &message)
{
    static const QRegularExpression newsHeaders(QStringLiteral("^(newsgroups|path|xref):"),
                                                QRegularExpression::CaseInsensitiveOption
                                                        | QRegularExpression::MultilineOption);
    static const QRegularExpression fieldName(QStringLiteral("^[^\\s:]+:"));
    const qsizetype headerEnd = message.indexOf("\n\n");
    QString head = QString::fromLatin1(message.left(headerEnd < 0 ? message.size() : headerEnd));
    head.replace(newsHeaders, QStringLiteral("X-Old-\\1:"));
    QStringList lines = head.split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) {
        return !line.startsWith(QLatin1Char(' ')) && !line.startsWith(QLatin1Char('\t'))
                && !fieldName.match(line).hasMatch();
    });
    return "Newsgroups: " + NewsGroupName.toLatin1() + "\nPath: feeder.example.org!not-for-mail\n"
            + lines.join(QLatin1Char('\n')).toLatin1()
            + message.mid(headerEnd < 0 ? message.size() : headerEnd);
}

bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

// What one run of the program measured.
struct ProgramRun
{
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// The program's runs: each in a home of its own with a copy of the
// configuration directory prepared once (identity, default folders, the
// benchmark's newsgroup, settings) and one account line.
class ProgramRunner
{
public:
    ProgramRunner(const QString &program, const QString &templateDir, const QString &work)
        : m_program(program), m_template(templateDir), m_work(work)
    { }

    std::optional<ProgramRun> run(const QString &name, const QByteArray &accountLine,
                                  int expected)
    {
        const QString home = m_work + QStringLiteral("/") + name;
        QDir(home).removeRecursively();
        const QString configDir = home + QStringLiteral("/data/drovantel/tovrel");
        const QString runtime = home + QStringLiteral("/runtime");
        if (!QDir().mkpath(home + QStringLiteral("/data/drovantel"))
            || !QDir().mkpath(home + QStringLiteral("/config")) || !QDir().mkpath(runtime)
            || !copyTree(m_template, configDir)) {
            std::fprintf(stderr, "cannot prepare %s\n", qPrintable(home));
            return std::nullopt;
        }
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QFile accounts(configDir + QStringLiteral("/Accounts/Index"));
        if (!accounts.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || accounts.write("1\n" + accountLine + "\nend\n") < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(accounts.fileName()));
            return std::nullopt;
        }
        accounts.close();
        const QStringList indexes = indexFiles(configDir);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(home + QStringLiteral("/stdout.txt"));
        process.setStandardErrorFile(home + QStringLiteral("/stderr.txt"));

        QElapsedTimer clock;
        clock.start();
        process.start(m_program, {});
        if (!process.waitForStarted(30000)) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(m_program));
            return std::nullopt;
        }
        const pid_t pid = pid_t(process.processId());
        ProgramRun result;
        int stored = 0;
        while ((stored = storedCount(indexes)) < expected) {
            if (process.state() == QProcess::NotRunning || clock.elapsed() > ProgramTimeoutMs) {
                std::fprintf(stderr, "%s: the program %s with %d of %d messages stored (see %s)\n",
                             qPrintable(name),
                             process.state() == QProcess::NotRunning ? "ended" : "timed out",
                             stored, expected, qPrintable(home));
                process.kill();
                process.waitForFinished(10000);
                return std::nullopt;
            }
            QThread::msleep(20);
        }
        result.seconds = double(clock.nsecsElapsed()) / 1e9;
        result.peakMiB = double(procStatusKiB(pid, "VmHWM:")) / 1024.0;
        result.cpuSeconds = procCpuSeconds(pid);

        ::kill(pid, SIGTERM);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "%s: the program did not quit on SIGTERM\n", qPrintable(name));
            process.kill();
            process.waitForFinished(10000);
            return std::nullopt;
        }
        // Nothing stored twice, nothing more arriving during the quit.
        stored = storedCount(indexFiles(configDir));
        if (stored != expected) {
            std::fprintf(stderr, "%s: %d messages in the store after the quit, %d expected\n",
                         qPrintable(name), stored, expected);
            return std::nullopt;
        }
        QDir(home).removeRecursively();
        return result;
    }

private:
    static QStringList indexFiles(const QString &configDir)
    {
        QStringList paths;
        const QDir groups(configDir + QStringLiteral("/Groups"));
        for (const QString &entry : groups.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            paths.append(groups.filePath(entry) + QStringLiteral("/Index"));
        return paths;
    }

    static int storedCount(const QStringList &indexes)
    {
        qint64 bytes = 0;
        for (const QString &path : indexes) {
            struct stat info;
            if (::stat(QFile::encodeName(path).constData(), &info) == 0)
                bytes += info.st_size;
        }
        return int(bytes / IndexEntry::Size);
    }

    static qint64 procStatusKiB(pid_t pid, const QByteArray &field)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    static double procCpuSeconds(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command name, which may itself hold spaces:
        // utime and stime are the 14th and 15th of the whole line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double ticks = double(::sysconf(_SC_CLK_TCK));
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    }

    QString m_program;
    QString m_template;
    QString m_work;
};

QByteArray accountLine(const QString &name, int type, quint16 port, const QString &user,
                       const QString &password)
{
    // name, host, user, password (read once in clear, kept for the session
    // when no keyring answers), then the tagged fields.
    return QStringList{name,
                       QStringLiteral("127.0.0.1"),
                       user,
                       password,
                       QStringLiteral("A1"),
                       QStringLiteral("T%1").arg(type),
                       QStringLiteral("P%1").arg(port),
                       QStringLiteral("E%1").arg(AutoTransferSeconds),
                       QStringLiteral("X1")}
            .join(QLatin1Char('\t'))
            .toUtf8();
}

// The configuration directory every run starts from, made in this
// program's own private home by the store's code: the identity and
// account catalogues of an earlier run, the default folders, the
// benchmark's newsgroup and the settings.
std::optional<QString> prepareTemplate(int messageCount)
{
    if (!BenchServerProgram::openStore() || !ensureDefaultFolders()
        || !Group::findOrCreate(NewsGroupName, Group::NewsgroupType, nullptr, true, false))
        return std::nullopt;
    // A new group's first transfer fetches this many of its newest articles.
    setConfigInt(Cfg::NewNewsgroupArticles, messageCount + 1000);
    // A machine with loopback alone may report no network connection, and
    // the servers are on loopback.
    setConfigBool(Cfg::IgnoreOnlineStatus, true);
    // The start-up question whether to be the desktop's mail and news
    // client, which a user answered at the first start.
    setConfigBool(Cfg::AskDefaultMailClient, false);
    setConfigBool(Cfg::AskDefaultNewsClient, false);
    if (!saveConfig(true) || !flushAllGroups(true) || !writeEarlierRunStores())
        return std::nullopt;
    return configDirectory();
}

// A yardstick program, timed from its start to its exit; its standard
// output when asked for.
std::optional<double> timedProcess(const char *what, const QString &program,
                                   const QStringList &arguments, QByteArray *output = nullptr,
                                   const QString &workingDirectory = QString())
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(ProgramTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", what, process.exitCode(),
                     process.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (output)
        *output = process.readAllStandardOutput() + process.readAllStandardError();
    return seconds;
}

bool installed(const char *program, const char *package)
{
    if (!QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
        return true;
    std::printf("%s is not installed (Debian package %s): its side and ratio are left out\n",
                program, package);
    return false;
}

bool writeText(const QString &path, const QByteArray &text, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(text) == text.size() && file.setPermissions(permissions);
}

// fetchmail over plain POP3 (no STLS: the program does not use it either),
// every message kept on the server and handed to its own "cat".
std::optional<double> runFetchmail(const QString &work, quint16 port, int expected)
{
    const QString rc = work + QStringLiteral("/fetchmailrc");
    const QString out = work + QStringLiteral("/fetchmail.out");
    const QByteArray text = "set no syslog\n"
                            "poll 127.0.0.1 with proto POP3 port "
            + QByteArray::number(port)
            + " auth password\n"
              "  user \""
            + BenchUser.toUtf8() + "\" there with password \"" + BenchPassword.toUtf8()
            + "\"\n  options keep fetchall sslproto '' no sslcertck mda \"cat > "
            + out.toUtf8() + "\"\n";
    if (!writeText(rc, text, QFile::ReadOwner | QFile::WriteOwner))
        return std::nullopt;
    QByteArray output;
    const std::optional<double> seconds = timedProcess(
            "fetchmail", QStringLiteral("fetchmail"),
            {QStringLiteral("-f"), rc, QStringLiteral("--idfile"), work + QStringLiteral("/fetchids"),
             QStringLiteral("--pidfile"), work + QStringLiteral("/fetchmail.pid")},
            &output);
    if (!seconds)
        return std::nullopt;
    const QByteArray count = QByteArray::number(expected) + " messages for";
    if (!output.contains(count)) {
        std::fprintf(stderr, "fetchmail did not see %d messages: %s\n", expected,
                     output.left(2000).constData());
        return std::nullopt;
    }
    return seconds;
}

// mbsync pulling INBOX into a new Maildir.
std::optional<double> runMbsync(const QString &work, int round, quint16 port, int expected)
{
    const QString maildir = work + QStringLiteral("/mbsync-%1").arg(round);
    QDir(maildir).removeRecursively();
    if (!QDir().mkpath(maildir))
        return std::nullopt;
    const QString rc = work + QStringLiteral("/mbsyncrc");
    const QByteArray text = "IMAPAccount bench\nHost 127.0.0.1\nPort " + QByteArray::number(port)
            + "\nUser " + BenchUser.toUtf8() + "\nPass " + BenchPassword.toUtf8()
            + "\nSSLType None\nAuthMechs LOGIN\n\n"
              "IMAPStore remote\nAccount bench\n\n"
              "MaildirStore local\nPath "
            + maildir.toUtf8() + "/\nInbox " + maildir.toUtf8()
            + "/INBOX\n\n"
              "Channel bench\nFar :remote:INBOX\nNear :local:INBOX\nSync Pull\nCreate Near\n"
              "SyncState *\n";
    if (!writeText(rc, text, QFile::ReadOwner | QFile::WriteOwner))
        return std::nullopt;
    const std::optional<double> seconds = timedProcess(
            "mbsync", QStringLiteral("mbsync"), {QStringLiteral("-q"), QStringLiteral("-c"), rc,
                                                 QStringLiteral("bench")});
    if (!seconds)
        return std::nullopt;
    const qsizetype got = QDir(maildir + QStringLiteral("/INBOX/new")).count() - 2
            + QDir(maildir + QStringLiteral("/INBOX/cur")).count() - 2;
    QDir(maildir).removeRecursively();
    if (got != expected) {
        std::fprintf(stderr, "mbsync stored %lld of %d messages\n", static_cast<long long>(got),
                     expected);
        return std::nullopt;
    }
    return seconds;
}

// The pipelined NNTP reader: GROUP, then ARTICLE for every number from low
// to high, Window commands ahead of the responses read. Answers the
// articles received (220), -1 on any failure.
class PipelinedNntpClient
{
public:
    static constexpr int Window = 64;

    int fetchGroup(quint16 port, const QByteArray &group)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return -1;
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result = session(address, group);
        ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int session(const sockaddr_in &address, const QByteArray &group)
    {
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return -1;
        QByteArray line;
        if (!readLine(&line) || !line.startsWith("20"))
            return -1;
        if (!command("MODE READER") || !readLine(&line) || !line.startsWith("20"))
            return -1;
        if (!command("GROUP " + group) || !readLine(&line) || !line.startsWith("211"))
            return -1;
        // "211 count low high group"
        const QList<QByteArray> words = line.split(' ');
        const qint64 low = words.value(2).toLongLong();
        const qint64 high = words.value(3).toLongLong();
        qint64 next = low;
        qint64 answered = low;
        int received = 0;
        while (answered <= high) {
            QByteArray batch;
            while (next <= high && next - answered < Window)
                batch += "ARTICLE " + QByteArray::number(next++) + "\r\n";
            if (!batch.isEmpty() && !sendAll(batch))
                return -1;
            if (!readLine(&line))
                return -1;
            ++answered;
            if (line.startsWith("220")) {
                // The article up to its terminating dot line.
                for (;;) {
                    if (!readLine(&line))
                        return -1;
                    if (line == ".")
                        break;
                }
                ++received;
            } else if (!line.startsWith("423") && !line.startsWith("430")) {
                return -1;
            }
        }
        command("QUIT");
        return received;
    }

    bool command(const QByteArray &text) { return sendAll(text + "\r\n"); }

    bool sendAll(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // One line without its CR LF.
    bool readLine(QByteArray *line)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n", m_start);
            if (end >= 0) {
                *line = m_buffer.mid(m_start, end - m_start);
                m_start = end + 2;
                return true;
            }
            m_buffer.remove(0, m_start);
            m_start = 0;
            char chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, n);
        }
    }

    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

void printProgramFigures(const BenchRounds &bench, int side, int cpu, int peak, int count)
{
    bench.print(side, benchRate(bench, side, count));
    bench.print(cpu, QStringLiteral("%1 ms a message")
                             .arg(bench.median(cpu) * 1000.0 / count, 0, 'f', 2));
    bench.print(peak);
}

// Q / yardstick per round.
QList<double> ratiosOf(const BenchRounds &bench, int side, int yardstick)
{
    return roundRatios(bench, side, -1, yardstick);
}

// One protocol's rounds: the program's side with its CPU and memory
// figures, then the yardsticks.
struct ProgramSide
{
    int time = -1;
    int cpu = -1;
    int peak = -1;
};

ProgramSide addProgramSide(BenchRounds &bench, ProgramRunner &runner, const QString &label,
                           const QString &runName, const QByteArray &line, int expected)
{
    ProgramSide side;
    side.cpu = bench.addFigure(QStringLiteral("   its CPU time"), QStringLiteral("s"));
    side.peak = bench.addFigure(QStringLiteral("   its peak resident memory"),
                                QStringLiteral("MiB"));
    side.time = bench.addSide(label, QStringLiteral("s"),
                              [&bench, &runner, side, runName, line, expected](
                                      int round) -> std::optional<double> {
                                  const std::optional<ProgramRun> run = runner.run(
                                          runName + QString::number(round + 1), line, expected);
                                  if (!run)
                                      return std::nullopt;
                                  bench.record(side.cpu, run->cpuSeconds);
                                  bench.record(side.peak, run->peakMiB);
                                  return run->seconds;
                              });
    return side;
}

} // namespace

int main(int argc, char **argv)
{
    BenchServerProgram program(argc, argv, "fetch_program", 5000);
    if (!program.ok())
        return program.exitCode();
    const QStringList protocols
            = (argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("pop3,imap,nntp"))
                      .split(QLatin1Char(','));
    const QList<QByteArray> &messages = program.messages();
    const int count = int(messages.size());
    const QString work = program.path(QStringLiteral("runs"));
    if (!QDir().mkpath(work))
        return 1;
    const std::optional<QString> templateDir = prepareTemplate(count);
    if (!templateDir) {
        std::fprintf(stderr, "cannot prepare the configuration directory\n");
        return 1;
    }
    ProgramRunner runner(QStringLiteral(QUILLOMAR_PROGRAM), *templateDir, work);
    std::printf("%d messages, %.1f MB, %d rounds, load average at the start: %s\n", count,
                totalBytes(messages) / 1e6, program.shownRounds(),
                qPrintable(loadAverage()));

    if (protocols.contains(QStringLiteral("pop3")) || protocols.contains(QStringLiteral("imap"))) {
        DovecotServer dovecot;
        if (!startBenchMailbox(dovecot, messages))
            return 1;
        const QString script = program.writeFile(QStringLiteral("fetch_pop3.py"), PoplibScript);
        if (script.isEmpty())
            return 1;
        const auto poplibRun = [&]() -> std::optional<double> {
            QByteArray output;
            const std::optional<double> seconds = timedProcess(
                    "poplib", QStringLiteral("python3"),
                    {script, QString::number(dovecot.pop3Port()), BenchUser, BenchPassword},
                    &output);
            if (seconds && output.trimmed().toInt() != count) {
                std::fprintf(stderr, "poplib retrieved %s messages\n", output.trimmed().constData());
                return std::nullopt;
            }
            return seconds;
        };
        // Dovecot indexes the new maildir at its first session.
        if (!poplibRun())
            return 1;

        if (protocols.contains(QStringLiteral("pop3"))) {
            std::printf("\nPOP3\n");
            BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
            const ProgramSide ours = addProgramSide(
                    bench, runner, QStringLiteral("Q  the program, POP3"), QStringLiteral("pop3-"),
                    accountLine(QStringLiteral("pop3"), Account::Pop3, dovecot.pop3Port(),
                                BenchUser, BenchPassword),
                    count);
            const int poplib = bench.addSide(QStringLiteral("P  Python poplib, RETR of each"),
                                             QStringLiteral("s"), [&](int) { return poplibRun(); });
            int fetchmail = -1;
            if (installed("fetchmail", "fetchmail"))
                fetchmail = bench.addSide(
                        QStringLiteral("F  fetchmail, MDA cat > FILE"), QStringLiteral("s"),
                        [&](int) { return runFetchmail(work, dovecot.pop3Port(), count); });
            if (!bench.run())
                return 1;
            printProgramFigures(bench, ours.time, ours.cpu, ours.peak, count);
            bench.print(poplib, benchRate(bench, poplib, count));
            if (fetchmail >= 0)
                bench.print(fetchmail, benchRate(bench, fetchmail, count));
            printRatios("Q / P", ratiosOf(bench, ours.time, poplib), 5.0);
            if (fetchmail >= 0)
                bench.printRatio(ours.time, fetchmail, QStringLiteral("Q / F"));
        }

        if (protocols.contains(QStringLiteral("imap"))) {
            if (!installed("mbsync", "isync"))
                std::printf("\nno yardstick for offline IMAP: the program's times alone\n");
            // The program reconnects every 50 messages. On the harness's
            // Dovecot each connection starts a login and a mail process and
            // rereads the maildir's file list, which costs the server more
            // than the program's own work; a busy server keeps its processes
            // and its mailboxes indexed. Both are timed, each against mbsync
            // on the same server.
            DovecotServer busy;
            busy.setWarmProcesses(true);
            busy.setIndexedMailboxes(true);
            if (!startBenchMailbox(busy, messages))
                return 1;
            const struct
            {
                const char *heading;
                const char *runName;
                const DovecotServer &server;
            } servers[] = {
                    {"offline IMAP, the harness's Dovecot (maildir, processes per connection)",
                     "imap-", dovecot},
                    {"offline IMAP, Dovecot as a busy server (indexed, processes kept)",
                     "imap-busy-", busy},
            };
            for (const auto &server : servers) {
                std::printf("\n%s\n", server.heading);
                const quint16 port = server.server.imapPort();
                BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
                const ProgramSide ours = addProgramSide(
                        bench, runner, QStringLiteral("Q  the program, offline IMAP"),
                        QString::fromLatin1(server.runName),
                        accountLine(QStringLiteral("imap"), Account::OfflineImap, port, BenchUser,
                                    BenchPassword),
                        count);
                int mbsync = -1;
                if (!QStandardPaths::findExecutable(QStringLiteral("mbsync")).isEmpty())
                    mbsync = bench.addSide(
                            QStringLiteral("M  mbsync into a Maildir"), QStringLiteral("s"),
                            [&](int round) { return runMbsync(work, round, port, count); });
                if (!bench.run())
                    return 1;
                printProgramFigures(bench, ours.time, ours.cpu, ours.peak, count);
                if (mbsync >= 0) {
                    bench.print(mbsync, benchRate(bench, mbsync, count));
                    printRatios("Q / M", ratiosOf(bench, ours.time, mbsync), 1.5);
                }
            }
        }
    }

    if (protocols.contains(QStringLiteral("nntp"))) {
        std::printf("\nNNTP\n");
        QList<QByteArray> articles;
        articles.reserve(count);
        for (const QByteArray &message : messages)
            articles.append(asArticle(message));
        InnServer inn;
        inn.addGroup(NewsGroupName, QStringLiteral("The benchmark's group"));
        if (!inn.start() || !inn.feed(articles)) {
            std::fprintf(stderr, "%s\n", qPrintable(inn.errorString()));
            return 1;
        }
        // INN refuses a few corpus messages that lack a header it requires:
        // the first pipelined pass says how many it holds.
        PipelinedNntpClient probe;
        const int expected = probe.fetchGroup(inn.port(), NewsGroupName.toLatin1());
        if (expected <= 0) {
            std::fprintf(stderr, "the pipelined client could not read the group\n");
            return 1;
        }
        std::printf("%d articles of %d fed\n", expected, count);
        BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
        const ProgramSide ours = addProgramSide(
                bench, runner, QStringLiteral("Q  the program, NNTP"), QStringLiteral("nntp-"),
                accountLine(QStringLiteral("news"), Account::Nntp, inn.port(), QString(), QString()),
                expected);
        const int pipelined = bench.addTimedSide(
                QStringLiteral("N  pipelined client, ARTICLE of each"), [&](int) {
                    PipelinedNntpClient client;
                    const int got = client.fetchGroup(inn.port(), NewsGroupName.toLatin1());
                    if (got != expected)
                        std::fprintf(stderr, "the pipelined client read %d articles\n", got);
                    return got == expected;
                });
        if (!bench.run())
            return 1;
        printProgramFigures(bench, ours.time, ours.cpu, ours.peak, expected);
        bench.print(pipelined, benchRate(bench, pipelined, expected, QStringLiteral("articles/s")));
        printRatios("Q / N", ratiosOf(bench, ours.time, pipelined), 2.0);
    }
    std::printf("\nload average at the end: %s\n",
                qPrintable(loadAverage()));
    return 0;
}
