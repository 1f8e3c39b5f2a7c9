// Storing and loading at folder scale: the SpamAssassin corpus repeated to
// N messages (100,000 by default, Message-IDs made unique) is stored into
// one folder through Group::storeRawMessage, with compression at the default
// threshold and with compression off, and flushed; the same bytes are
// written to one plain file on the same disk as the yardstick. Then a new
// process (this program again, with "--load") loads the folder's summaries
// cold, as a message list does, and reports the time and its peak memory.
//
// Usage: store_bench [corpus-dir] [count]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; the spamassassin folder below it is read)

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "widgets/MsgBox.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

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
    return ok ? 0 : 1;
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
        if (group->storeRawMessage(text, false, nullptr, 0, 0, true, false, false, 0, 0, false)
            <= 0) {
            std::fprintf(stderr, "store failed\n");
            break;
        }
    }
    flushAllGroups(true);
    return {timer.nsecsElapsed() / 1e9, group->id()};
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

    // Cold load in a new process, as a message list opening the folder.
    for (int groupId : {compressed.groupId, plainStore.groupId}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--load"), QString::number(groupId)});
        child.waitForFinished(-1);
    }
    return 0;
}
