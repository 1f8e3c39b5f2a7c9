// The folder catalogue is read at every start; a damaged or hand-edited
// file may hold anything. Each input becomes the catalogue of a private
// configuration directory and is read as at start-up; the folders it gave
// are then named, ordered and written back into catalogue lines, which
// walks their parent links.

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupNaming.h"
#include "store/GroupRegistry.h"
#include "widgets/MsgBox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_cataloguePath;
QString g_base;

void removeBase()
{
    QDir(g_base).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A private directory for the whole run; the fuzzer's own files are
    // never touched.
    QByteArray base = QDir::tempPath().toLocal8Bit() + "/fuzz_catalogue-XXXXXX";
    if (!::mkdtemp(base.data()))
        std::abort();
    g_base = QString::fromLocal8Bit(base);
    std::atexit(removeBase);
    qputenv("HOME", base);
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    setMessageBoxHandler([](const MessageBoxRequest &) { return MessageBoxAnswer{}; });
    if (!createStoreDirectories())
        std::abort();
    (void)loadConfig(false);
    g_cataloguePath = configDirectory() + QStringLiteral("/Groups/Index");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Group::clearRegistry();
    Group::setRegistryLoaded(false);
    Group::setCatalogueDirty(false);
    QFile::remove(g_cataloguePath + QStringLiteral(".backup"));
    QFile file(g_cataloguePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    (void)readGroupsIndex(false);
    for (Group *group : allGroups(true)) {
        (void)group->displayName(true, true);
        (void)catalogueLine(group);
    }
    return 0;
}
