#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Exclusive use of a mail spool file, taken the way mail delivery agents
// take it, so a delivery never writes while the file is read and emptied:
// first the dotlock "<path>.lock" (made with O_EXCL; one older than five
// minutes is left over from a crash and is removed), then an fcntl write
// lock over the whole file on a descriptor kept open while locked. Where the
// spool's directory does not let us make the dotlock (a system spool
// directory writable by the mail group only) the fcntl lock alone guards it,
// as delivery agents there rely on it too.
//
// The content is read and emptied through the locked descriptor: POSIX
// drops every fcntl lock a process holds on a file as soon as any of its
// descriptors for that file is closed, so opening the file a second time
// would silently give the lock away.
class SpoolLock
{
public:
    explicit SpoolLock(const QString &path);
    ~SpoolLock();
    SpoolLock(const SpoolLock &) = delete;
    SpoolLock &operator=(const SpoolLock &) = delete;

    // Tries both locks for up to timeoutMs milliseconds; false, holding
    // nothing, when another process keeps either one.
    [[nodiscard]] bool lock(int timeoutMs);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    // While locked: the whole content, or nothing when it cannot be read.
    std::optional<QByteArray> readAll();
    // While locked: empties the file in place, keeping it with its owner
    // and mode, and syncs it.
    [[nodiscard]] bool truncate();

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    enum class DotLock { Taken, Busy, NotPossible, Failed };
    DotLock takeDotLock();

    QString m_path;
    QByteArray m_lockPath;
    int m_fd = -1;
    bool m_dotLocked = false;
    QString m_error;
};
