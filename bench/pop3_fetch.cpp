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
// Beside it the CPU time of E and S and their difference against P, which
// a busy machine disturbs less than the times.
//
// Usage: pop3_fetch [corpus-dir] [count] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; 9 rounds unless given, at least 5)

#include "BenchServerSetup.h"
#include "protocols/pop3/POPFetcher.h"

#include <algorithm>
#include <functional>

#include <time.h>

namespace {
// CPU seconds of the calling thread so far.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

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
    auto *account = new Account(benchAccountSettings(
            QStringLiteral("bench %1").arg(round), Account::Pop3, port, BenchUser, BenchPassword));
    auto *folder = new Group(QStringLiteral("Fetched %1").arg(round), Group::FolderType, nullptr);
    POPFetcher fetcher(account, folder);
    FetcherRecorder recorder(&fetcher);
    fetcher.start();
    if (!benchTransferCompleted(recorder, 600000, "fetch"))
        return false;
    if (folder->messageCount() != expected) {
        std::fprintf(stderr, "fetched %d of %d messages\n", folder->messageCount(), expected);
        return false;
    }
    if (texts)
        *texts = groupMessageTexts(folder);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The engine's own cost is the difference of two times of many seconds
    // each: more rounds than the minimum steady its median.
    BenchServerProgram program(argc, argv, "pop3_fetch", 10000, 9);
    if (!program.ok())
        return program.exitCode();
    const QList<QByteArray> &messages = program.messages();

    DovecotServer dovecot;
    const QString script = prepareDovecotBench(program, dovecot, PoplibScript);
    if (script.isEmpty())
        return 1;

    // One fetch first: Dovecot indexes the new maildir, and the texts the
    // engine receives become the straight store's input.
    QList<QByteArray> received;
    if (!dovecotYardstick("poplib", script, dovecot.pop3Port(), int(messages.size()))
        || !engineFetch(0, dovecot.pop3Port(), int(messages.size()), &received))
        return 1;
    std::printf("%lld messages, %.1f MB, %d rounds\n", static_cast<long long>(messages.size()),
                totalBytes(received) / 1e6, program.shownRounds());

    BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
    const quint16 port = dovecot.pop3Port();
    const int expected = int(messages.size());
    // Beside the times, the CPU time of this program's one thread in E and
    // S: what the engine costs on its own, whatever else the machine runs
    // meanwhile (a stall waiting for the server shows in the times only).
    const int fetchCpu = bench.addFigure(QStringLiteral("E  CPU time"), QStringLiteral("s"));
    const int storeCpu = bench.addFigure(QStringLiteral("S  CPU time"), QStringLiteral("s"));
    const auto timedCpu = [&](int figure, const std::function<bool()> &work) {
        const double start = threadCpuSeconds();
        const bool ok = work();
        bench.record(figure, threadCpuSeconds() - start);
        return ok;
    };
    const int fetch = bench.addTimedSide(
            QStringLiteral("E  POP3 engine fetch into the store"), [&](int round) {
                return timedCpu(fetchCpu,
                                [&] { return engineFetch(round + 1, port, expected, nullptr); });
            });
    const int store = bench.addTimedSide(QStringLiteral("S  straight store"), [&](int round) {
        const QString name = QStringLiteral("straight %1").arg(round + 1);
        auto *account = new Account(
                benchAccountSettings(name, Account::Pop3, port, BenchUser, BenchPassword));
        return timedCpu(storeCpu, [&] {
            return storeStraight(QStringLiteral("Stored %1").arg(round + 1), received, account);
        });
    });
    const int poplib = bench.addSide(
            QStringLiteral("P  Python poplib, RETR of each"), QStringLiteral("s"),
            [&](int) { return dovecotYardstick("poplib", script, port, expected); });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) { return benchRate(bench, side, expected); };
    bench.print(fetch, rate(fetch));
    bench.print(store, rate(store));
    bench.print(poplib, rate(poplib));
    bench.print(fetchCpu);
    bench.print(storeCpu);

    // The engine's own cost per round, against the minimal client's time.
    printRatios("(E - S) / P", roundRatios(bench, fetch, store, poplib), 1.2);
    const QList<double> cpuRatios = roundRatios(bench, fetchCpu, storeCpu, poplib);
    const auto [lowest, highest] = std::minmax_element(cpuRatios.cbegin(), cpuRatios.cend());
    std::printf("%-46s median %10.2fx    (min %.2fx, max %.2fx)\n", "(E CPU - S CPU) / P",
                BenchRounds::medianOf(cpuRatios), *lowest, *highest);
    return 0;
}
