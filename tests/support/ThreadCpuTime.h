#pragma once

#include <QtGlobal>

#include <time.h>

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
