// Storing and loading at folder scale: the SpamAssassin corpus repeated to
// N messages (100,000 by default, Message-IDs made unique) is stored into a
// new folder through Group::storeRawMessage, with compression at the default
// threshold and with compression off, and flushed; the same bytes are
// written to one plain file on the same disk as the yardstick, one write(2)
// per message into the page cache and no fsync, the kind of write the store
// makes for its records. The three take turns round by round, each round
// starting with the next one (BenchRounds), after a sync so that none pays
// for another's write-back. Then a new process (this program again, with
// "--load") loads each folder's summaries as a message list does, cold (the
// store's files synced and dropped from the page cache first) and warm (the
// files just read), and reports the time, the threading of the loaded set
// on its own and its peak memory. Back in the first process, the folder's
// unread messages are marked read (and the index flushed), 10,000 are moved
// to another folder and back, and half of the other folder's messages are
// deleted before its bins are compacted.
//
// Usage: store_bench [corpus-dir] [count] [rounds]   (corpus-dir defaults
// to $QUILLOMAR_CORPUS_DIR; the spamassassin folder below it is read;
// at least 5 rounds)
//        store_bench --load <group-id>       (one load, on the store of
//        $HOME, e.g. one kept by QUILLOMAR_BENCH_KEEP=1)

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "app/Config.h"
#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageListSink.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

class NullViewer : public MessageListSink
{
public:
    void addMessage(Overview *, int) override { }
};

// The child's side of a load: one line per figure, "name value", which the
// parent reads.
int loadMain(int groupId)
{
    printMessageBoxes();
    if (!loadConfig(false) || !readGroupsIndex(false))
        return 1;
    Group *group = Group::byId(groupId);
    if (!group)
        return 1;
    NullViewer viewer;
    QElapsedTimer timer;
    timer.start();
    const bool ok = Group::loadSummaries(group, &viewer, 0);
    const double loadMs = timer.nsecsElapsed() / 1e6;
    if (!ok)
        return 1;
    // Loading threads a threaded folder as part of the fill; this times the
    // threading alone on the loaded set.
    timer.restart();
    group->buildThreads();
    const double threadMs = timer.nsecsElapsed() / 1e6;
    std::printf("load-ms %.3f\nthread-ms %.3f\npeak-mib %.1f\nsummaries %d\n", loadMs, threadMs,
                peakMemoryKiB() / 1024.0, group->messageCount());
    return 0;
}

// Writes out what is dirty, then asks the kernel to drop every file of the
// store (the configuration directory) from the page cache, so that the next
// load reads them from the disk. Answers how many files were dropped.
int dropStoreFromPageCache()
{
    ::sync();
    int dropped = 0;
    QDirIterator it(configDirectory(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0)
            ++dropped;
        ::close(fd);
    }
    return dropped;
}

// Reads every file of a folder (and the catalogue) once, so that the next
// load finds them in the page cache.
void warmFolder(int groupId)
{
    QStringList paths{configDirectory() + QStringLiteral("/Groups/Index")};
    QDirIterator it(configDirectory() + QStringLiteral("/Groups/") + QString::number(groupId),
                    QDir::Files);
    while (it.hasNext())
        paths.append(it.next());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            while (file.read(buffer.data(), buffer.size()) > 0) {
            }
        }
    }
}

struct LoadFigures
{
    double loadMs = 0;
    double threadMs = 0;
    double peakMiB = 0;
};

// One load of the folder in a fresh process, as a message list opening it.
std::optional<LoadFigures> loadInChild(int groupId)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--load"), QString::number(groupId)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return std::nullopt;
    LoadFigures figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts.at(0) == "load-ms")
            figures.loadMs = parts.at(1).toDouble();
        else if (parts.at(0) == "thread-ms")
            figures.threadMs = parts.at(1).toDouble();
        else if (parts.at(0) == "peak-mib")
            figures.peakMiB = parts.at(1).toDouble();
    }
    return figures;
}

double millisecondsOf(const std::function<bool()> &step, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = step();
    return timer.nsecsElapsed() / 1e6;
}

qint64 binBytesOnDisk(Group *group)
{
    qint64 stored = 0;
    qint64 onDisk = 0;
    qint64 uncompressed = 0;
    group->diskUsage(stored, onDisk, uncompressed);
    return onDisk;
}

// Marks every message of the folder read: the in-memory pass and the flush
// that writes the index and the changed record headers are timed apart.
bool benchMarkAllRead(Group *group)
{
    bool ok = false;
    const double loadMs = millisecondsOf([group] { return group->indexSlot() != nullptr; }, &ok);
    if (!ok)
        return false;
    const int unread = group->unreadCount();
    const double markMs = millisecondsOf([group] { return group->markAllRead(false); }, &ok);
    if (!ok || group->unreadCount() != 0)
        return false;
    const double flushMs = millisecondsOf([] { return flushAllGroups(true); }, &ok);
    std::printf("mark all read: %d unread, index load %.1f ms, marking %.1f ms, flush %.1f ms\n",
                unread, loadMs, markMs, flushMs);
    return ok;
}

bool moveArticles(Group *from, const QList<int> &articles, Group *to, QList<int> *moved)
{
    for (int article : articles) {
        const int now = from->copyMessage(article, to, true);
        if (now <= 0)
            return false;
        moved->append(now);
    }
    return true;
}

bool benchMove(Group *group, int count)
{
    auto *other = new Group(QStringLiteral("Moved"), Group::FolderType, nullptr);
    const QList<int> articles = group->allArticles().mid(0, count);
    QList<int> there;
    QList<int> back;
    bool ok = false;
    const double awayMs
            = millisecondsOf([&] { return moveArticles(group, articles, other, &there); }, &ok);
    if (!ok)
        return false;
    const double backMs
            = millisecondsOf([&] { return moveArticles(other, there, group, &back); }, &ok);
    if (!ok)
        return false;
    const double flushMs = millisecondsOf([] { return flushAllGroups(true); }, &ok);
    std::printf("move: %d messages away %.0f ms, back %.0f ms, flush %.1f ms\n",
                int(articles.size()), awayMs, backMs, flushMs);
    return ok && other->messageCount() == 0;
}

// Deletes every other message for good, then compacts the bins.
bool benchCompact(Group *group)
{
    const QList<int> articles = group->allArticles();
    bool ok = false;
    int deleted = 0;
    const double deleteMs = millisecondsOf(
            [&] {
                for (qsizetype i = 0; i < articles.size(); i += 2) {
                    if (!group->deleteMessage(articles.at(i), false, true, true))
                        return false;
                    ++deleted;
                }
                return flushAllGroups(true);
            },
            &ok);
    if (!ok)
        return false;
    const qint64 before = binBytesOnDisk(group);
    const double compactMs = millisecondsOf([group] { return group->compactAllBins(); }, &ok);
    if (!ok)
        return false;
    const qint64 after = binBytesOnDisk(group);
    std::printf("compact: %d of %d deleted in %.0f ms (with flush); compaction %.0f ms, bins %.1f "
                "MB -> %.1f MB\n",
                deleted, int(articles.size()), deleteMs, compactMs, before / 1e6, after / 1e6);
    return true;
}

// Stores every message into a new folder with the given compression
// threshold and flushes; the folder's id, or 0 when a store failed.
int storeAll(const QList<QByteArray> &messages, const QString &name, int threshold)
{
    setConfigInt(Cfg::CompressionThreshold, threshold);
    auto *group = new Group(name, Group::FolderType, nullptr);
    for (const QByteArray &text : messages) {
        // Arriving mail: unread, so that marking all read has work to do.
        if (group->storeRawMessage(text, false, nullptr, 0, 0) <= 0) {
            std::fprintf(stderr, "store failed\n");
            return 0;
        }
    }
    return flushAllGroups(true) ? group->id() : 0;
}

// The folder of an earlier round goes before the next is stored, so the
// disk holds one copy of each kind at a time.
void dropFolder(int groupId)
{
    if (Group *group = Group::byId(groupId))
        (void)Group::deleteGroup(group, false, true);
    (void)flushAllGroups(true);
}

QString throughput(double seconds, qsizetype count, double megabytes)
{
    return QStringLiteral("%1 msg/s %2 MB/s")
            .arg(count / seconds, 9, 'f', 0)
            .arg(megabytes / seconds, 7, 'f', 1);
}

// The folders' own consistency check over what the run leaves: nothing
// flagged for repair, and every message of every folder reads back from the
// record its index entry names.
bool checkFolders()
{
    int messages = 0;
    for (Group *group : Group::registry()) {
        for (const int article : group->allArticles()) {
            if (group->messageData(article, true).isEmpty()) {
                std::printf("check: article %d of %s does not read back\n", article,
                            qPrintable(group->name()));
                return false;
            }
            ++messages;
        }
    }
    for (const Group *group : Group::registry()) {
        if (group->hasFlag(Group::NeedsRepair)) {
            std::printf("check: %s needs repair\n", qPrintable(group->name()));
            return false;
        }
    }
    std::printf("check: %d messages read back, no folder needs repair\n", messages);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--load") {
        QApplication app(argc, argv);
        installStoreServices();
        return loadMain(QByteArray(argv[2]).toInt());
    }

    // A private configuration directory on the disk the store will use.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/store_bench-XXXXXX"));
    // Kept on request, so the cold load can be run again on its own.
    if (!qEnvironmentVariableIsEmpty("QUILLOMAR_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("store kept in %s\n", qPrintable(work.path()));
    }
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();

    QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                  : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr, "usage: store_bench [corpus-dir] [count] [rounds] (or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    if (QDir(corpusDir + QStringLiteral("/spamassassin")).exists())
        corpusDir += QStringLiteral("/spamassassin");
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 100000;
    const int rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : BenchRounds::MinimumRounds;

    const QList<QByteArray> messages = buildMessages(corpusDir, count);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
        return 2;
    }
    qint64 bytes = 0;
    for (const QByteArray &text : messages)
        bytes += text.size();
    const double megabytes = bytes / 1e6;
    std::printf("%d messages, %.1f MB\n", int(messages.size()), megabytes);

    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;

    BenchRounds storing(rounds, BenchRounds::Order::Rotating);
    const QString plainPath = work.path() + QStringLiteral("/plain");
    const int plainWrite = storing.addSide(
            QStringLiteral("plain file write"), QStringLiteral("s"),
            [&](int) -> std::optional<double> {
                QFile::remove(plainPath);
                ::sync();
                QFile plain(plainPath);
                QElapsedTimer timer;
                timer.start();
                if (!plain.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                    return std::nullopt;
                for (const QByteArray &text : messages) {
                    if (plain.write(text) != text.size())
                        return std::nullopt;
                }
                plain.close();
                return timer.nsecsElapsed() / 1e9;
            });
    int compressedId = 0;
    int plainId = 0;
    // Stores into a new folder after dropping the previous round's.
    auto storeSide = [&](int *groupId, const QString &name, int threshold) {
        return [&messages, groupId, name, threshold](int round) -> std::optional<double> {
            dropFolder(*groupId);
            ::sync();
            QElapsedTimer timer;
            timer.start();
            *groupId = storeAll(messages, name + QString::number(round + 1), threshold);
            if (*groupId == 0)
                return std::nullopt;
            return timer.nsecsElapsed() / 1e9;
        };
    };
    const int compressedStore = storing.addSide(
            QStringLiteral("store, compression"), QStringLiteral("s"),
            storeSide(&compressedId, QStringLiteral("Compressed "), 50));
    const int plainStore = storing.addSide(QStringLiteral("store, no compression"),
                                           QStringLiteral("s"),
                                           storeSide(&plainId, QStringLiteral("Plain "), 0));
    std::printf("storing: %d rounds, the three sides taking turns, each round starting with "
                "the next\nplain file write: one write(2) per message into the page cache, "
                "no fsync, as the store appends its records\n",
                storing.rounds());
    std::fflush(stdout);
    if (!storing.run())
        return 1;
    QFile::remove(plainPath);
    const qsizetype n = messages.size();
    storing.print(plainWrite, throughput(storing.median(plainWrite), n, megabytes));
    storing.print(compressedStore, throughput(storing.median(compressedStore), n, megabytes));
    storing.print(plainStore, throughput(storing.median(plainStore), n, megabytes));
    storing.printRatio(compressedStore, plainWrite, QStringLiteral("store, compression / plain"));
    storing.printRatio(plainStore, plainWrite, QStringLiteral("store, no compression / plain"));
    std::fflush(stdout);

    // Loads of the last round's folders, each in a fresh process: cold with
    // the store's files dropped from the page cache, warm with the folder's
    // files just read.
    BenchRounds loading(rounds);
    QList<int> printedFigures;
    auto loadSide = [&](const QString &name, int groupId, bool cold) {
        const int threadFigure = loading.addFigure(
                QStringLiteral("  threading alone, ") + name, QStringLiteral("ms"));
        const int memoryFigure
                = loading.addFigure(QStringLiteral("  peak memory, ") + name, QStringLiteral("MiB"));
        const int side = loading.addSide(
                QStringLiteral("load ") + name, QStringLiteral("ms"),
                [&loading, groupId, cold, threadFigure, memoryFigure](int) -> std::optional<double> {
                    if (cold) {
                        if (dropStoreFromPageCache() == 0)
                            return std::nullopt;
                    } else {
                        warmFolder(groupId);
                    }
                    const std::optional<LoadFigures> figures = loadInChild(groupId);
                    if (!figures)
                        return std::nullopt;
                    loading.record(threadFigure, figures->threadMs);
                    loading.record(memoryFigure, figures->peakMiB);
                    return figures->loadMs;
                });
        printedFigures << side << threadFigure << memoryFigure;
        return side;
    };
    const int coldCompressed = loadSide(QStringLiteral("compressed folder, cold"), compressedId, true);
    const int coldPlain = loadSide(QStringLiteral("uncompressed folder, cold"), plainId, true);
    const int warmCompressed = loadSide(QStringLiteral("compressed folder, warm"), compressedId, false);
    const int warmPlain = loadSide(QStringLiteral("uncompressed folder, warm"), plainId, false);
    std::printf("loading %d summaries per folder in a new process: %d rounds, cold (store files "
                "synced and dropped from the page cache) and warm (folder files just read)\n",
                int(n), loading.rounds());
    std::fflush(stdout);
    if (!loading.run())
        return 1;
    for (int figure : std::as_const(printedFigures))
        loading.print(figure);
    loading.printRatio(coldCompressed, coldPlain,
                       QStringLiteral("cold load, compressed / uncompressed"));
    loading.printRatio(warmCompressed, warmPlain,
                       QStringLiteral("warm load, compressed / uncompressed"));

    Group *plainGroup = Group::byId(plainId);
    Group *compressedGroup = Group::byId(compressedId);
    if (!benchMarkAllRead(plainGroup))
        std::printf("mark all read: FAILED\n");
    if (!benchMove(plainGroup, qMin(10000, int(messages.size()))))
        std::printf("move: FAILED\n");
    if (!benchCompact(compressedGroup))
        std::printf("compact: FAILED\n");
    // The run ends as a quit does, so that a kept store opens clean.
    if (!flushAllGroups(true) || storeNeedsRecovery()) {
        std::printf("final flush: FAILED\n");
        return 1;
    }
    return checkFolders() ? 0 : 1;
}
