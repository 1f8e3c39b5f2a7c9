#pragma once

// What the benchmarks against a real server (POP3, IMAP, NNTP, SMTP) share:
// the program around them (private home, application, message boxes on
// stderr, a keyring in memory), their arguments "[corpus-dir] [count]
// [rounds]" with the corpus messages, the store they fill, the Python
// yardstick that gives the minimal client's time, and the figures they
// print. Header only: every .cpp in this folder becomes a program.

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

class BenchServerProgram
{
public:
    // Sets up the private home and the application, then reads the
    // arguments and the corpus; ok() says whether that worked, exitCode()
    // what main returns when it did not (2 for a usage error).
    // defaultRounds: the rounds when none are given.
    BenchServerProgram(int &argc, char **argv, const char *name, int defaultCount,
                       int defaultRounds = BenchRounds::MinimumRounds)
    {
        if (!m_work.isValid())
            return;
        usePrivateHome(m_work.path());
        m_app = std::make_unique<QApplication>(argc, argv);
        installStoreServices();
        printMessageBoxes();
        m_keyring = std::make_unique<MemoryPasswordStore>();

        const QString corpusDir = argc >= 2
                ? QString::fromLocal8Bit(argv[1])
                : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
        m_exitCode = 2;
        if (corpusDir.isEmpty()) {
            std::fprintf(stderr,
                         "usage: %s [corpus-dir] [count] [rounds] (or QUILLOMAR_CORPUS_DIR)\n",
                         name);
            return;
        }
        const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : defaultCount;
        m_rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : defaultRounds;
        m_messages = buildMessages(spamAssassinFolder(corpusDir), count);
        if (m_messages.isEmpty()) {
            std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
            return;
        }
        m_exitCode = 0;
    }

    bool ok() const { return m_exitCode == 0; }
    int exitCode() const { return m_exitCode; }
    // The rounds asked for; BenchRounds runs at least its minimum.
    int rounds() const { return m_rounds; }
    int shownRounds() const { return std::max(m_rounds, BenchRounds::MinimumRounds); }
    QList<QByteArray> &messages() { return m_messages; }
    QString path(const QString &name) const { return m_work.path() + QLatin1Char('/') + name; }

    // The store in the private home, as the program opens it at start.
    static bool openStore()
    {
        return createStoreDirectories() && loadConfig(false) && readGroupsIndex(false)
                && loadMessageIdDatabase();
    }

    // Writes bytes to the file name in the private home; its path, or an
    // empty string when it cannot be written.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString filePath = path(name);
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(filePath));
            return QString();
        }
        return filePath;
    }

private:
    QTemporaryDir m_work;
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<MemoryPasswordStore> m_keyring;
    int m_exitCode = 1;
    int m_rounds = BenchRounds::MinimumRounds;
    QList<QByteArray> m_messages;
};

// The mailbox user of the benchmarks against Dovecot.
inline const QString BenchUser = QStringLiteral("bench");
inline const QString BenchPassword = QStringLiteral("bench-pw");

// Starts Dovecot with the benchmark user's INBOX holding messages; false,
// with the reason on stderr, when it cannot.
inline bool startBenchMailbox(DovecotServer &dovecot, const QList<QByteArray> &messages)
{
    dovecot.addUser(BenchUser, BenchPassword);
    if (!dovecot.start() || !dovecot.fillInbox(BenchUser, messages)) {
        std::fprintf(stderr, "%s\n", qPrintable(dovecot.errorString()));
        return false;
    }
    return true;
}

// The start of a benchmark against Dovecot: the INBOX filled with the
// program's messages, the yardstick script written and the store opened.
// The script's path; empty on failure.
inline QString prepareDovecotBench(BenchServerProgram &program, DovecotServer &dovecot,
                                   const char *script)
{
    if (!startBenchMailbox(dovecot, program.messages()))
        return QString();
    const QString path = program.writeFile(QStringLiteral("fetch.py"), script);
    if (path.isEmpty() || !BenchServerProgram::openStore())
        return QString();
    return path;
}

// An account of type on a loopback server.
inline AccountSettings benchAccountSettings(const QString &name, int type, quint16 port,
                                            const QString &user = QString(),
                                            const QString &password = QString())
{
    AccountSettings settings;
    settings.name = name;
    settings.type = type;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.user = user;
    settings.password = password;
    return settings;
}

// Waits for the engine the recorder watches; false, with the reason on
// stderr, unless it completed in time.
inline bool benchTransferCompleted(FetcherRecorder &recorder, int timeoutMs, const char *what)
{
    if (!recorder.waitForEnd(timeoutMs) || !recorder.completed()) {
        std::fprintf(stderr, "%s failed: reason %d, %s\n", what, int(recorder.fatalReason()),
                     qPrintable(recorder.fatalText()));
        return false;
    }
    return true;
}

// The yardstick: a Python script that prints "<items> <seconds>", timed
// inside Python without its start-up. The seconds, when it handled the
// expected number of items.
inline std::optional<double> runPythonYardstick(const char *what, const QStringList &arguments,
                                                int expected)
{
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", what, python.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toInt() != expected) {
        std::fprintf(stderr, "%s handled another number of messages\n", what);
        return std::nullopt;
    }
    return words.at(1).toDouble();
}

// The yardstick of a benchmark against Dovecot, as the benchmark user.
inline std::optional<double> dovecotYardstick(const char *what, const QString &script, quint16 port,
                                              int expected)
{
    return runPythonYardstick(what, {script, QString::number(port), BenchUser, BenchPassword},
                              expected);
}

// The engines' reference: the received texts stored straight into a new
// folder on the store's incoming path, with the per-message file closing
// the engines do, for an account of the engine's kind: the store checks a
// fetched message against the account's earlier copies, which it skips for
// a message with no account.
inline bool storeStraight(const QString &folderName, const QList<QByteArray> &texts,
                          Account *account)
{
    auto *folder = new Group(folderName, Group::FolderType, nullptr);
    const bool closeEach = configBool(Cfg::FlushMail);
    for (const QByteArray &text : texts) {
        if (!Group::storeIncomingMessage(folder, text, false, account, 0, 0,
                                         {.filterAsMail = true}))
            return false;
        if (closeEach)
            folder->closeIdleFiles(true);
    }
    return flushAllGroups(true);
}

inline qint64 totalBytes(const QList<QByteArray> &texts)
{
    qint64 bytes = 0;
    for (const QByteArray &text : texts)
        bytes += text.size();
    return bytes;
}

// "<n> msg/s" (or another unit) for count items in the side's median time.
inline QString benchRate(const BenchRounds &bench, int side, int count,
                         const QString &unit = QStringLiteral("msg/s"))
{
    return QStringLiteral("%1 %2").arg(count / bench.median(side), 0, 'f', 0).arg(unit);
}

// Per round, side's time less reference's (none when reference is -1) as
// a multiple of yardstick's: an engine's own cost against a minimal client.
inline QList<double> roundRatios(const BenchRounds &bench, int side, int reference, int yardstick)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < bench.values(side).size(); ++i) {
        const double own
                = bench.values(side).at(i) - (reference < 0 ? 0.0 : bench.values(reference).at(i));
        ratios.append(own / bench.values(yardstick).at(i));
    }
    return ratios;
}
