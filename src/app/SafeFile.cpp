/*
 * Replaces files so that a reader finds either the old content or the complete new one. New data
 * goes to a sibling named with a trailing "~", is synced and closed, and is then renamed over the
 * target; the directory is synced last. A failure before the rename leaves the target untouched.
 * Creating, writing, syncing and renaming go through the FileOperations object in use, which
 * setCurrent can exchange, while comparing and removing the temporary file call the system
 * directly.
 */
#include "app/SafeFile.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
FileOperations g_realOperations;
FileOperations *g_operations = &g_realOperations;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A null out means the caller wants no text. The error number is passed by value, so the clean-up
// calls that follow cannot change what is reported.
void setError(QString *out, const QString &what, const QString &path, int error)
{
    if (out)
        *out = QStringLiteral("%1 '%2': %3").arg(what, path, systemError(error));
}
} // namespace

FileOperations::~FileOperations() = default;

int FileOperations::open(const QByteArray &path, int flags, int mode)
{
    // A signal may interrupt the open before it succeeds, so it is tried again. O_CLOEXEC keeps
    // the descriptor from being inherited by programs this process starts.
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

qint64 FileOperations::write(int fd, const char *data, qint64 size)
{
    return ::write(fd, data, size_t(size));
}

int FileOperations::fsync(int fd)
{
    return ::fsync(fd);
}

int FileOperations::close(int fd)
{
    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one that another thread has just opened.
    return ::close(fd);
}

int FileOperations::rename(const QByteArray &from, const QByteArray &to)
{
    return ::rename(from.constData(), to.constData());
}

qint64 FileOperations::pwrite(int fd, const char *data, qint64 size, qint64 offset)
{
    return ::pwrite(fd, data, size_t(size), off_t(offset));
}

int FileOperations::ftruncate(int fd, qint64 length)
{
    return ::ftruncate(fd, off_t(length));
}

int FileOperations::unlink(const QByteArray &path)
{
    return ::unlink(path.constData());
}

FileOperations &FileOperations::current()
{
    return *g_operations;
}

// Only the pointer is kept, so a replacement must stay alive until another call takes it out of
// use.
void FileOperations::setCurrent(FileOperations *operations)
{
    g_operations = operations ? operations : &g_realOperations;
}

// A rename changes the directory, not the file, so it is the directory that must be synced for the
// new name to survive a power cut.
bool syncDirectory(const QString &directory)
{
    const int fd
            = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = g_operations->fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Continues after short writes: if 4 of 10 bytes at offset 100 are taken, the next call writes 6
// at offset 104. On failure errno tells why, and the bytes already written stay.
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const qint64 done = g_operations->pwrite(fd, data, size, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        // No progress and no error would loop forever, so it counts as a full disk.
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        data += done;
        offset += done;
        size -= done;
    }
    return true;
}

// Like writeAllAt, but writes at the descriptor's own position and hands the error number back
// through error, which stays unchanged on success.
static bool writeAll(int fd, QByteArrayView data, int *error)
{
    const char *p = data.data();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 n = g_operations->write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    return writeFileAtomically(
            path, [&data](const FileContentSink &sink) { sink(data); }, error);
}

bool writeFileAtomically(const QString &path,
                         const std::function<void(const FileContentSink &)> &produce,
                         QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits beside the target because a rename is atomic only within one file
    // system.
    const QByteArray temporary = target + '~';
    const QString temporaryName = path + QLatin1Char('~');

    // Private whatever the old file had: a file that an earlier version or
    // another program left readable by others is narrowed by its next save.
    const mode_t mode = 0600;

    // O_TRUNC empties a "~" file left over from an interrupted save.
    const int fd = g_operations->open(temporary, O_WRONLY | O_CREAT | O_TRUNC, int(mode));
    if (fd < 0) {
        setError(error, QStringLiteral("Cannot create"), temporaryName, errno);
        return false;
    }
    // O_CREAT leaves an existing "~" file's mode alone; make it match.
    ::fchmod(fd, mode);

    // The first failed piece is the one reported; the producer may still
    // hand over more, which are dropped.
    int failure = 0;
    // The sink refers to locals of this function, so produce must not keep it after returning. Its
    // false result lets a producer stop early.
    produce([&](QByteArrayView piece) {
        if (failure == 0)
            writeAll(fd, piece, &failure);
        return failure == 0;
    });
    if (failure != 0) {
        setError(error, QStringLiteral("Cannot write"), temporaryName, failure);
        g_operations->close(fd);
        ::unlink(temporary.constData());
        return false;
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an empty or partial file.
    if (g_operations->fsync(fd) != 0) {
        setError(error, QStringLiteral("Cannot sync"), temporaryName, errno);
        g_operations->close(fd);
        ::unlink(temporary.constData());
        return false;
    }
    // Some file systems report a write error only here, so the old file is not replaced until the
    // close has succeeded.
    if (g_operations->close(fd) != 0) {
        setError(error, QStringLiteral("Cannot close"), temporaryName, errno);
        ::unlink(temporary.constData());
        return false;
    }
    if (g_operations->rename(temporary, target) != 0) {
        setError(error, QStringLiteral("Cannot replace"), path, errno);
        ::unlink(temporary.constData());
        return false;
    }
    // The new content is in place; a failed directory sync only weakens the
    // guarantee against a power cut, so it is not reported as a failure.
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

// True only for a regular file with a single link, no rights for group or others, and exactly
// these bytes. Mode 0644 gives 0644 & 077 = 044 and so false, which makes
// writeFileAtomicallyIfChanged rewrite the file as 0600. Errors also give false and cost just one
// extra write.
bool fileHolds(const QString &path, const QByteArray &data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat held;
    // Sizes are compared first, then the bytes, a block at a time.
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || (held.st_mode & 077) != 0
        || held.st_nlink != 1 || held.st_size != data.size())
        return false;
    constexpr qsizetype blockSize = 64 * 1024;
    const auto block = std::make_unique_for_overwrite<char[]>(size_t(blockSize));
    qsizetype offset = 0;
    // 150000 bytes are compared as 65536, 65536 and 18928. A short read advances by what arrived;
    // an early end means the file has shrunk.
    while (offset < data.size()) {
        const qsizetype wanted = qMin(blockSize, data.size() - offset);
        const ssize_t got = ::pread(fd, block.get(), size_t(wanted), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || std::memcmp(block.get(), data.constData() + offset, size_t(got)) != 0)
            return false;
        offset += got;
    }
    // Grown since the size was taken: not the bytes read.
    char extra;
    return ::pread(fd, &extra, 1, off_t(offset)) == 0;
}

// When the file already matches, nothing is written and error is left as it was.
bool writeFileAtomicallyIfChanged(const QString &path, const QByteArray &data, QString *error)
{
    return fileHolds(path, data) || writeFileAtomically(path, data, error);
}

// For a source file that is already complete. It must be on the target's file system, keeps its
// own mode, and stays in place when a step fails.
bool replaceFileAtomically(const QString &source, const QString &target, QString *error)
{
    const QByteArray from = QFile::encodeName(source);
    const int fd = g_operations->open(from, O_RDONLY, 0);
    if (fd < 0) {
        setError(error, QStringLiteral("Cannot open"), source, errno);
        return false;
    }
    if (g_operations->fsync(fd) != 0) {
        setError(error, QStringLiteral("Cannot sync"), source, errno);
        g_operations->close(fd);
        return false;
    }
    // The result is not needed: nothing was written through this descriptor, and the sync has
    // already succeeded.
    g_operations->close(fd);
    if (g_operations->rename(from, QFile::encodeName(target)) != 0) {
        setError(error, QStringLiteral("Cannot replace"), target, errno);
        return false;
    }
    syncDirectory(QFileInfo(target).absolutePath());
    return true;
}
