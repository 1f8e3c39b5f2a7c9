// The Message-ID database is a journal of text lines and a snapshot
// written by QDataStream, both read back at start-up; a damaged snapshot is
// rebuilt from the journal. Each input is split into the two files of a
// private configuration directory (its first byte says where), which are
// then loaded and looked up.

#include "FuzzStore.h"

#include "app/ConfigDirectory.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The default folders give the journal's locations groups to name.
    startPrivateStore("fuzz_message_ids", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArrayView snapshot;
    QByteArrayView journal;
    if (!splitInput(data, size, snapshot, journal))
        return 0;
    const QString directory = configDirectory();
    resetMessageIdDatabase();
    writeWholeFile(directory + QStringLiteral("/MsgIDIndex"), snapshot);
    writeWholeFile(directory + QStringLiteral("/MsgIDs"), journal);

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
