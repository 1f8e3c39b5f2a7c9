#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The whole program (tests/app/helpers/run_with_hooks, which runs exactly
// what main does) in the test's configuration directory, fetching through
// its one account with automatic transfers, for the tests that watch a
// real fetch from outside: how many messages its store holds (from the
// sizes of the folders' index files, which grow by one entry as each
// message is stored with FlushMail, so counting disturbs nothing), its CPU
// time, a kill or an orderly SIGTERM.
class FetchingProgram
{
public:
    // Writes the identity catalogue of an earlier run and an account
    // catalogue holding one account of type (Account::Type) on 127.0.0.1:port
    // that transfers at the first timer tick; its password is in the
    // keyring the program is started with.
    [[nodiscard]] static bool writeAccount(int type, quint16 port, const QString &user);

    // Starts the program with password for the account in its keyring.
    explicit FetchingProgram(const QString &password);
    ~FetchingProgram();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }

    // Messages in every folder of the store, as the index files say.
    static int storedCount();
    // Waits until done answers true, the program ended or the time ran
    // out; whether done answered true.
    bool waitUntil(const std::function<bool()> &done, int milliseconds);
    // Waits until at least count messages are stored and then no more
    // arrive for quietMilliseconds (a transfer that fetched some twice
    // goes on past the count); whether that happened in time.
    bool waitForSettledCount(int count, int quietMilliseconds, int milliseconds);
    // The process's own CPU time so far (user and system), in seconds.
    double cpuSeconds() const;

    // SIGKILL, and the process reaped.
    void kill();
    // SIGTERM; whether the program then quit by itself within the time.
    [[nodiscard]] bool terminate(int milliseconds);

    // What the program wrote to standard error (its boxes and warnings),
    // kept in a file so that no pipe can fill and stop it.
    static QByteArray standardError();

private:
    static QString errorPath();

    QProcess m_process;
};
