#pragma once

#include "app/SafeFile.h"

#include <QByteArray>
#include <QFlags>
#include <QMetaType>
#include <QSet>

// File operations that fail the chosen system calls with a chosen errno and
// pass every other call to the real one. Install it with
// FileOperations::setCurrent(&failing) and put the real calls back with
// FileOperations::setCurrent(nullptr) before it goes out of scope.
//
// By default every call to a chosen operation fails. The choice can be
// narrowed to the files whose path contains a given substring, and to a
// window of calls: the first calls let through, then at most so many
// failures.
class FailingFileOperations : public FileOperations
{
public:
    enum Operation {
        Open = 0x1,
        Write = 0x2,
        Sync = 0x4,
        Close = 0x8,
        Rename = 0x10,
        PositionalWrite = 0x20, // pwrite: changes in place
        Truncate = 0x40,
        Unlink = 0x80,
    };
    Q_DECLARE_FLAGS(Operations, Operation)

    FailingFileOperations(Operations operations, int error);

    // Only files whose path contains substring are affected: an open of such a
    // path, the writes, syncs and close of the descriptor it returned, a
    // rename onto such a path and the removal of one. Without a substring every call is affected, on
    // any descriptor.
    void setPathFilter(const QByteArray &substring);
    // Lets the first count affected calls through before any fails.
    void setPassedCalls(int count);
    // Fails at most count calls, then lets the rest through; -1, the
    // default, fails every affected call.
    void setFailureLimit(int count);

    // Calls to the chosen operations that the path filter let in so far,
    // those let through included.
    int calls() const { return m_calls; }
    // Calls failed so far.
    int failures() const { return m_failures; }

    int open(const QByteArray &path, int flags, int mode) override;
    qint64 write(int fd, const char *data, qint64 size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const QByteArray &from, const QByteArray &to) override;
    qint64 pwrite(int fd, const char *data, qint64 size, qint64 offset) override;
    int ftruncate(int fd, qint64 length) override;
    int unlink(const QByteArray &path) override;

private:
    bool pathAffected(const QByteArray &path) const;
    bool descriptorAffected(int fd) const;
    // Counts an affected call of operation and says whether it is to fail;
    // sets errno when it is.
    bool shouldFail(Operation operation);

    Operations m_operations;
    int m_error;
    QByteArray m_pathFilter;
    int m_passedCalls = 0;
    int m_failureLimit = -1;
    int m_calls = 0;
    int m_failures = 0;
    QSet<int> m_descriptors; // open descriptors of affected paths
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FailingFileOperations::Operations)

// For data-driven tests that pick the failing operation per row.
Q_DECLARE_METATYPE(FailingFileOperations::Operation)
