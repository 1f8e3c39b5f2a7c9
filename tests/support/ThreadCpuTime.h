#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <time.h>
#include <unistd.h>

// The processor time this thread has used, in nanoseconds. Tests that
// compare how running times grow with the input compare this: wall-clock
// time also counts whatever the other processes of a busy machine took,
// and a parallel test run can double one measurement and not the other.
inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The processor time another process of this machine (a child the test
// started) has used so far, in seconds; -1 when it cannot be read.
inline double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // utime and stime are the 14th and 15th fields; the command name before
    // them may itself hold spaces, so the count starts after its ")".
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble())
            / double(::sysconf(_SC_CLK_TCK));
}
