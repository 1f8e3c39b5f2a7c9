// A folder is repaired from its bins exactly when something is wrong with
// them. Each input becomes the only bin of a folder whose index and
// overview are gone; the folder is repaired, its summaries are loaded and
// threaded, its bins compacted, and every message it kept is read back.

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QByteArray base = QDir::tempPath().toLocal8Bit() + "/fuzz_repair-XXXXXX";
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
    auto *group = new Group(QStringLiteral("Damaged"), Group::FolderType, nullptr);
    const QString bin = group->binPath(1);
    QFile file(bin);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    Group::RepairResult result;
    if (group->repair(true, true, &result)) {
        NullViewer viewer;
        if (Group::loadSummaries(group, &viewer, 0)) {
            group->buildThreads();
            group->releaseOverviews();
        }
        for (int article : group->allArticles())
            (void)group->messageData(article, true);
        (void)group->compactAllBins();
    }
    if (IndexCacheSlot *slot = loadedIndexSlot(group))
        slot->clear();
    group->closeCachedBin();
    group->closeOverviewFile();
    QDir(group->directory()).removeRecursively();
    delete group;
    return 0;
}
