/*
 * Forks a child, kills it after a delay and collects its exit status and whatever it reported
 * through a pipe.
 */
#include "support/KilledChild.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

KilledChild runAndKill(const std::function<void(int reportFd)> &body,
                       unsigned delayMicroseconds)
{
    KilledChild result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (child == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(3);
    }
    // The parent must close its write end, or the read loop would never reach end of file.
    result.started = true;
    ::close(fds[1]);
    ::usleep(useconds_t(delayMicroseconds));
    ::kill(child, SIGKILL);
    ::waitpid(child, &result.status, 0);
    // Reading begins after the child's death, so its report must fit the pipe's buffer.
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, n);
    ::close(fds[0]);
    result.killed = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGKILL;
    return result;
}
