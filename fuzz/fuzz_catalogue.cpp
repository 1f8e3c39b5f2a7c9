// The folder catalogue is read at every start; a damaged or hand-edited
// file may hold anything. Each input becomes the catalogue of a private
// configuration directory and is read as at start-up; the folders it gave
// are then named, ordered and written back into catalogue lines, which
// walks their parent links.

#include "FuzzStore.h"

#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRegistry.h"

#include <QByteArrayView>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

QString g_cataloguePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startPrivateStore("fuzz_catalogue", false);
    g_cataloguePath = configDirectory() + QStringLiteral("/Groups/Index");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Group::clearRegistry();
    Group::setRegistryLoaded(false);
    Group::setCatalogueDirty(false);
    QFile::remove(g_cataloguePath + QStringLiteral(".backup"));
    writeWholeFile(g_cataloguePath,
                   QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));

    (void)readGroupsIndex(false);
    for (Group *group : allGroups(true)) {
        (void)group->displayName(true, true);
        (void)catalogueLine(group);
    }
    return 0;
}
