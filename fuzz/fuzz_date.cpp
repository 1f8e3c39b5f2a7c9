// parseDate reads Date fields from every mailer and news server there is,
// so it gets arbitrary bytes read both as Latin-1 and as UTF-8.

#include "message/DateParsing.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)parseDate(QString::fromLatin1(bytes));
    (void)parseDate(QString::fromUtf8(bytes));
    return 0;
}
