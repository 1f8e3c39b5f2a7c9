#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// One real server daemon for a test, run in the foreground as a child of
// the test process, in a process group of its own, from a throwaway folder
// (/tmp/q.XXXXXX, short enough for Unix socket paths, mode 0755 so daemons
// that drop root can enter it). It is stopped on every path:
//   - stop() and the destructor kill the whole group and wait for it;
//   - the daemon gets SIGKILL when the test process dies (parent-death
//     signal), and a small reaper process, which outlives a crashed test,
//     kills the whole group when the test process is gone, so helpers the
//     daemon forked cannot stay behind either.
// The servers themselves (Dovecot, and later the MTA, the news server and
// the directory server) build on it: they write their configuration into
// base(), pick ports with freePort() and call startDaemon().
class ServerProcess
{
public:
    ServerProcess();
    virtual ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // The throwaway folder; empty when it could not be made (errorString).
    QString base() const { return m_base; }
    QString errorString() const { return m_error; }
    bool isRunning() const;
    // Kills the daemon's process group and waits for the daemon. Safe to
    // call again.
    void stop();

    // A TCP port on 127.0.0.1 that was free a moment ago, from below the
    // ports the kernel hands out by itself.
    static quint16 freePort();
    // The first port the kernel hands out by itself, from
    // /proc/sys/net/ipv4/ip_local_port_range (Linux's default when unreadable).
    static int ephemeralRangeStart();

    // Runs program (found on PATH or in /usr/sbin) in the foreground with
    // its standard output and error going to base()/daemon.out. Returns
    // once every port of readyPorts on 127.0.0.1 accepts connections; false
    // with the daemon's own output (and logFile's tail, when given) in
    // errorString() when it exits or the ports stay closed.
    [[nodiscard]] bool startDaemon(const QString &program, const QStringList &arguments,
                                   const QList<quint16> &readyPorts,
                                   const QString &logFile = QString());
    // Runs a tool of the server (for example to load a message) and waits
    // for it; false with its output in errorString() when it fails.
    [[nodiscard]] bool runTool(const QString &program, const QStringList &arguments,
                               const QByteArray &input = QByteArray(),
                               QByteArray *output = nullptr);

protected:
    void setError(const QString &text) { m_error = text; }
    // The daemon's output file and the tail of logFile, for error texts.
    QString daemonOutput(const QString &logFile) const;

private:
    static QString findProgram(const QString &program);
    void startReaper();

    QString m_base;
    QString m_error;
    pid_t m_pid = -1;
    pid_t m_reaperPid = -1;
    int m_reaperPipe = -1; // write end; closing it without a byte means "kill"
};
