/*
 * Gives the fuzzers a throwaway store in the temporary directory and helpers to fill and empty it.
 * startPrivateStore comes before any store access, because it redirects HOME and the XDG variables
 * there. Failed writes abort, so no input runs against stale files.
 */
#include "FuzzStore.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

QString g_base;

void removeBase()
{
    QDir(g_base).removeRecursively();
}

} // namespace

void startPrivateStore(const char *name, bool withFolders)
{
    QByteArray base = QDir::tempPath().toLocal8Bit() + '/' + name + "-XXXXXX";
    if (!::mkdtemp(base.data()))
        std::abort();
    g_base = QString::fromLocal8Bit(base);
    // Registered after g_base is constructed, so it runs before that string is destroyed.
    std::atexit(removeBase);
    qputenv("HOME", base);
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    setMessageBoxHandler([](const MessageBoxRequest &) { return MessageBoxAnswer{}; });
    if (!createStoreDirectories() || (withFolders && !readGroupsIndex(false)))
        std::abort();
    (void)loadConfig(false);
}

bool splitInput(const uint8_t *data, size_t size, QByteArrayView &first, QByteArrayView &second)
{
    if (size == 0)
        return false;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The share cannot exceed the rest: with 10 bytes left, 128 gives 1280 / 255 = 5, and 255
    // gives all 10.
    const qsizetype split = qsizetype(data[0]) * input.size() / 255;
    first = input.first(split);
    second = input.sliced(split);
    return true;
}

void writeWholeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort();
}

void dropFolder(Group *group)
{
    if (IndexCacheSlot *slot = loadedIndexSlot(group))
        slot->clear();
    group->closeCachedBin();
    group->closeOverviewFile();
    // The path comes from the group, so the delete has to follow.
    QDir(group->directory()).removeRecursively();
    delete group;
}
