#include "message/Mbox.h"

#include "app/SafeFile.h"
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/Message.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address of the separator line is one word: white space or a control
// character decoded from a hostile header would split the line, or start a
// new one and with it a forged message.
QByteArray separatorAddress(const QString &sender)
{
    QString address = extractAddress(sender);
    address.removeIf([](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
    return address.toUtf8();
}

// Quotes every line that starts with "From ", the first line included: at
// the start of the entry's body it stands at a line start too, and a reader
// would take it for the next separator.
QByteArray quotedFromLines(const QByteArray &bytes)
{
    static const QByteArrayView from("From ");
    QByteArray out;
    out.reserve(bytes.size() + 16);
    qsizetype lineStart = 0;
    while (lineStart < bytes.size()) {
        qsizetype lineEnd = bytes.indexOf('\n', lineStart);
        lineEnd = lineEnd < 0 ? bytes.size() : lineEnd + 1;
        const QByteArrayView line = QByteArrayView(bytes).sliced(lineStart, lineEnd - lineStart);
        if (line.startsWith(from))
            out += '>';
        out += line;
        lineStart = lineEnd;
    }
    return out;
}

bool writeAll(FileOperations &operations, int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 n = operations.write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// A whole-file write lock that another program honouring fcntl locks
// respects. Open file description locks conflict with classic record locks
// of other processes, yet belong to this descriptor alone.
enum class LockResult { Locked, Busy, Unsupported };

LockResult lockFile(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return LockResult::Locked;
    if (errno == EAGAIN || errno == EACCES)
        return LockResult::Busy;
    // File systems without locks still take the entry.
    return LockResult::Unsupported;
}

// What must go before the separator so that it starts a line after an empty
// line, whatever the previous writer left at the end of the file. The file
// is open for reading too, so that its end can be seen.
QByteArray separatorLead(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return QByteArray();
    char tail[2] = {0, 0};
    const off_t offset = info.st_size >= 2 ? info.st_size - 2 : 0;
    const ssize_t n = ::pread(fd, tail, size_t(info.st_size - offset), offset);
    if (n <= 0)
        return QByteArray();
    if (tail[n - 1] != '\n')
        return QByteArrayLiteral("\n\n");
    if (n == 2 && tail[0] == '\n')
        return QByteArray();
    return QByteArrayLiteral("\n");
}

} // namespace

QByteArray mboxEntry(const Message &message)
{
    QString sender = message.header("Return-Path", false, true, true);
    if (sender.isEmpty())
        sender = message.header("Sender", false, true, true);
    if (sender.isEmpty())
        sender = message.header("From", false, true, true);
    const QDateTime received = QDateTime::fromSecsSinceEpoch(qint64(message.receivedTime()));

    QByteArray entry
            = "From " + separatorAddress(sender) + ' ' + formatMboxDate(received).toLatin1() + '\n';
    entry += quotedFromLines(message.rawData());
    if (!entry.endsWith('\n'))
        entry += '\n';
    return entry;
}

bool appendToMbox(const Message &message, const QString &path, int retries, int pauseMs)
{
    const QByteArray entry = mboxEntry(message) + '\n';
    const QByteArray name = QFile::encodeName(path);
    FileOperations &operations = FileOperations::current();

    int fd = -1;
    if (!QFileInfo::exists(path)) {
        fd = operations.open(name, O_RDWR | O_APPEND | O_CREAT, 0600);
        if (fd < 0)
            return false;
        syncDirectory(QFileInfo(path).absolutePath());
        // Nobody else can have it yet, but a lock is still taken so that a
        // program arriving now waits for the whole entry.
        if (lockFile(fd) == LockResult::Busy) {
            operations.close(fd);
            fd = -1;
        }
    }
    for (int attempt = 0; fd < 0; ++attempt) {
        if (attempt > 0) {
            if (attempt > retries)
                return false;
            QThread::msleep(qMax(0, pauseMs));
        }
        fd = operations.open(name, O_RDWR | O_APPEND, 0600);
        if (fd >= 0 && lockFile(fd) == LockResult::Busy) {
            operations.close(fd);
            fd = -1;
        }
    }

    struct stat info;
    const off_t oldSize = ::fstat(fd, &info) == 0 ? info.st_size : -1;
    const bool written
            = writeAll(operations, fd, separatorLead(fd) + entry) && operations.fsync(fd) == 0;
    if (!written && oldSize >= 0) {
        // A torn entry would swallow the next separator; cut it off again.
        if (::ftruncate(fd, oldSize) == 0)
            operations.fsync(fd);
    }
    // Closing drops the lock.
    const bool closed = operations.close(fd) == 0;
    return written && closed;
}
