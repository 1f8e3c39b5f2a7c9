// The Message-ID database is a journal of text lines and a snapshot
// written by QDataStream, both read back at start-up; a damaged snapshot is
// rebuilt from the journal. Each input is split into the two files of a
// private configuration directory (its first byte says where), which are
// then loaded and looked up.

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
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
    QByteArray base = QDir::tempPath().toLocal8Bit() + "/fuzz_message_ids-XXXXXX";
    if (!::mkdtemp(base.data()))
        std::abort();
    g_base = QString::fromLocal8Bit(base);
    std::atexit(removeBase);
    qputenv("HOME", base);
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    setMessageBoxHandler([](const MessageBoxRequest &) { return MessageBoxAnswer{}; });
    // The default folders give the journal's locations groups to name.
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
    const QString directory = configDirectory();
    resetMessageIdDatabase();
    writeWhole(directory + QStringLiteral("/MsgIDIndex"), input.first(split));
    writeWhole(directory + QStringLiteral("/MsgIDs"), input.sliced(split));

    (void)loadMessageIdDatabase();
    for (const char *id : {"<a@b>", "a@b", "<1.bench@quillomar.test>", ""}) {
        const QString key = QString::fromLatin1(id);
        (void)findMessagesById(key);
        (void)isDuplicateMessage(key, true, false);
        (void)replaceableHeaderOnlyCopies(key, 0);
    }
    (void)rebuildMessageIdIndex();
    (void)findMessagesById(QStringLiteral("<a@b>"));
    return 0;
}
