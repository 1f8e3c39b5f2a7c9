/*
 * Each override first asks whether its path or descriptor is in scope, then lets shouldFail()
 * count the call and decide. A failed call returns -1 with errno set and skips the real operation,
 * except close, which still closes. open() fills the descriptor set that later calls are matched
 * against, so a path filter has to be set before the files it names are opened.
 */
#include "support/FailingFileOperations.h"

#include <cerrno>

FailingFileOperations::FailingFileOperations(Operations operations, int error)
    : m_operations(operations), m_error(error)
{ }

void FailingFileOperations::setPathFilter(const QByteArray &substring)
{
    m_pathFilter = substring;
}

void FailingFileOperations::setPassedCalls(int count)
{
    m_passedCalls = count;
}

void FailingFileOperations::setFailureLimit(int count)
{
    m_failureLimit = count;
}

bool FailingFileOperations::pathAffected(const QByteArray &path) const
{
    return m_pathFilter.isEmpty() || path.contains(m_pathFilter);
}

bool FailingFileOperations::descriptorAffected(int fd) const
{
    // Without a filter the set stays empty and is not consulted.
    return m_pathFilter.isEmpty() || m_descriptors.contains(fd);
}

bool FailingFileOperations::shouldFail(Operation operation)
{
    if (!m_operations.testFlag(operation))
        return false;
    // Operations not chosen have returned by now, so they never use up the window. With 2 passed
    // calls and a limit of 1, calls 1 and 2 pass, call 3 fails and call 4 passes.
    if (++m_calls <= m_passedCalls)
        return false;
    if (m_failureLimit >= 0 && m_failures >= m_failureLimit)
        return false;
    ++m_failures;
    errno = m_error;
    return true;
}

int FailingFileOperations::open(const QByteArray &path, int flags, int mode)
{
    if (!pathAffected(path))
        return FileOperations::open(path, flags, mode);
    if (shouldFail(Open))
        return -1;
    const int fd = FileOperations::open(path, flags, mode);
    if (fd >= 0 && !m_pathFilter.isEmpty())
        m_descriptors.insert(fd);
    return fd;
}

qint64 FailingFileOperations::write(int fd, const char *data, qint64 size)
{
    if (descriptorAffected(fd) && shouldFail(Write))
        return -1;
    return FileOperations::write(fd, data, size);
}

int FailingFileOperations::fsync(int fd)
{
    if (descriptorAffected(fd) && shouldFail(Sync))
        return -1;
    return FileOperations::fsync(fd);
}

int FailingFileOperations::close(int fd)
{
    // Asked before the removal, which would make a filtered descriptor look unaffected. The number
    // is forgotten even when the close fails, since the system may reuse it for an unrelated file.
    const bool affected = descriptorAffected(fd);
    m_descriptors.remove(fd);
    if (affected && shouldFail(Close)) {
        // close(2) frees the descriptor even when it reports an error.
        FileOperations::close(fd);
        // The real close may have changed errno.
        errno = m_error;
        return -1;
    }
    return FileOperations::close(fd);
}

int FailingFileOperations::rename(const QByteArray &from, const QByteArray &to)
{
    if (pathAffected(to) && shouldFail(Rename))
        return -1;
    return FileOperations::rename(from, to);
}

qint64 FailingFileOperations::pwrite(int fd, const char *data, qint64 size, qint64 offset)
{
    if (descriptorAffected(fd) && shouldFail(PositionalWrite))
        return -1;
    return FileOperations::pwrite(fd, data, size, offset);
}

int FailingFileOperations::ftruncate(int fd, qint64 length)
{
    if (descriptorAffected(fd) && shouldFail(Truncate))
        return -1;
    return FileOperations::ftruncate(fd, length);
}

int FailingFileOperations::unlink(const QByteArray &path)
{
    if (pathAffected(path) && shouldFail(Unlink))
        return -1;
    return FileOperations::unlink(path);
}
