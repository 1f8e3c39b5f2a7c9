// Storing one message at a time into a growing folder: what every fetch
// does (the store on the incoming path, then the per-group flush that
// FlushMail asks for after each message) at 1,000, 10,000, 50,000 and
// 100,000 messages in the folder, beside Dovecot's IMAP APPEND of the same
// messages over one connection into an mdbox INBOX of the same size (the
// tests' Dovecot on loopback, with its default mail_fsync=optimized, which
// syncs each appended message as FlushMail syncs each stored one).
//
// The messages are the SpamAssassin corpus, repeated with a Message-ID of
// their own each; the messages timed at each size have the same texts in
// the same order, so that the sizes compare like with like. Both sides are
// filled to each size in bulk first (the store without the per-message
// flush, Dovecot by MULTIAPPEND batches);
// then each round stores the next W messages one at a time (S) and appends
// the same W over the connection (D), each message timed on its own, each
// side's round starting after a sync of the file systems, so that neither
// side's unsynced writes are timed as the other's syncs. A
// round's figure is the median time per message of its W; the sizes'
// figures are the medians of the rounds, the ratio S/D the median of the
// rounds' ratios. Beside them what the store's process wrote per message
// (write_bytes: pages dirtied for the disk; wchar: bytes handed to write
// calls), less nothing: the mean message size is printed next to it.
//
// The machine's speed drifts over minutes (the same work in the same
// process costs up to 1.5 times more CPU from one size to the next, and
// Dovecot's APPEND slows with it), and the sizes are minutes apart. So each
// round also stores the same W texts into a folder made afresh for the size
// with 1,000 messages (R, growing by W a round), right after S: S / R of one
// round compares the two folder sizes under the same conditions, each folder
// with its own bin of the day as the format has it. S at the largest size
// over S at 1,000, taken minutes apart, is printed beside it.
//
// Targets: S within 1.2 times R at every size (the median of the rounds'
// S / R); S at most D at every size; bytes written per message under 16 KB
// plus the message.
//
// Usage: store_grow [corpus-dir] [largest size] [rounds] [W]
//   corpus-dir defaults to $QUILLOMAR_CORPUS_DIR; the sizes are those of
//   1,000, 10,000, 50,000 and 100,000 up to the largest size (100,000
//   unless given); 5 rounds of W = 100 messages per side unless given.

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "BenchServerSetup.h"
#include "accounts/Account.h"
#include "app/Config.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"
#include "support/DovecotServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

// The corpus, each text with its Message-ID header renamed, so that the
// one put in front of it is the one read.
class GrowingMessages
{
public:
    explicit GrowingMessages(const QString &corpusDir)
    {
        QStringList files;
        QDirIterator it(corpusDir, {QStringLiteral("*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        const QRegularExpression idHeader(QStringLiteral("^message-id:"),
                                          QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::MultilineOption);
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QByteArray text = file.readAll().replace("\r", "");
            const qsizetype headerEnd = text.indexOf("\n\n");
            const QByteArray head = text.left(headerEnd < 0 ? text.size() : headerEnd);
            QString headText = QString::fromLatin1(head);
            headText.replace(idHeader, QStringLiteral("X-Old-Message-ID:"));
            m_corpus.append(headText.toLatin1() + text.mid(head.size()));
        }
    }

    bool isEmpty() const { return m_corpus.isEmpty(); }

    // Message i as the store receives it (LF line ends): its own
    // Message-ID in front of corpus text body (i's own unless given).
    QByteArray at(int i, int body = -1) const
    {
        return "Message-ID: <" + QByteArray::number(i) + ".grow@quillomar.test>\n"
                + m_corpus.at((body < 0 ? i : body) % m_corpus.size());
    }

    // The same as Dovecot receives it (CR LF line ends).
    QByteArray onTheWire(int i, int body = -1) const
    {
        QByteArray text = at(i, body);
        text.replace("\n", "\r\n");
        return text;
    }

private:
    QList<QByteArray> m_corpus;
};

// A minimal IMAP client over one connection: LOGIN, then APPEND to INBOX,
// one message at a time (waiting for its OK) or many in one MULTIAPPEND
// (RFC 3502) for filling. Literals are sent without waiting for the
// continuation when the server offers LITERAL+ (RFC 7888), as Dovecot does.
class ImapAppender
{
public:
    bool open(quint16 port, const QString &user, const QString &password)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(10000) || readLine().isEmpty())
            return false;
        const QByteArray capabilities = command("CAPABILITY");
        m_literalPlus = capabilities.contains("LITERAL+");
        m_multiAppend = capabilities.contains("MULTIAPPEND");
        return !command("LOGIN " + user.toUtf8() + ' ' + password.toUtf8()).isEmpty();
    }

    bool append(const QByteArray &text) { return appendAll({text}); }

    // One APPEND of all texts (one transaction on the server); one by one
    // when the server has no MULTIAPPEND.
    bool appendAll(const QList<QByteArray> &texts)
    {
        if (texts.isEmpty())
            return true;
        if (!m_multiAppend && texts.size() > 1) {
            for (const QByteArray &text : texts) {
                if (!append(text))
                    return false;
            }
            return true;
        }
        const QByteArray tag = nextTag();
        QByteArray line = tag + " APPEND INBOX";
        for (const QByteArray &text : texts) {
            line += " {" + QByteArray::number(text.size()) + (m_literalPlus ? "+}" : "}");
            if (!send(line + "\r\n"))
                return false;
            if (!m_literalPlus && !readLine().startsWith('+'))
                return false;
            if (!send(text))
                return false;
            line.clear();
        }
        return send("\r\n") && waitForTagged(tag);
    }

    QString error() const { return m_error; }

private:
    QByteArray nextTag() { return "a" + QByteArray::number(++m_tag); }

    bool send(const QByteArray &bytes)
    {
        if (m_socket.write(bytes) != bytes.size())
            return false;
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(30000))
                return false;
        }
        return true;
    }

    QByteArray readLine()
    {
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(60000)) {
                m_error = QStringLiteral("no answer: ") + m_socket.errorString();
                return {};
            }
        }
        return m_socket.readLine();
    }

    // The untagged lines before the tagged OK; empty after anything else.
    QByteArray waitForTaggedLines(const QByteArray &tag)
    {
        QByteArray untagged;
        for (;;) {
            const QByteArray line = readLine();
            if (line.isEmpty())
                return {};
            if (line.startsWith(QByteArray(tag + ' '))) {
                if (line.mid(tag.size() + 1).startsWith("OK"))
                    return untagged.isEmpty() ? QByteArray("OK") : untagged;
                m_error = QString::fromUtf8(line.trimmed());
                return {};
            }
            untagged += line;
        }
    }

    bool waitForTagged(const QByteArray &tag) { return !waitForTaggedLines(tag).isEmpty(); }

    QByteArray command(const QByteArray &text)
    {
        const QByteArray tag = nextTag();
        if (!send(tag + ' ' + text + "\r\n"))
            return {};
        return waitForTaggedLines(tag);
    }

    QTcpSocket m_socket;
    int m_tag = 0;
    bool m_literalPlus = false;
    bool m_multiAppend = false;
    QString m_error;
};

struct IoCounters
{
    qint64 wchar = 0;
    qint64 writeBytes = 0;
};

IoCounters ioCounters()
{
    IoCounters counters;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            counters.wchar = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("write_bytes:"))
            counters.writeBytes = line.mid(12).trimmed().toLongLong();
    }
    return counters;
}

// CPU time (user and system) of the whole process so far.
double processCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The part of it spent in the kernel (system calls: the syncs, the file
// system's block allocation), to tell the store's own work from the file
// system's.
double processKernelCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3;
}

// The size of the folder each size's rounds are paired with.
constexpr int ReferenceSize = 1000;

double medianOf(QList<double> values)
{
    return BenchRounds::medianOf(std::move(values));
}

// What one size gave.
struct SizeFigures
{
    int size = 0;
    double storeMs = 0;
    double dovecotMs = 0;
    double ratio = 0;
    double writeBytes = 0;
    double wchar = 0;
    double messageBytes = 0;
    double cpuMs = 0;
    double referenceMs = 0;
    double pairedRatio = 0;
    double pairedLowest = 0;
    double pairedHighest = 0;
};

// Each side's round starts with nothing of the other's left to write:
// Dovecot leaves its index files unsynced after an APPEND, and the kernel
// writing them out meanwhile would be timed as the store's syncs.
void quietDisk()
{
    ::sync();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();

    const QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                        : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr,
                     "usage: store_grow [corpus-dir] [largest size] [rounds] [W] "
                     "(or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    const int largest = argc >= 3 ? QByteArray(argv[2]).toInt() : 100000;
    const int rounds
            = std::max(argc >= 4 ? QByteArray(argv[3]).toInt() : 5, BenchRounds::MinimumRounds);
    const int window = argc >= 5 ? QByteArray(argv[4]).toInt() : 100;
    QList<int> sizes;
    for (const int size : {1000, 10000, 50000, 100000}) {
        if (size <= largest)
            sizes.append(size);
    }
    if (sizes.isEmpty() || sizes.last() != largest)
        sizes.append(largest);
    const GrowingMessages messages(spamAssassinFolder(corpusDir));
    if (messages.isEmpty() || window < 1) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
        return 2;
    }

    DovecotServer dovecot;
    dovecot.setMailboxFormat(DovecotServer::MailboxFormat::MultiDbox);
    dovecot.addUser(BenchUser, BenchPassword);
    if (!dovecot.start() || !dovecot.fillInbox(BenchUser, {})) {
        std::fprintf(stderr, "%s\n", qPrintable(dovecot.errorString()));
        return 1;
    }
    ImapAppender imap;
    if (!imap.open(dovecot.imapPort(), BenchUser, BenchPassword)) {
        std::fprintf(stderr, "IMAP login failed: %s\n", qPrintable(imap.error()));
        return 1;
    }
    if (!BenchServerProgram::openStore() || !configBool(Cfg::FlushMail)) {
        std::fprintf(stderr, "the store did not open (or FlushMail is off)\n");
        return 1;
    }
    auto *account = new Account(benchAccountSettings(QStringLiteral("grow"), Account::Pop3, 110,
                                                     BenchUser, BenchPassword));
    auto *folder = new Group(QStringLiteral("Grow"), Group::FolderType, nullptr);

    std::printf("store_grow: one message at a time with FlushMail, %d rounds of %d messages per "
                "side at each size; Dovecot %s\n",
                rounds, window, "IMAP APPEND into mdbox over one connection");
    int stored = 0; // messages 0..stored-1 are in both
    // The reference folders' messages have Message-IDs and numbers of their
    // own, far above the growing folder's.
    int referenceNext = 10000000;
    QList<SizeFigures> results;
    for (const int size : std::as_const(sizes)) {
        // Both filled to the size in bulk.
        QElapsedTimer fill;
        fill.start();
        QList<QByteArray> batch;
        for (int i = stored; i < size; ++i) {
            if (!Group::storeIncomingMessage(folder, messages.at(i), false, account, quint32(i + 1),
                                             0, {.filterAsMail = true})) {
                std::fprintf(stderr, "store %d failed\n", i);
                return 1;
            }
            batch.append(messages.onTheWire(i));
            if (batch.size() == 500 || i + 1 == size) {
                if (!imap.appendAll(batch)) {
                    std::fprintf(stderr, "APPEND failed: %s\n", qPrintable(imap.error()));
                    return 1;
                }
                batch.clear();
            }
        }
        if (!flushAllGroups(true))
            return 1;
        stored = std::max(stored, size);
        std::fprintf(stderr, "filled to %d in %.1f s\n", size, double(fill.elapsed()) / 1000);

        // A folder of 1,000 for this size's rounds, filled in bulk as the
        // growing one was.
        auto *reference
                = new Group(QStringLiteral("Reference %1").arg(size), Group::FolderType, nullptr);
        for (int j = 0; j < ReferenceSize; ++j, ++referenceNext) {
            if (!Group::storeIncomingMessage(reference, messages.at(referenceNext, j), false,
                                             account, quint32(referenceNext + 1), 0,
                                             {.filterAsMail = true})) {
                std::fprintf(stderr, "reference store failed\n");
                return 1;
            }
        }
        if (!flushAllGroups(true))
            return 1;

        const QString loadBefore = loadAverage();
        BenchRounds bench(rounds);
        const int bytesWritten
                = bench.addFigure(QStringLiteral("  written per message"), QStringLiteral("B"));
        const int bytesHanded = bench.addFigure(QStringLiteral("  handed to write per message"),
                                                QStringLiteral("B"));
        const int messageSize
                = bench.addFigure(QStringLiteral("  message size"), QStringLiteral("B"));
        // The process's own CPU time beside the wall time: what is left of a
        // growth once the disk's share (syncs of ever larger files) is out.
        const int cpuTime
                = bench.addFigure(QStringLiteral("  CPU per message"), QStringLiteral("ms"));
        const int kernelTime = bench.addFigure(QStringLiteral("    of which in the kernel"),
                                               QStringLiteral("ms"));
        int next = stored;
        // Every size times the same corpus texts in the same order (with
        // Message-IDs of their own), so that a size's figure differs from
        // another's by what the folder's size costs, not by the texts that
        // happened to come next: the corpus mixes 1 KB notes with 100 KB
        // attachments.
        const auto timedBody = [window](int round, int k) { return round * window + k; };
        // W messages stored one at a time from number first on, each timed
        // with its flush; the median time. textBytes adds up their sizes.
        const auto storeOneByOne = [&](Group *into, int first, int round,
                                       qint64 &textBytes) -> std::optional<double> {
            QList<double> times;
            for (int k = 0; k < window; ++k) {
                const QByteArray text = messages.at(first + k, timedBody(round, k));
                textBytes += text.size();
                QElapsedTimer timer;
                timer.start();
                if (!Group::storeIncomingMessage(into, text, false, account, quint32(first + k + 1),
                                                 0, {.filterAsMail = true})
                    || !into->closeIdleFiles(true))
                    return std::nullopt;
                times.append(double(timer.nsecsElapsed()) / 1e6);
            }
            return medianOf(times);
        };
        const int storeSide = bench.addSide(
                QStringLiteral("S store + flush at %1").arg(size), QStringLiteral("ms"),
                [&](int round) -> std::optional<double> {
                    quietDisk();
                    qint64 textBytes = 0;
                    const IoCounters before = ioCounters();
                    const double cpuBefore = processCpuMs();
                    const double kernelBefore = processKernelCpuMs();
                    const std::optional<double> value
                            = storeOneByOne(folder, next, round, textBytes);
                    if (!value)
                        return std::nullopt;
                    const IoCounters after = ioCounters();
                    bench.record(bytesWritten,
                                 double(after.writeBytes - before.writeBytes) / window);
                    bench.record(bytesHanded, double(after.wchar - before.wchar) / window);
                    bench.record(messageSize, double(textBytes) / window);
                    bench.record(cpuTime, (processCpuMs() - cpuBefore) / window);
                    bench.record(kernelTime, (processKernelCpuMs() - kernelBefore) / window);
                    return value;
                });
        // Right after S, so that both see the machine alike.
        const int referenceSide
                = bench.addSide(QStringLiteral("R the same into a folder of %1").arg(ReferenceSize),
                                QStringLiteral("ms"), [&](int round) -> std::optional<double> {
                                    quietDisk();
                                    qint64 textBytes = 0;
                                    const std::optional<double> value = storeOneByOne(
                                            reference, referenceNext, round, textBytes);
                                    referenceNext += window;
                                    return value;
                                });
        const int dovecotSide = bench.addSide(
                QStringLiteral("D Dovecot APPEND at %1").arg(size), QStringLiteral("ms"),
                [&](int round) -> std::optional<double> {
                    quietDisk();
                    QList<double> times;
                    for (int k = 0; k < window; ++k) {
                        const QByteArray wire = messages.onTheWire(next + k, timedBody(round, k));
                        QElapsedTimer timer;
                        timer.start();
                        if (!imap.append(wire)) {
                            std::fprintf(stderr, "APPEND failed: %s\n", qPrintable(imap.error()));
                            return std::nullopt;
                        }
                        times.append(double(timer.nsecsElapsed()) / 1e6);
                    }
                    // Both sides have the same messages again.
                    next += window;
                    return medianOf(times);
                });
        if (!bench.run())
            return 1;
        if (!flushAllGroups(true))
            return 1;
        stored = next;

        std::printf("at %d messages (load average %s before, %s after)\n", size,
                    qPrintable(loadBefore), qPrintable(loadAverage()));
        bench.print(storeSide);
        bench.print(referenceSide);
        bench.printRatio(storeSide, referenceSide, QStringLiteral("  S / R (same rounds)"));
        bench.print(dovecotSide);
        bench.printRatio(storeSide, dovecotSide, QStringLiteral("  S / D"));
        bench.print(bytesWritten);
        bench.print(bytesHanded);
        bench.print(messageSize);
        bench.print(cpuTime);
        bench.print(kernelTime);
        results.append({size, bench.median(storeSide), bench.median(dovecotSide), 0,
                        bench.median(bytesWritten), bench.median(bytesHanded),
                        bench.median(messageSize), bench.median(cpuTime)});
        // Each round's S over another side's figure of the same round.
        const auto roundRatios = [&bench, storeSide](int other) {
            QList<double> ratios;
            for (int r = 0; r < bench.values(storeSide).size(); ++r)
                ratios.append(bench.values(storeSide).at(r) / bench.values(other).at(r));
            return ratios;
        };
        results.last().ratio = medianOf(roundRatios(dovecotSide));
        const QList<double> paired = roundRatios(referenceSide);
        results.last().referenceMs = bench.median(referenceSide);
        results.last().pairedRatio = medianOf(paired);
        results.last().pairedLowest = *std::min_element(paired.cbegin(), paired.cend());
        results.last().pairedHighest = *std::max_element(paired.cbegin(), paired.cend());
        std::fflush(stdout);
    }

    std::printf("\nsummary (medians per message)\n");
    std::printf("%10s %12s %12s %8s %8s %14s %14s %10s\n", "messages", "S ms", "R ms", "S/R", "S/D",
                "written - msg", "handed - msg", "S CPU ms");
    for (const SizeFigures &f : std::as_const(results))
        std::printf("%10d %12.3f %12.3f %8.2f %8.2f %14.0f %14.0f %10.3f\n", f.size, f.storeMs,
                    f.referenceMs, f.pairedRatio, f.ratio, f.writeBytes - f.messageBytes,
                    f.wchar - f.messageBytes, f.cpuMs);
    const SizeFigures &first = results.first();
    const SizeFigures &last = results.last();
    bool met = true;
    std::printf("S at %d / S at %d, minutes apart: %.2fx (printed only)\n", last.size, first.size,
                last.storeMs / first.storeMs);
    for (const SizeFigures &f : std::as_const(results)) {
        const bool flat = f.pairedRatio <= 1.2;
        std::printf("at %d: S / R in the same rounds median %.2fx (min %.2fx, max %.2fx; target "
                    "at most 1.20x): %s\n",
                    f.size, f.pairedRatio, f.pairedLowest, f.pairedHighest,
                    flat ? "met" : "missed");
        met = met && flat;
    }
    for (const SizeFigures &f : std::as_const(results)) {
        const bool fast = f.ratio <= 1.0;
        const bool small = f.writeBytes - f.messageBytes < 16384;
        std::printf("at %d: S/D %.2f (target at most 1.00): %s; written beyond the message %.0f B "
                    "(target under 16384): %s\n",
                    f.size, f.ratio, fast ? "met" : "missed", f.writeBytes - f.messageBytes,
                    small ? "met" : "missed");
        met = met && fast && small;
    }
    std::printf("targets %s\n", met ? "met" : "missed");
    return 0;
}
