// A folder is repaired from its bins exactly when something is wrong with
// them. Each input becomes the only bin of a folder whose index and
// overview are gone; the folder is repaired, its summaries are loaded and
// threaded, its bins compacted, and every message it kept is read back.

#include "FuzzStore.h"

#include "store/Group.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startPrivateStore("fuzz_repair", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *group = new Group(QStringLiteral("Damaged"), Group::FolderType, nullptr);
    writeWholeFile(group->binPath(1),
                   QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));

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
    dropFolder(group);
    return 0;
}
