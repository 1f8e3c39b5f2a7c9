#include "app/ConfigDirectory.h"
#include "support/ConfigFiles.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/ThreadCpuTime.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace {

// The program's own run with hooks (tests/program/helpers/run_with_hooks.cpp):
// it tells what boxes it shows and what it opens, and takes commands.
class Child
{
public:
    explicit Child(const QStringList &arguments = {},
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/run_with_hooks"), arguments);
    }

    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for the first line from index `from` on that starts with
    // prefix and holds part; returns its index, or -1 after the time-out.
    qsizetype waitForLine(const QString &prefix, const QString &part = QString(),
                          int milliseconds = 20000, qsizetype from = 0)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (qsizetype i = from; i < m_lines.size(); ++i) {
                if (m_lines.at(i).startsWith(prefix) && m_lines.at(i).contains(part))
                    return i;
            }
            const qint64 left = milliseconds - clock.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return -1;
            m_process.waitForReadyRead(int(qMin<qint64>(left, 200)));
            readLines();
        }
    }

    void send(const QByteArray &command) { m_process.write(command + '\n'); }

    // Sends a command and waits until the child has carried it out.
    bool run(const QByteArray &command, int milliseconds = 20000)
    {
        send(command);
        const qsizetype before = m_lines.size();
        return waitForLine(QStringLiteral("done ") + QString::fromLatin1(command.split(' ').first()),
                           QString(), milliseconds, before)
                >= 0;
    }

    void terminate() { ::kill(pid_t(m_process.processId()), SIGTERM); }
    // A crash: no quit step runs.
    bool killNow()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        return m_process.waitForFinished(10000);
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    qint64 processId() const { return m_process.processId(); }

    // True when the child ended by itself within the time.
    bool endsWithin(int milliseconds)
    {
        const bool ended = m_process.waitForFinished(milliseconds);
        readLines();
        return ended && m_process.exitStatus() == QProcess::NormalExit;
    }

    int exitCode() const { return m_process.exitCode(); }
    QByteArray standardError() { return m_process.readAllStandardError(); }
    const QStringList &lines() const { return m_lines; }
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }

private:
    void readLines()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

QString runtimeDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// The listener's socket and lock and the run's own lock file.
QStringList instanceFiles()
{
    return QDir(runtimeDirectory())
            .entryList({QStringLiteral("drovantel-Tovrel*")},
                       QDir::Files | QDir::System | QDir::Hidden);
}

// Every file of the configuration directory with its bytes.
QMap<QString, QByteArray> directoryContents(const QString &directory)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.insert(QDir(directory).relativeFilePath(path), readFileBytes(path));
    }
    return contents;
}

bool finishesWithin(QProcess &process, int milliseconds)
{
    return process.waitForFinished(milliseconds) && process.exitStatus() == QProcess::NormalExit;
}

// The private folders of files handed to other programs in the run's
// temporary base (the runtime folder).
QStringList openedFolders()
{
    return QDir(runtimeDirectory())
            .entryList({QStringLiteral("tovrel-opened.*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The directory search's trust bundles anywhere in the runtime folder or
// the temporary folder.
QStringList trustBundles()
{
    QStringList found;
    for (const QString &base : {runtimeDirectory(), qEnvironmentVariable("TMPDIR")}) {
        QDirIterator it(base, {QStringLiteral("quillomar-ldap-ca-*.pem")},
                        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
    }
    return found;
}

// The run's own: the start-up stores and a little calendar of count
// daily entries begun in 2024, each with an alarm long past when
// withAlarms.
QByteArray eventsFile(int count, bool withAlarms)
{
    QByteArray text = QByteArray::number(count) + '\n';
    text.reserve(count * 160);
    for (int id = 1; id <= count; ++id) {
        text += "event " + QByteArray::number(id)
                + "\nflags 0\ncompleted 0\npriority 0\ncategory 0\n"
                  "start 20240101 0900\nend 20240101 1000\n";
        if (withAlarms)
            text += "alarm 20240101 0800\n";
        text += "subject Stand-up " + QByteArray::number(id)
                + "\nrecur D1\nreminder 1 hour\nrecurduration N\nendevent\n";
    }
    return text + "end\n";
}

QString mimeAppsList()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/mimeapps.list");
}

// Every file created, written, renamed or removed in a directory tree (as
// it stands when the watch starts) from then on.
class DirectoryWriteWatch
{
public:
    explicit DirectoryWriteWatch(const QString &directory)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        add(directory);
        QDirIterator it(directory, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            add(it.next());
    }
    ~DirectoryWriteWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isWatching() const { return m_fd >= 0 && !m_failed; }

    QStringList changedFiles()
    {
        QStringList changed;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                const QString path = m_directories.value(event->wd) + QLatin1Char('/') + name;
                if (!changed.contains(path))
                    changed.append(path);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return changed;
    }

private:
    void add(const QString &directory)
    {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(directory).constData(),
                                         IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO
                                                 | IN_MOVED_FROM | IN_DELETE);
        if (wd < 0)
            m_failed = true;
        else
            m_directories.insert(wd, directory);
    }

    int m_fd;
    bool m_failed = false;
    QHash<int, QString> m_directories;
};

} // namespace

// Real processes of the program through their start-up and quit when
// something goes wrong: a question open while a later start hands over,
// SIGTERM in the middle of the start-up, a damaged configuration file and a
// store that can no longer be written.
class TestStartupAndQuit : public QObject
{
    Q_OBJECT

private:
    QString m_directory;

    void writeConfig(const QByteArray &content)
    {
        QVERIFY(writeFileBytes(configStorePath(), content));
    }

    // A run without start-up questions whose user trusts an authority of
    // their own, so a directory search writes its trust bundle.
    void trustingAuthority(QProcessEnvironment &environment)
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        TestCertificates certificates;
        QVERIFY2(certificates.create(m_directory + QStringLiteral("-certificates")),
                 qPrintable(certificates.errorString()));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSL_CERT_FILE"), certificates.caCertificatePath());
    }

    // Starts the program on a calendar of 60,000 entries, with or without
    // past-due alarms, until the first tick has shown what fell due; the
    // processor time it used by then.
    void startWithEvents(bool withAlarms, double &seconds)
    {
        QVERIFY(writeFileBytes(m_directory + QStringLiteral("/Events"),
                               eventsFile(60000, withAlarms)));
        Child child;
        // A start-up of that calendar under the sanitizers takes a while.
        QVERIFY(child.run("due", 120000));
        if (withAlarms) {
            QElapsedTimer clock;
            clock.start();
            while (!child.lines().contains(QStringLiteral("due 60000"))) {
                QVERIFY2(clock.elapsed() < 240000, "the alarms were not shown");
                QTest::qWait(200);
                QVERIFY(child.run("due", 120000));
            }
        } else {
            // Past the first tick, which finds nothing due.
            QTest::qWait(1500);
            QVERIFY(child.run("due"));
            QVERIFY(child.lines().contains(QStringLiteral("due 0")));
        }
        seconds = processCpuSeconds(child.processId());
        QVERIFY(seconds > 0);
        qInfo("%s alarms: %.2f s of processor time", withAlarms ? "with" : "without", seconds);
        child.terminate();
        QVERIFY(child.endsWithin(60000));
    }

private slots:
    void initTestCase()
    {
        m_directory = configDirectory();
        QVERIFY(!m_directory.isEmpty());
    }

    void init()
    {
        QVERIFY(QDir(m_directory).removeRecursively());
        QVERIFY(QDir().mkpath(m_directory));
        QVERIFY(writeEarlierRunStores());
        QFile::remove(mimeAppsList());
        // What a child killed by a failed row left behind.
        for (const QString &name : instanceFiles())
            QFile::remove(runtimeDirectory() + QLatin1Char('/') + name);
    }

    void handOffDuringStartupQuestionIsCarriedOut_data()
    {
        QTest::addColumn<QList<QStringList>>("handOffs");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("mailto url")
                << QList<QStringList>{{QStringLiteral("-url"),
                                       QStringLiteral("mailto:a@example.org")}}
                << QStringList{QStringLiteral("mailto:a@example.org")};
        QTest::newRow("two hand-offs keep their order")
                << QList<QStringList>{{QStringLiteral("-url"),
                                       QStringLiteral("mailto:a@example.org")},
                                      {QStringLiteral("-email"), QStringLiteral("b@example.org")}}
                << QStringList{QStringLiteral("mailto:a@example.org"),
                               QStringLiteral("mailto:b@example.org")};
    }

    // The later start is told its message was taken while the first still
    // asks its start-up question; the first carries it out once started.
    void handOffDuringStartupQuestionIsCarriedOut()
    {
        QFETCH(QList<QStringList>, handOffs);
        QFETCH(QStringList, opened);
        writeConfig("AskDefaultNewsClient=false\nend\n");

        Child first;
        QVERIFY(first.waitForLine(QStringLiteral("box "), QStringLiteral("default mail client"))
                >= 0);
        for (const QStringList &arguments : handOffs) {
            QProcess second;
            second.start(QStringLiteral(QUILLOMAR_BINARY), arguments);
            QVERIFY(finishesWithin(second, 15000));
            QCOMPARE(second.exitCode(), 0);
        }
        // Held, not lost and not yet acted on: start-up is not complete.
        first.waitForLine(QStringLiteral("opened "), QString(), 500);
        QVERIFY(first.linesStartingWith(QStringLiteral("opened ")).isEmpty());

        first.send("answer 2");
        QVERIFY(first.waitForLine(QStringLiteral("opened "), opened.last()) >= 0);
        QStringList urls;
        for (const QString &line : first.linesStartingWith(QStringLiteral("opened ")))
            urls.append(line.mid(7));
        QCOMPARE(urls, opened);

        first.terminate();
        QVERIFY(first.endsWithin(10000));
        QCOMPARE(first.exitCode(), 0);
    }

    void sigtermDuringStartupQuestionEndsInOrder_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("question");
        QTest::newRow("mail client question")
                << QByteArray("AskDefaultNewsClient=false\nend\n")
                << QStringLiteral("default mail client");
        QTest::newRow("news client question")
                << QByteArray("AskDefaultMailClient=false\nend\n")
                << QStringLiteral("default news client");
    }

    void sigtermDuringStartupQuestionEndsInOrder()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, question);
        writeConfig(config);

        Child child;
        QVERIFY(child.waitForLine(QStringLiteral("box "), question) >= 0);
        QVERIFY(!instanceFiles().isEmpty());
        // A change made before the signal must reach the file.
        QVERIFY(child.run("set TrimLogs=4321"));
        child.terminate();
        QVERIFY(child.endsWithin(10000));
        QCOMPARE(child.exitCode(), 0);

        QCOMPARE(child.linesStartingWith(QStringLiteral("box ")).size(), 1);
        QCOMPARE(instanceFiles(), QStringList());
        // Nothing was handed out, and no private folder for it stays.
        QCOMPARE(openedFolders(), QStringList());
        const QByteArray saved = readFileBytes(configStorePath());
        QVERIFY(saved.contains("TrimLogs=4321\n"));
        QVERIFY(saved.endsWith("end\n"));
        // The unanswered question counts as declined.
        QVERIFY(!QFile::exists(mimeAppsList()));
    }

    void damagedConfigWithoutBackupIsKeptAndReportedOnce_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("no end line")
                << QByteArray("AskDefaultMailClient=false\nAskDefaultNewsClient=false\n"
                              "TrimLogs=77\n");
        static const char binary[] = "\x7f" "ELF\x02\x01\x01\0\0\0AskDefaultMailClient=false\n"
                                     "\xff\xfe\x90\x90\0end";
        QTest::newRow("binary garbage") << QByteArray(binary, sizeof(binary) - 1);
        QTest::newRow("zero bytes") << QByteArray();
    }

    void damagedConfigWithoutBackupIsKeptAndReportedOnce()
    {
        QFETCH(QByteArray, damaged);
        writeConfig(damaged);

        Child child({QStringLiteral("-url"), QStringLiteral("mailto:started@example.org")});
        // Defaults in use: both default-client questions are asked.
        QVERIFY(child.waitForLine(QStringLiteral("box "), QStringLiteral("default mail client"))
                >= 0);
        child.send("answer 2");
        QVERIFY(child.waitForLine(QStringLiteral("box "), QStringLiteral("default news client"))
                >= 0);
        child.send("answer 2");
        QVERIFY(child.waitForLine(QStringLiteral("opened mailto:started@example.org")) >= 0);
        const QString kept = configStorePath() + QStringLiteral(".damaged");
        QVERIFY(child.waitForLine(QStringLiteral("box "), kept) >= 0);
        child.send("answer 1");
        // Told once: later ticks do not repeat it.
        QTest::qWait(2500);
        child.terminate();
        QVERIFY(child.endsWithin(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.linesStartingWith(QStringLiteral("box ")).size(), 3);
        QCOMPARE(readFileBytes(kept), damaged);
    }

    // Every folder made at a first start fails alike: one message for the
    // whole store, and none more for the flushes that fail after it.
    void storeUnwritableFromTheStartIsOneMessage()
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RUN_WITH_HOOKS_FAIL_WRITES"),
                           m_directory + QStringLiteral("/Groups/"));

        Child child({QStringLiteral("-url"), QStringLiteral("mailto:started@example.org")},
                    environment);
        QVERIFY(child.waitForLine(QStringLiteral("opened mailto:started@example.org")) >= 0);
        QVERIFY(child.waitForLine(QStringLiteral("box "), QStringLiteral("Unable to write")) >= 0);
        child.send("answer 1");
        // Past the next five-second flush, which fails again.
        QTest::qWait(7000);
        QCOMPARE(child.linesStartingWith(QStringLiteral("box ")).size(), 1);

        child.terminate();
        QVERIFY(child.endsWithin(10000));
        QVERIFY(child.exitCode() != 0);
        const QByteArray errors = child.standardError();
        QCOMPARE(errors.count("Unable to write group details to group"), 1);
        QVERIFY2(errors.contains("Unable to write groups file"), errors.constData());
    }

    // An identity removed in Tools > Identities and confirmed stays removed
    // when the program is killed at once, before any periodic save.
    void removedIdentityStaysRemovedAfterAKill()
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        QVERIFY(writeConfigFile(QStringLiteral("Identities/Index"),
                                "2\n1\tMe\tme@example.org\t\t\t\tF1\n"
                                "2\tTemp Person\ttemp@example.org\t\t\t\tF0\nend\n"));
        Child child;
        child.send("remove-identity Temp Person");
        QVERIFY(child.waitForLine(QStringLiteral("box "),
                                  QStringLiteral("remove the identity 'Temp Person'"))
                >= 0);
        const qsizetype asked = child.lines().size();
        child.send("answer 1");
        QVERIFY(child.waitForLine(QStringLiteral("done remove-identity"), QString(), 20000, asked)
                >= 0);
        QVERIFY(child.killNow());
        const QByteArray written = configFileBytes(QStringLiteral("Identities/Index"));
        QVERIFY2(written.contains("\tMe\t") && !written.contains("Temp Person"),
                 written.constData());
    }

    void handedOutFilesGoAtQuit_data()
    {
        QTest::addColumn<bool>("sigterm");
        QTest::newRow("quit") << false;
        QTest::newRow("SIGTERM") << true;
    }

    // An opened attachment and the directory search's trust bundle (the
    // user trusts an authority of their own) go when the program quits,
    // by a quit or a SIGTERM, and their private folder with them; nothing
    // of them was ever in the temporary folder.
    void handedOutFilesGoAtQuit()
    {
        QFETCH(bool, sigterm);
        QProcessEnvironment environment;
        trustingAuthority(environment);
        QVERIFY(!QTest::currentTestFailed());

        Child child({}, environment);
        QVERIFY(child.run("hand-out report.pdf"));
        const QStringList handed = child.linesStartingWith(QStringLiteral("handed "));
        QCOMPARE(handed.size(), 1);
        const QString path = handed.first().mid(7);
        QVERIFY(QFileInfo::exists(path));
        // Port 1: nothing listens, the search fails after writing its bundle.
        QVERIFY(child.run("ldap-connect 1"));
        const QStringList bundles = trustBundles();
        QCOMPARE(bundles.size(), 1);
        QVERIFY2(bundles.first().startsWith(runtimeDirectory() + QStringLiteral("/tovrel-opened.")),
                 qPrintable(bundles.first()));

        if (sigterm)
            child.terminate();
        else
            child.send("quit");
        QVERIFY(child.endsWithin(10000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(trustBundles(), QStringList());
        QCOMPARE(openedFolders(), QStringList());
    }

    // A run killed in the middle of a directory search leaves its bundle
    // in the private folder only, and the next start removes it.
    void killedSearchLeavesNoBundle()
    {
        QProcessEnvironment environment;
        trustingAuthority(environment);
        QVERIFY(!QTest::currentTestFailed());
        {
            Child killed({}, environment);
            QVERIFY(killed.run("ldap-connect 1"));
            killed.kill();
        }
        const QStringList left = trustBundles();
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().startsWith(runtimeDirectory() + QStringLiteral("/tovrel-opened.")));

        Child next;
        QVERIFY(next.run("due"));
        QCOMPARE(trustBundles(), QStringList());
        next.terminate();
        QVERIFY(next.endsWithin(10000));
        QCOMPARE(openedFolders(), QStringList());
    }


    // Sixty thousand daily entries whose alarms fell due while the program
    // was not running: the start that shows them all costs less than twice
    // the start of the same calendar without alarms (processor time, which
    // other processes on the machine change less than the clock's; each side
    // the better of two starts, taken in turns, so that a busy moment of the
    // machine does not fall on one side only).
    void pastDueAlarmsAtStartInLinearTime()
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        double without = 0;
        double with = 0;
        for (int round = 0; round < 2; ++round) {
            double seconds = 0;
            startWithEvents(false, seconds);
            QVERIFY(!QTest::currentTestFailed());
            without = round == 0 ? seconds : qMin(without, seconds);
            startWithEvents(true, seconds);
            QVERIFY(!QTest::currentTestFailed());
            with = round == 0 ? seconds : qMin(with, seconds);
        }
        QVERIFY2(with < 2 * without,
                 qPrintable(QStringLiteral("%1 s with alarms, %2 s without").arg(with).arg(without)));
    }

    // A SIGTERM while those alarms are taken ends the run within seconds.
    void sigtermDuringPastDueAlarms()
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        QVERIFY(writeFileBytes(m_directory + QStringLiteral("/Events"), eventsFile(60000, true)));
        Child child;
        // Answered once the start-up is done; the alarms fall due at the
        // first tick, a second later, and take longer than that.
        QVERIFY(child.run("due", 120000));
        QTest::qWait(1100);
        QElapsedTimer clock;
        clock.start();
        child.terminate();
        QVERIFY(child.endsWithin(30000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(instanceFiles(), QStringList());
    }

    // A run that changes nothing writes nothing, neither at its start nor
    // at its quit, and its SIGTERM ends it at once, even on a disk so busy
    // with other programs' writes that every sync takes one and a half
    // seconds: the catalogues of accounts, identities and mailing lists
    // were rewritten at every quit and their backups at every start, two
    // syncs each.
    void sigtermQuitIsQuick()
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        QVERIFY(writeConfigFile(QStringLiteral("Accounts/Index"),
                                "3\nmail\t127.0.0.1\tme\t\tA1\tT2\tP1\n"
                                "news\t127.0.0.1\tme\t\tA2\tT3\tP1\n"
                                "out\t127.0.0.1\tme\t\tA3\tT5\tP1\nend\n"));
        // A first run makes what a start makes on its own and writes the
        // files in its own form; a second backs those up as they now are.
        for (int run = 0; run < 2; ++run) {
            Child earlier;
            QVERIFY(earlier.run("due"));
            QTest::qWait(2500);
            QVERIFY(earlier.run("due"));
            earlier.terminate();
            QVERIFY(earlier.endsWithin(20000));
            QCOMPARE(earlier.exitCode(), 0);
        }

        DirectoryWriteWatch watch(m_directory);
        QVERIFY(watch.isWatching());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RUN_WITH_HOOKS_SLOW_SYNCS"), QStringLiteral("1500"));
        Child child({}, environment);
        QVERIFY(child.run("due"));
        // Past the first tick and its saves.
        QTest::qWait(2500);
        QVERIFY(child.run("due"));
        QElapsedTimer clock;
        clock.start();
        child.terminate();
        QVERIFY(child.endsWithin(30000));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(watch.changedFiles(), QStringList());
    }

    void unwritableStoreDoesNotHoldUpTheQuit_data()
    {
        QTest::addColumn<bool>("waitForWarning");
        QTest::newRow("SIGTERM at once") << false;
        QTest::newRow("SIGTERM while the timer's warning is open") << true;
    }

    // Started under umask 022 on a directory an earlier run left readable
    // by others: afterwards no file in it is readable by anyone but the
    // user (the equivalent of "find -perm /044" is empty), and no folder
    // can be entered by others, whether it was there before, rewritten,
    // appended to or new (store bins, overviews, the Message-ID files).
    void configurationDirectoryIsPrivate()
    {
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");
        const QString stray = m_directory + QStringLiteral("/Groups/stray");
        QVERIFY(QDir().mkpath(stray));
        QVERIFY(writeFileBytes(stray + QStringLiteral("/Overview"), "left over\n"));
        for (const QString &path : QStringList{m_directory, m_directory + QStringLiteral("/Groups"), stray})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        for (const QString &path :
             QStringList{configStorePath(), m_directory + QStringLiteral("/Accounts/Index"),
                         stray + QStringLiteral("/Overview")})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);

        const mode_t umaskBefore = ::umask(022);
        const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        Child child({QStringLiteral("-url"), QStringLiteral("mailto:private@example.org")});
        ::umask(umaskBefore);
        QVERIFY(child.waitForLine(QStringLiteral("opened mailto:private@example.org")) >= 0);
        QVERIFY(child.run("store-message first"));
        QVERIFY(child.run("store-message second"));
        QVERIFY(child.run("touch-store"));
        QVERIFY(child.run("set TrimLogs=99"));
        child.terminate();
        QVERIFY(child.endsWithin(10000));
        QCOMPARE(child.exitCode(), 0);

        QStringList readable;
        int files = 0;
        QDirIterator it(m_directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st;
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            files += S_ISREG(st.st_mode) ? 1 : 0;
            if ((st.st_mode & 077) != 0)
                readable.append(QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8));
        }
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(m_directory).constData(), &st), 0);
        if ((st.st_mode & 077) != 0)
            readable.append(m_directory);
        QCOMPARE(readable, QStringList());
        // The run did write its store: bins, overviews, the Message-ID files.
        QVERIFY(files > 6);
        QVERIFY(QFile::exists(m_directory + QStringLiteral("/MsgIDs")));
    }

    // Nothing can be written any more (as root, through the file-operations
    // seam): the quit still ends, says why on standard error and exits with
    // a failure, and every file stays as it was.
    void unwritableStoreDoesNotHoldUpTheQuit()
    {
        QFETCH(bool, waitForWarning);
        writeConfig("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nend\n");

        Child child({QStringLiteral("-url"), QStringLiteral("mailto:started@example.org")});
        QVERIFY(child.waitForLine(QStringLiteral("opened mailto:started@example.org")) >= 0);
        // The first tick writes the new store's catalogue.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_directory + QStringLiteral("/Groups/Index")),
                                 15000);
        QVERIFY(child.run("fail-writes " + QFile::encodeName(m_directory)));
        QVERIFY(child.run("touch-store"));
        QVERIFY(child.run("set TrimLogs=99"));
        const QMap<QString, QByteArray> before = directoryContents(m_directory);

        if (waitForWarning) {
            QVERIFY(child.waitForLine(QStringLiteral("box "), QStringLiteral("Unable to write"))
                    >= 0);
        }
        QElapsedTimer clock;
        clock.start();
        child.terminate();
        QVERIFY(child.endsWithin(10000));
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(child.exitCode() != 0);
        const QByteArray errors = child.standardError();
        QVERIFY2(errors.contains("Unable to write groups file"), errors.constData());
        QVERIFY2(errors.contains("Unable to write configuration file"), errors.constData());
        // Each text once, however often it was tried.
        QCOMPARE(errors.count("Unable to write groups file"), 1);
        QCOMPARE(directoryContents(m_directory), before);
        QCOMPARE(instanceFiles(), QStringList());
    }
};

QUILLOMAR_TEST_MAIN(TestStartupAndQuit)
#include "tst_StartupAndQuit.moc"
