// Storing and loading at folder scale: the SpamAssassin corpus repeated to
// N messages (100,000 by default, Message-IDs made unique) is stored into
// one folder through Group::storeRawMessage, with compression at the default
// threshold and with compression off, and flushed; the same bytes are
// written to one plain file on the same disk as the yardstick. Then a new
// process (this program again, with "--load") loads the folder's summaries
// cold, as a message list does, and reports the time and its peak memory,
// then threads the loaded summaries again on their own. Back in the first
// process, the folder's 100,000 unread messages are marked read (and the
// index flushed), 10,000 are moved to another folder and back, and half of
// the other folder's messages are deleted before its bins are compacted.
//
// Usage: store_bench [corpus-dir] [count]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; the spamassassin folder below it is read)
//        store_bench --load <group-id>       (the cold load alone, on the
//        store of $HOME, e.g. one kept by QUILLOMAR_BENCH_KEEP=1)

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"
#include "widgets/MsgBox.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class NullViewer : public GroupViewer
{
public:
    void addMessage(Overview *, int) override { }
};

void quietBoxes()
{
    setMessageBoxHandler([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return MessageBoxAnswer{};
    });
}

int loadMain(int groupId)
{
    quietBoxes();
    if (!loadConfig(false) || !readGroupsIndex(false))
        return 1;
    Group *group = Group::byId(groupId);
    if (!group)
        return 1;
    NullViewer viewer;
    QElapsedTimer timer;
    timer.start();
    const bool ok = Group::loadSummaries(group, &viewer, 0);
    const qint64 ms = timer.elapsed();
    std::printf("load: %s, %d summaries in %lld ms, peak memory %lld MiB\n", ok ? "ok" : "FAILED",
                group->messageCount(), ms, peakMemoryKiB() / 1024);
    if (!ok)
        return 1;
    // Loading threads a threaded folder as part of the fill; this times the
    // threading alone on the loaded set (best of three, links reset each time).
    qint64 best = -1;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer threadTimer;
        threadTimer.start();
        group->buildThreads();
        const qint64 ns = threadTimer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    std::printf("thread: %d summaries in %.1f ms\n", group->messageCount(), best / 1e6);
    return 0;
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

QList<QByteArray> buildMessages(const QString &corpusDir, int count)
{
    QStringList files;
    QDirIterator it(corpusDir, {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    QList<QByteArray> corpus;
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            corpus.append(file.readAll().replace("\r", ""));
    }
    QList<QByteArray> messages;
    if (corpus.isEmpty())
        return messages;
    messages.reserve(count);
    const QRegularExpression idHeader(QStringLiteral("^message-id:"),
                                      QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::MultilineOption);
    for (int i = 0; i < count; ++i) {
        QByteArray text = corpus.at(i % corpus.size());
        // The copy's own Message-ID first; an original one is renamed so it
        // is not read instead.
        const qsizetype headerEnd = text.indexOf("\n\n");
        QByteArray head = text.left(headerEnd < 0 ? text.size() : headerEnd);
        QString headText = QString::fromLatin1(head);
        headText.replace(idHeader, QStringLiteral("X-Old-Message-ID:"));
        text = "Message-ID: <" + QByteArray::number(i) + ".bench@quillomar.test>\n"
                + headText.toLatin1() + text.mid(head.size());
        messages.append(text);
    }
    return messages;
}

struct StoreFigures
{
    double seconds = 0;
    int groupId = 0;
};

StoreFigures storeAll(const QList<QByteArray> &messages, const QString &name, int threshold)
{
    setConfigInt(Cfg::CompressionThreshold, threshold);
    auto *group = new Group(name, Group::FolderType, nullptr);
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &text : messages) {
        // Arriving mail: unread, so that marking all read has work to do.
        if (group->storeRawMessage(text, false, nullptr, 0, 0, false, false, false, 0, 0, false)
            <= 0) {
            std::fprintf(stderr, "store failed\n");
            break;
        }
    }
    flushAllGroups(true);
    return {timer.nsecsElapsed() / 1e9, group->id()};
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
        return loadMain(QByteArray(argv[2]).toInt());
    }

    // A private configuration directory on the disk the store will use.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/store_bench-XXXXXX"));
    // Kept on request, so the cold load can be run again on its own.
    if (!qEnvironmentVariableIsEmpty("QUILLOMAR_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("store kept in %s\n", qPrintable(work.path()));
    }
    qputenv("HOME", work.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    quietBoxes();

    QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                  : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr, "usage: store_bench [corpus-dir] [count] (or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    if (QDir(corpusDir + QStringLiteral("/spamassassin")).exists())
        corpusDir += QStringLiteral("/spamassassin");
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 100000;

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

    // The yardstick: the same bytes into one plain file, one write each.
    double plainSeconds = 0;
    {
        QFile plain(work.path() + QStringLiteral("/plain"));
        QElapsedTimer timer;
        timer.start();
        if (!plain.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return 1;
        for (const QByteArray &text : messages)
            plain.write(text);
        plain.close();
        plainSeconds = timer.nsecsElapsed() / 1e9;
        plain.remove();
    }
    std::printf("plain file write:     %8.3f s  %9.0f msg/s  %7.1f MB/s\n", plainSeconds,
                messages.size() / plainSeconds, megabytes / plainSeconds);

    const StoreFigures compressed = storeAll(messages, QStringLiteral("Compressed"), 50);
    std::printf("store, compression:   %8.3f s  %9.0f msg/s  %7.1f MB/s  %5.2fx plain\n",
                compressed.seconds, messages.size() / compressed.seconds,
                megabytes / compressed.seconds, compressed.seconds / plainSeconds);
    const StoreFigures plainStore = storeAll(messages, QStringLiteral("Plain"), 0);
    std::printf("store, no compression:%8.3f s  %9.0f msg/s  %7.1f MB/s  %5.2fx plain\n",
                plainStore.seconds, messages.size() / plainStore.seconds,
                megabytes / plainStore.seconds, plainStore.seconds / plainSeconds);
    std::fflush(stdout);

    // Cold load in a new process, as a message list opening the folder. The
    // half gigabyte just stored is written out first, so that the load is
    // not timed against the disk's write-back of the storing runs.
    ::sync();
    // Three loads of each folder, each in a fresh process: one figure on a
    // shared machine says little, the middle one of three says more.
    for (int groupId : {compressed.groupId, plainStore.groupId}) {
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--load"), QString::number(groupId)});
            child.waitForFinished(-1);
        }
    }

    Group *plainGroup = Group::byId(plainStore.groupId);
    Group *compressedGroup = Group::byId(compressed.groupId);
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
