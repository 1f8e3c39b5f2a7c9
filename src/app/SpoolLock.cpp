/*
 * Holds a spool file with a dotlock and an fcntl lock together, and reads or empties it through
 * the descriptor that carries the latter. lock tries for both in rounds, giving the dotlock back
 * whenever the fcntl lock is busy, until it has them or time runs out. m_fd tells whether the file
 * is locked, and m_dotLocked whether there is a dotlock of ours to remove.
 */
#include "app/SpoolLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A dotlock older than this was left by a process that died holding it;
// delivery agents use the same age.
constexpr time_t StaleDotLockSeconds = 300;
// With a timeout of 250 ms, tries start at about 0, 100, 200 and 300 ms, and the last one gives
// up.
constexpr int RetryPauseMs = 100;

// Reads errno, so it has to run before another system call can change it.
QString systemError(const char *operation, const QString &path)
{
    return QStringLiteral("%1 %2: %3")
            .arg(QLatin1String(operation), path, QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

SpoolLock::SpoolLock(const QString &path)
    : m_path(path), m_lockPath(QFile::encodeName(path + QStringLiteral(".lock")))
{ }

SpoolLock::~SpoolLock()
{
    unlock();
}

SpoolLock::DotLock SpoolLock::takeDotLock()
{
    // O_EXCL makes the test for an existing lock and its creation one step, so two processes
    // cannot both succeed.
    const int fd = ::open(m_lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // The file's existence is the lock, so a failed write of the pid is ignored.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        (void)!::write(fd, pid.constData(), size_t(pid.size()));
        ::close(fd);
        return DotLock::Taken;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS)
        return DotLock::NotPossible;
    if (errno != EEXIST) {
        m_error = systemError("create", QFile::decodeName(m_lockPath));
        return DotLock::Failed;
    }
    struct stat info {};
    // A stale lock is removed but still reported as Busy; the next round must win it through
    // O_EXCL like everyone else.
    if (::stat(m_lockPath.constData(), &info) == 0
        && std::time(nullptr) - info.st_mtime > StaleDotLockSeconds) {
        ::unlink(m_lockPath.constData());
    }
    return DotLock::Busy;
}

bool SpoolLock::lock(int timeoutMs)
{
    if (isLocked())
        return true;
    m_error.clear();
    const QByteArray path = QFile::encodeName(m_path);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const DotLock dot = takeDotLock();
        if (dot == DotLock::Failed)
            return false;
        if (dot != DotLock::Busy) {
            m_dotLocked = dot == DotLock::Taken;
            // A write lock needs a descriptor open for writing. Without O_CREAT, a missing spool
            // fails at once.
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                m_error = systemError("open", m_path);
                unlock();
                return false;
            }
            // The zeroed start and length cover the file to its end, however far it grows.
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(fd, F_SETLK, &whole) == 0) {
                m_fd = fd;
                return true;
            }
            // Worked out before close, which may overwrite errno.
            const bool busy = errno == EACCES || errno == EAGAIN;
            if (!busy)
                m_error = systemError("lock", m_path);
            ::close(fd);
            // Given up during the pause, so a program that holds the fcntl lock and wants the
            // dotlock can finish.
            if (m_dotLocked)
                ::unlink(m_lockPath.constData());
            m_dotLocked = false;
            if (!busy)
                return false;
        }
        // Tested after a try, so a timeout of 0 still makes one.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 is locked by another program").arg(m_path);
            return false;
        }
        QThread::msleep(RetryPauseMs);
    }
}

void SpoolLock::unlock()
{
    // Each part is released only if held, so repeated calls do nothing. The order is the reverse
    // of taking them.
    if (m_fd >= 0) {
        ::close(m_fd); // releases the fcntl lock
        m_fd = -1;
    }
    if (m_dotLocked) {
        ::unlink(m_lockPath.constData());
        m_dotLocked = false;
    }
}

std::optional<QByteArray> SpoolLock::readAll()
{
    if (!isLocked())
        return std::nullopt;
    QByteArray data;
    char buffer[65536];
    // pread takes its own offset, so every call reads from the start.
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = systemError("read", m_path);
            return std::nullopt;
        }
        // An empty spool gives an empty array, distinct from the nullopt of a failure.
        if (got == 0)
            return data;
        data.append(buffer, qsizetype(got));
        offset += got;
    }
}

bool SpoolLock::truncate()
{
    if (!isLocked())
        return false;
    // Shrinking the file in place keeps the same inode, and with it the lock. After false the file
    // may already be empty, when only the sync failed.
    if (::ftruncate(m_fd, 0) != 0 || ::fsync(m_fd) != 0) {
        m_error = systemError("empty", m_path);
        return false;
    }
    return true;
}
