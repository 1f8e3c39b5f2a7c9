// Reads one message the way the viewer does: its header fields through the
// accessors and decoders, then the MIME structure, every part decoded every
// way the program asks for, and every uuencoded or yEnc block.

#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/EncodedWords.h"
#include "message/Message.h"
#include "message/MessageStructure.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A deep copy: Message keeps its bytes, and a raw view of libFuzzer's
    // buffer would hide reads past the end from AddressSanitizer less well
    // than a heap block of exactly the input's size.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Message message(bytes);

    const QString subject = message.subject();
    const QString from = message.from();
    (void)message.from(true, false, false);
    (void)extractAddress(from);
    (void)extractDisplayName(from);
    const QString to = message.to();
    (void)splitAddressList(to);
    (void)extractAddresses(to);
    (void)parseDate(message.date());
    (void)message.sentTime();
    (void)message.referenceIds();
    (void)decodeEncodedWords(message.headerBlock());

    const MessageStructure *structure = message.buildStructure();
    if (!structure)
        return 0;
    const QByteArray text = message.workingText();
    for (const MessagePart &part : structure->parts) {
        (void)partHeaderBytes(text, part);
        (void)decodePart(text, part, false, false);
        (void)decodePart(text, part, true, true);
        (void)partText(text, part, true);
        (void)partText(text, part, false);
    }
    for (const EncodedBlock &block : structure->blocks)
        (void)decodeEncodedBlock(text, block);
    return 0;
}
