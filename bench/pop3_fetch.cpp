// Fetching by POP3 at mailbox scale: 10,000 messages of the SpamAssassin
// corpus (repeated, Message-IDs made unique) are put into a real Dovecot's
// mailbox on loopback, then each round
//   E  the POP3 engine fetches them all into a new folder of the store with
//      "leave on server" on (a new account each round, so every message is
//      new to it);
//   S  the same messages, as the engine receives them, are stored straight
//      into another new folder on the store's incoming path, with the same
//      per-message file closing the engine does;
//   P  a minimal client, Python's poplib, logs in and retrieves every
//      message over one connection with the same commands, one at a time
//      (timed inside Python, without its start-up).
// It prints messages per second of each and the engine's own cost, E - S,
// as a multiple of P (median of the rounds' ratios). Target: at most 1.2.
//
// Usage: pop3_fetch [corpus-dir] [count] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; at least 5 rounds)

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-pw");

const char PoplibScript[] = R"PY(
import poplib, sys, time
# Corpus messages hold lines far longer than poplib's default limit.
poplib._MAXLINE = 1 << 20
port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
start = time.perf_counter()
pop = poplib.POP3("127.0.0.1", port)
pop.user(user)
pop.pass_(password)
count, size = pop.stat()
pop.uidl()
pop.list()
for number in range(1, count + 1):
    pop.retr(number)
pop.quit()
print(count, time.perf_counter() - start)
)PY";

// The engine's fetch of the whole mailbox into a new folder; the stored
// texts when asked for.
bool engineFetch(int round, quint16 port, int expected, QList<QByteArray> *texts)
{
    AccountSettings settings;
    settings.name = QStringLiteral("bench %1").arg(round);
    settings.type = Account::Pop3;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.user = User;
    settings.password = Password;
    auto *account = new Account(settings);
    auto *folder = new Group(QStringLiteral("Fetched %1").arg(round), Group::FolderType, nullptr);
    POPFetcher fetcher(account, folder);
    FetcherRecorder recorder(&fetcher);
    fetcher.start();
    if (!recorder.waitForEnd(600000) || !recorder.completed()) {
        std::fprintf(stderr, "fetch failed: reason %d, %s\n", int(recorder.fatalReason()),
                     qPrintable(recorder.fatalText()));
        return false;
    }
    if (folder->messageCount() != expected) {
        std::fprintf(stderr, "fetched %d of %d messages\n", folder->messageCount(), expected);
        return false;
    }
    if (texts)
        *texts = groupMessageTexts(folder);
    return true;
}

bool storeStraight(int round, const QList<QByteArray> &texts)
{
    auto *folder = new Group(QStringLiteral("Stored %1").arg(round), Group::FolderType, nullptr);
    const bool closeEach = configBool(Cfg::FlushMail);
    for (const QByteArray &text : texts) {
        if (!Group::storeIncomingMessage(folder, text, false, nullptr, 0, 0, false, false, false,
                                         true, false, false))
            return false;
        if (closeEach)
            folder->closeIdleFiles(true);
    }
    return flushAllGroups(true);
}

std::optional<double> poplibFetch(const QString &script, quint16 port, int expected)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {script, QString::number(port), User, Password});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "poplib failed: %s\n", python.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toInt() != expected) {
        std::fprintf(stderr, "poplib saw another mailbox\n");
        return std::nullopt;
    }
    return words.at(1).toDouble();
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    printMessageBoxes();
    MemoryPasswordStore keyring;

    const QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                        : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr, "usage: pop3_fetch [corpus-dir] [count] [rounds] (or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 10000;
    const int rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : BenchRounds::MinimumRounds;
    const QList<QByteArray> messages = buildMessages(spamAssassinFolder(corpusDir), count);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
        return 2;
    }

    DovecotServer dovecot;
    dovecot.addUser(User, Password);
    if (!dovecot.start() || !dovecot.fillInbox(User, messages)) {
        std::fprintf(stderr, "%s\n", qPrintable(dovecot.errorString()));
        return 1;
    }
    const QString script = work.path() + QStringLiteral("/fetch.py");
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(PoplibScript) < 0)
        return 1;
    scriptFile.close();

    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;

    // One fetch first: Dovecot indexes the new maildir, and the texts the
    // engine receives become the straight store's input.
    QList<QByteArray> received;
    if (!poplibFetch(script, dovecot.pop3Port(), int(messages.size()))
        || !engineFetch(0, dovecot.pop3Port(), int(messages.size()), &received))
        return 1;
    qint64 bytes = 0;
    for (const QByteArray &text : std::as_const(received))
        bytes += text.size();
    std::printf("%lld messages, %.1f MB, %d rounds\n", static_cast<long long>(messages.size()),
                bytes / 1e6, std::max(rounds, BenchRounds::MinimumRounds));

    BenchRounds bench(rounds, BenchRounds::Order::Rotating);
    const quint16 port = dovecot.pop3Port();
    const int expected = int(messages.size());
    const int fetch = bench.addTimedSide(QStringLiteral("E  POP3 engine fetch into the store"),
                                         [&](int round) {
                                             return engineFetch(round + 1, port, expected, nullptr);
                                         });
    const int store = bench.addTimedSide(QStringLiteral("S  straight store"), [&](int round) {
        return storeStraight(round + 1, received);
    });
    const int poplib = bench.addSide(QStringLiteral("P  Python poplib, RETR of each"),
                                     QStringLiteral("s"), [&](int) {
                                         return poplibFetch(script, port, expected);
                                     });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) {
        return QStringLiteral("%1 msg/s").arg(expected / bench.median(side), 0, 'f', 0);
    };
    bench.print(fetch, rate(fetch));
    bench.print(store, rate(store));
    bench.print(poplib, rate(poplib));

    // The engine's own cost per round, against the minimal client's time.
    QList<double> ratios;
    for (qsizetype i = 0; i < bench.values(fetch).size(); ++i) {
        const double own = bench.values(fetch).at(i) - bench.values(store).at(i);
        ratios.append(own / bench.values(poplib).at(i));
    }
    const auto [lowest, highest] = std::minmax_element(ratios.cbegin(), ratios.cend());
    std::printf("%-46s median %10.2fx    (min %.2fx, max %.2fx; target at most 1.20x)\n",
                "(E - S) / P", BenchRounds::medianOf(ratios), *lowest, *highest);
    return 0;
}
