// A folder's index file is an array of fixed-size entries that point into
// its bins; a damaged one may point anywhere. Each input is split into an
// index file and a bin of one folder (its first byte says where); the
// folder is then used as a message list and the user would use it: its
// summaries loaded, each message read and marked, one deleted, all marked
// read, the index flushed, and the consistency check run over the store.

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRepair.h"
#include "store/IndexCache.h"
#include "widgets/MsgBox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_base;

void removeBase()
{
    QDir(g_base).removeRecursively();
}

class NullViewer : public GroupViewer
{
public:
    void addMessage(Overview *, int) override { }
};

void writeWhole(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes.data(), bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QByteArray base = QDir::tempPath().toLocal8Bit() + "/fuzz_index-XXXXXX";
    if (!::mkdtemp(base.data()))
        std::abort();
    g_base = QString::fromLocal8Bit(base);
    std::atexit(removeBase);
    qputenv("HOME", base);
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    setMessageBoxHandler([](const MessageBoxRequest &) { return MessageBoxAnswer{}; });
    if (!createStoreDirectories() || !readGroupsIndex(false))
        std::abort();
    (void)loadConfig(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = qsizetype(data[0]) * input.size() / 255;

    auto *group = new Group(QStringLiteral("Damaged"), Group::FolderType, nullptr);
    writeWhole(group->indexPath(), input.first(split));
    writeWhole(group->binPath(1), input.sliced(split));
    writeWhole(group->overviewPath(), {});

    NullViewer viewer;
    if (Group::loadSummaries(group, &viewer, 0))
        group->releaseOverviews();
    const QList<int> articles = group->allArticles();
    for (int article : articles) {
        (void)group->messageData(article, true);
        (void)group->setFlagged(article, true, true);
    }
    if (!articles.isEmpty())
        (void)group->deleteMessage(articles.constFirst(), false, true, true);
    (void)group->markAllRead(true);
    (void)group->flushIndex(true);
    (void)runConsistencyCheck();

    if (IndexCacheSlot *slot = loadedIndexSlot(group))
        slot->clear();
    group->closeCachedBin();
    group->closeOverviewFile();
    QDir(group->directory()).removeRecursively();
    delete group;
    return 0;
}
