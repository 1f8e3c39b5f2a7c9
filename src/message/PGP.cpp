/*
 * Runs the outside GnuPG program for the rest of the program, one process at a time, and turns its
 * end into result codes, a key list or user texts. Each run creates a process, makes it the
 * current one in m_process, connects a pair of slots and hands it to execute, which waits in a
 * nested event loop. The slots store the output and clear m_process, and that clearing is the
 * signal that the run is over. Because calls can arrive during the wait, entry points that start a
 * process check m_process first. Passphrases are cached per user with a time stamp.
 */
#include "message/PGP.h"

#include "app/Config.h"
#include "app/LogFile.h"
#include "message/PGPProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Turns null by itself when the application object deletes the driver, so instance() cannot hand
// out a dangling pointer.
QPointer<PGP> g_pgp;
PGP::PassphrasePrompt g_prompt;
PGP::PassphrasePrompt g_desktopPrompt;
std::function<QDateTime()> g_clock;
PGPIdentityLookups g_identityLookups;

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTimeUtc();
}

} // namespace

PGP::PGP() = default;

PGP::~PGP()
{
    // A run still waiting is ended with the driver; its process is a child
    // and goes with it.
    if (m_process)
        m_process->disconnect(this);
}

PGP *PGP::instance()
{
    return g_pgp;
}

// Later calls return the same driver. The parent is set on every call, so a driver made before the
// application object existed is adopted by it on the next call.
PGP *createPGP()
{
    if (!g_pgp)
        g_pgp = new PGP;
    g_pgp->setParent(QCoreApplication::instance());
    return g_pgp;
}

void PGP::setPassphrasePrompt(PassphrasePrompt prompt)
{
    g_prompt = std::move(prompt);
}

void PGP::setDesktopPassphrasePrompt(PassphrasePrompt prompt)
{
    g_desktopPrompt = std::move(prompt);
}

void PGP::setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

void PGP::setIdentityLookups(const PGPIdentityLookups &lookups)
{
    g_identityLookups = lookups;
}

const PGPIdentityLookups &PGP::identityLookups()
{
    return g_identityLookups;
}

void PGP::prepare(PGPProcess *process) const
{
    if (!m_homeDirectory.isEmpty()) {
        // setProcessEnvironment replaces the whole environment, so the system's is copied first;
        // with GNUPGHOME alone the child would lose PATH and everything else.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GNUPGHOME"), m_homeDirectory);
        process->setProcessEnvironment(environment);
    }
    // Whatever GnuPG writes (its output file above all) is private to the
    // user from the moment it exists.
    process->setChildProcessModifier([] { ::umask(077); });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardOutput, process, &PGPProcess::slotReadStdout);
    connect(process, &QProcess::readyReadStandardError, process, &PGPProcess::slotReadStderr);
}

// The caller must have set m_process to this process and connected its slots beforehand. The
// caller deletes the process after the return, since a slot must not delete the sender whose
// signal it is handling.
void PGP::execute(PGPProcess *process, const QString &program, const QStringList &arguments,
                  const QString &passphrase)
{
    m_timedOut = false;
    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(30000)) {
        // The error slot has recorded the failure (and cleared the pointer);
        // nothing is written to a program that is not there.
        if (m_process == process)
            slotLaunchProcessError(QProcess::FailedToStart);
        return;
    }
    if (!passphrase.isEmpty()) {
        QByteArray bytes = passphrase.toLocal8Bit();
        process->write(bytes);
        bytes.fill('\0');
        process->waitForBytesWritten(30000);
    }
    // The passphrase is written without a line end, so the end of input is what tells the program
    // that it is complete.
    process->closeWriteChannel();

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    // An error that does not stop the process also ends the inner loop; the while condition then
    // sees a running process and an active timer and waits again.
    connect(process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The time-out counts from here, after starting and writing. The loop condition is tested
    // before the first exec because a short run may already have ended during waitForBytesWritten;
    // its finished signal would not come again.
    timer.start(m_timeout);
    // Timers, sockets and painting go on; keyboard and mouse wait, so the
    // user cannot start anything that would need this run's result.
    while (m_process == process && process->state() != QProcess::NotRunning && timer.isActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (m_process == process && process->state() != QProcess::NotRunning) {
        // Disconnected before the kill, so that the finished signal of the killed process cannot
        // reach the slots and overwrite the time-out result set below.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
        m_timedOut = true;
        m_output = process->takeOutput();
        m_errorOutput = process->takeErrorOutput();
        m_exitResult = -1;
        m_process = nullptr;
    } else if (m_process == process) {
        // Ended without the finished signal reaching us yet.
        process->disconnect(this);
        m_output = process->takeOutput();
        m_errorOutput = process->takeErrorOutput();
        m_exitResult = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 1;
        m_process = nullptr;
    }
}

// While another run is in progress the answer is the remembered one, false before the first test,
// and the test stays due for a later call.
bool PGP::isAvailable()
{
    if (m_availabilityTested || m_process)
        return m_available;
    auto *process = new PGPProcess(this);
    prepare(process);
    m_process = process;
    m_availabilityTested = true;
    connect(process, &QProcess::finished, this, &PGP::slotLaunchProcessExited);
    connect(process, &QProcess::errorOccurred, this, &PGP::slotLaunchProcessError);
    m_exitResult = 0;
    execute(process, m_program, {QStringLiteral("--version")}, QString());
    m_available = !m_timedOut && m_exitResult == 0;
    delete process;
    return m_available;
}

int PGP::run(const QString &program, const QStringList &arguments, const QString &passphrase)
{
    if (m_process)
        return ResultBusy;
    auto *process = new PGPProcess(this);
    prepare(process);
    m_process = process;
    m_exitResult = 0;
    m_output.clear();
    m_errorOutput.clear();
    connect(process, &QProcess::finished, this, &PGP::slotLaunchProcessExited);
    connect(process, &QProcess::errorOccurred, this, &PGP::slotLaunchProcessError);
    execute(process, program, arguments, passphrase);
    delete process;

    if (configBool(Cfg::LogGnuPGOutput) && !m_errorOutput.isEmpty()) {
        for (const QByteArray &line : m_errorOutput.split('\n')) {
            if (!line.isEmpty())
                writeGlobalLog(QStringLiteral("GNUPG: ") + QString::fromUtf8(line));
        }
    }
    // Tested before the exit result: a killed run also carries -1 there and would otherwise be
    // reported as an ordinary failure.
    if (m_timedOut)
        return ResultTimedOut;
    // The exit code only says that something failed; the status lines say what. Exit code 2 with a
    // bad passphrase reported gives 4, and with no known keyword gives 1.
    if (m_exitResult != 0) {
        const int result = statusResult(m_output);
        return result != 0 ? result : ResultFailed;
    }
    // Called for its logging alone; the result is dropped because the run succeeded.
    if (configBool(Cfg::LogGnuPGOutput))
        statusResult(m_output);
    return ResultSuccess;
}

// Works only when called from a slot, as it identifies the process by sender(). A signal from a
// process that is no longer current changes nothing.
void PGP::finishRun(int exitResult)
{
    auto *process = qobject_cast<PGPProcess *>(sender());
    if (!process || process != m_process)
        return;
    m_exitResult = exitResult;
    m_output = process->takeOutput();
    m_errorOutput = process->takeErrorOutput();
    m_process = nullptr;
}

// The exit code means nothing after a crash, so a crash counts as exit code 1.
void PGP::slotLaunchProcessExited(int exitCode, QProcess::ExitStatus exitStatus)
{
    finishRun(exitStatus == QProcess::NormalExit ? exitCode : 1);
}

void PGP::slotLaunchProcessError(QProcess::ProcessError error)
{
    // Only a failed start comes without a finished signal. After a crash that signal still
    // follows, and the remaining errors do not end the process.
    if (error != QProcess::FailedToStart)
        return;
    auto *process = qobject_cast<PGPProcess *>(sender());
    // execute also calls this directly, without a signal, and then there is no sender to ask.
    if (!process)
        process = m_process;
    if (!process || process != m_process)
        return;
    m_exitResult = -1;
    m_output = process->takeOutput();
    m_errorOutput.clear();
    m_process = nullptr;
}

QString PGP::errorText(int code) const
{
    switch (code) {
    case ResultSuccess:
        return QString();
    case ResultCannotLaunch:
        return tr("GnuPG cannot be launched");
    case ResultNoSecretKey:
        return tr("You do not have the required secret key");
    case ResultBadPassphrase:
        return tr("The passphrase you have entered is incorrect");
    case ResultInvalidRecipient:
        return configBool(Cfg::AlwaysTrust)
                ? tr("You do not have public keys for all of the recipients")
                : tr("You do not have (trusted) public keys for all of the recipients");
    case ResultBadSignature:
        return tr("The signature does not match the message content");
    case ResultNoPublicKey:
        return tr("You do not have the required public key");
    case ResultBusy:
        return tr("Another GnuPG operation is still running");
    case ResultTimedOut:
        return tr("GnuPG did not finish in time");
    case ResultRevokedKey:
        return tr("The key that made the signature has been revoked");
    default:
        // Shows the program's own exit result, not the code passed in: exit code 2 without a known
        // keyword arrives here as ResultFailed (1) but reads "(2)". The text must therefore be
        // fetched before another run changes m_exitResult.
        return tr("A GnuPG error has occurred (%1)").arg(m_exitResult);
    }
}

std::optional<QString> PGP::passphrase(const QString &user, QWidget *parent)
{
    QString p = cachedPassphrase(user);
    if (p.isEmpty()) {
        const PassphrasePrompt &prompt = g_prompt ? g_prompt : g_desktopPrompt;
        // An empty std::function throws when called, hence the test before the call.
        const bool ok = prompt && prompt(user, parent, &p);
        if (!ok)
            return std::nullopt;
    }
    // This also runs for a passphrase that came from the cache, so each use restarts its lifetime.
    // An empty answer is returned but not stored, since an empty cache result means "ask".
    if (!p.isEmpty() && configInt(Cfg::RememberPassphrases) != 0)
        m_passphrases.insert(user, CachedPassphrase{p, now()});
    return p;
}

QString PGP::cachedPassphrase(const QString &user)
{
    const auto it = m_passphrases.find(user);
    if (it == m_passphrases.end())
        return QString();
    // The setting is in minutes, the age in seconds: with 5 the limit is 300, so an entry aged 300
    // seconds is still returned and one aged 301 is erased.
    const qint64 limit = qint64(configInt(Cfg::RememberPassphrases)) * 60;
    if (it->stored.secsTo(now()) > limit) {
        m_passphrases.erase(it);
        return QString();
    }
    return it->passphrase;
}

void PGP::forgetPassphrase(const QString &user)
{
    m_passphrases.remove(user);
}

QList<PGPKey> PGP::listKeys()
{
    if (m_process)
        return m_keys;
    auto *process = new PGPProcess(this);
    prepare(process);
    m_process = process;
    connect(process, &QProcess::finished, this, &PGP::slotListKeysProcessExited);
    connect(process, &QProcess::errorOccurred, this, &PGP::slotListKeysProcessError);
    // Emptied before the run, so a listing that cannot start or times out gives an empty list
    // instead of an outdated one.
    m_keys.clear();
    execute(process, m_program,
            {QStringLiteral("--batch"), QStringLiteral("--with-colons"),
             QStringLiteral("--list-keys")},
            QString());
    delete process;
    return m_keys;
}

void PGP::slotListKeysProcessExited(int exitCode, QProcess::ExitStatus exitStatus)
{
    Q_UNUSED(exitCode);
    Q_UNUSED(exitStatus);
    auto *process = qobject_cast<PGPProcess *>(sender());
    if (!process || process != m_process)
        return;
    // The output is parsed whatever the exit code was. It goes straight into m_keys, leaving
    // m_output and m_exitResult as the previous run set them.
    m_keys = parseKeyListing(process->takeOutput());
    m_process = nullptr;
}

void PGP::slotListKeysProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    auto *process = qobject_cast<PGPProcess *>(sender());
    if (!process || process != m_process)
        return;
    m_process = nullptr;
}

// Falls back to the address both when no look-up is registered and when the look-up finds no user
// id.
QString PGP::gnupgUserFor(const QString &address) const
{
    if (g_identityLookups.gnupgUserId) {
        const QString user = g_identityLookups.gnupgUserId(address);
        if (!user.isEmpty())
            return user;
    }
    return address;
}
