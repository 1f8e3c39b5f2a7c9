#pragma once

#include <QByteArray>

#include <functional>

// A forked child killed with SIGKILL at a chosen moment, for the tests that
// check what a process leaves on disk when it dies part-way.
struct KilledChild
{
    bool started = false; // fork worked
    bool killed = false; // it died of the SIGKILL, not on its own before
    int status = 0; // as waitpid gave it
    QByteArray output; // what it wrote to its report descriptor
};

// Forks; the child runs body with the write end of a pipe to report on and
// must never return (it is ended with _exit should it do so). The parent
// sleeps delayMicroseconds, kills the child, reaps it and reads the pipe.
KilledChild runAndKill(const std::function<void(int reportFd)> &body,
                       unsigned delayMicroseconds);
