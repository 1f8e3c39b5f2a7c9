// Every parser that reads text from a message's header block gets the same
// input, both decoded from encoded words and as raw Latin-1.

#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/EncodedWords.h"
#include "viewer/PercentEscapes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
            = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodeEncodedWords(bytes);
    (void)parseDate(text);
    (void)parseDate(QString::fromLatin1(bytes));
    (void)splitAddressList(text);
    (void)splitAddressGroups(text);
    (void)encodeAddressList(text, QStringLiteral("utf-8"));
    (void)extractAddress(text, true);
    (void)extractDisplayName(text, true, true);
    (void)isValidAddress(text);
    HeaderValue value;
    (void)value.parse(text);
    (void)value.parse(QString::fromLatin1(bytes));
    (void)decodePercentEscapes(text);
    return 0;
}
