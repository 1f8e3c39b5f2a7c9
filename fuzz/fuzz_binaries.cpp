// Joined bodies of posts as the message list hands them to the binary
// decoders: every uuencoded and yEnc file is taken out, checked and its
// name made safe, as the saving does before it asks for a path.

#include "app/MessageFileName.h"
#include "message/UuDecoder.h"
#include "message/YencDecoder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const DecodedBinary &file : decodeUuencodedFiles(bytes)) {
        const QString name = messageFileName(file.name);
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            __builtin_trap();
    }
    for (const DecodedBinary &file : decodeYencFiles(bytes)) {
        const QString name = messageFileName(file.name);
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            __builtin_trap();
    }
    return 0;
}
