#include "support/FetchingProgram.h"

#include "app/ConfigDirectory.h"
#include "store/IndexEntry.h"
#include "support/ConfigFiles.h"
#include "support/ThreadCpuTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

bool FetchingProgram::writeAccount(int type, quint16 port, const QString &user)
{
    // name, host, user, an empty password (the keyring holds it), then id
    // 1, the type, the port and a transfer interval the first tick finds
    // due, since the account never transferred.
    const QByteArray line = "fetching\t127.0.0.1\t" + user.toUtf8() + "\t\tA1\tT"
            + QByteArray::number(type) + "\tP" + QByteArray::number(port) + "\tE600\tX1";
    // The servers are on loopback, which a machine without other networks
    // may report as no connection; the question whether to be the desktop's
    // mail and news client was answered at an earlier start.
    return writeEarlierRunStores()
            && writeConfigFile(QStringLiteral("Accounts/Index"), "1\n" + line + "\nend\n")
            && writeConfigFile(QStringLiteral("Config"),
                               "AskDefaultMailClient=false\nAskDefaultNewsClient=false\n"
                               "IgnoreOnlineStatus=true\nend\n");
}

FetchingProgram::FetchingProgram(const QString &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUN_WITH_HOOKS_KEYRING"),
                       QStringLiteral("account-1=") + password);
    m_process.setProcessEnvironment(environment);
    // Nothing is read from its standard output: it is dropped so that the
    // pipe can never fill and stop the program.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(errorPath());
    m_process.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/run_with_hooks"), QStringList());
    m_process.waitForStarted(30000);
}

FetchingProgram::~FetchingProgram()
{
    if (isRunning())
        kill();
}

int FetchingProgram::storedCount()
{
    const QDir groups(configDirectory() + QStringLiteral("/Groups"));
    qint64 bytes = 0;
    for (const QString &entry : groups.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        struct stat info;
        const QByteArray path = QFile::encodeName(groups.filePath(entry) + QStringLiteral("/Index"));
        if (::stat(path.constData(), &info) == 0)
            bytes += info.st_size;
    }
    return int(bytes / IndexEntry::Size);
}

bool FetchingProgram::waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (!isRunning() || clock.elapsed() > milliseconds)
            return done();
        QThread::msleep(5);
    }
    return true;
}

bool FetchingProgram::waitForSettledCount(int count, int quietMilliseconds, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    if (!waitUntil([count] { return storedCount() >= count; }, milliseconds))
        return false;
    int last = storedCount();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMilliseconds) {
        if (!isRunning() || clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
        const int now = storedCount();
        if (now != last) {
            last = now;
            quiet.restart();
        }
    }
    return true;
}

double FetchingProgram::cpuSeconds() const
{
    return processCpuSeconds(m_process.processId());
}

void FetchingProgram::kill()
{
    m_process.kill();
    m_process.waitForFinished(30000);
}

bool FetchingProgram::terminate(int milliseconds)
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return m_process.waitForFinished(milliseconds) && m_process.exitStatus() == QProcess::NormalExit;
}

QString FetchingProgram::errorPath()
{
    return QDir::temp().filePath(QStringLiteral("fetching-program.stderr"));
}

QByteArray FetchingProgram::standardError()
{
    QFile file(errorPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
