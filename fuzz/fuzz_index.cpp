// A folder's index file is an array of fixed-size entries that point into
// its bins; a damaged one may point anywhere. Each input is split into an
// index file and a bin of one folder (its first byte says where); the
// folder is then used as its user would use it from a message list: its
// summaries loaded, each message read and marked, one deleted, all marked
// read, the index flushed, and the consistency check run over the store.

#include "FuzzStore.h"

#include "store/Group.h"
#include "store/GroupRepair.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startPrivateStore("fuzz_index", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArrayView index;
    QByteArrayView binBytes;
    if (!splitInput(data, size, index, binBytes))
        return 0;

    auto *group = new Group(QStringLiteral("Damaged"), Group::FolderType, nullptr);
    writeWholeFile(group->indexPath(), index);
    writeWholeFile(group->binPath(1), binBytes);
    writeWholeFile(group->overviewPath(), {});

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

    dropFolder(group);
    return 0;
}
