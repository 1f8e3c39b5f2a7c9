#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Crash-safe whole-file saves. Every rewrite of a file the program keeps goes
// through writeFileAtomically: the new content is written to the file's name
// followed by "~" in the same directory, flushed and fsynced, renamed over the
// old file with rename(2) and the directory fsynced. A crash at any moment
// leaves either the old file or the new one under the name, never neither
// and never a truncated mix, and the old file is never deleted first.

// The system calls the helpers make, as a seam: tests run as root, so they
// inject write, sync and rename failures here instead of using permissions.
class FileOperations
{
public:
    virtual ~FileOperations();
    virtual int open(const QByteArray &path, int flags, int mode);
    virtual qint64 write(int fd, const char *data, qint64 size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const QByteArray &from, const QByteArray &to);
    // Writes size bytes at offset without moving the file position: the
    // store's changes in place (a bin record's header, index entries).
    virtual qint64 pwrite(int fd, const char *data, qint64 size, qint64 offset);
    virtual int ftruncate(int fd, qint64 length);
    virtual int unlink(const QByteArray &path);

    // The operations in use; the real system calls unless a test set others.
    static FileOperations &current();
    // Takes no ownership; nullptr restores the real system calls.
    static void setCurrent(FileOperations *operations);
};

// Writes data as the whole new content of path, with mode 0600 (private,
// like everything in the configuration directory), also when the old file
// had a wider one. True only when the new content is in place.
// On failure the old file is untouched, the temporary file is removed and
// error (when given) says which step failed and why.
[[nodiscard]] bool writeFileAtomically(const QString &path, const QByteArray &data,
                                       QString *error = nullptr);

// Takes the next piece of a file's content; false once a piece could not be
// written, after which the rest is not wanted.
using FileContentSink = std::function<bool(QByteArrayView piece)>;

// writeFileAtomically for content made piece by piece: produce hands every
// piece to the sink in order, and the pieces together are the new content.
// A large file is then never held whole in memory, and the pieces go to the
// temporary file as they come, with the same steps, checks and guarantees.
[[nodiscard]] bool writeFileAtomically(const QString &path,
                                       const std::function<void(const FileContentSink &)> &produce,
                                       QString *error = nullptr);

// True when path is already a private file of its own (mode without group
// or other bits, one name) holding exactly data. A file that is readable by
// others, or that has a second name through which an editor could change
// it in place, counts as different, as does one that cannot be read.
// Such a file was synced when this program wrote it, so it stands as it is.
bool fileHolds(const QString &path, const QByteArray &data);

// writeFileAtomically, unless path already holds exactly data (fileHolds):
// then nothing is written or synced and the answer is true. For the
// catalogues every quit saves whether they changed or not, and the backups
// every start makes of what it read: rewriting the same bytes costs two
// syncs each, which a disk busy with other programs' writes can stretch to
// seconds while the user waits for the program to start or end.
[[nodiscard]] bool writeFileAtomicallyIfChanged(const QString &path, const QByteArray &data,
                                                QString *error = nullptr);

// Syncs source to disk and renames it over target, then syncs the
// directory. True only when target now holds source's content.
[[nodiscard]] bool replaceFileAtomically(const QString &source, const QString &target,
                                         QString *error = nullptr);

// Syncs a directory so that a rename inside it survives a power cut.
bool syncDirectory(const QString &directory);

// Writes all of size bytes at offset through the current operations
// (retrying short and interrupted writes); false with errno set.
[[nodiscard]] bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset);
