/*
 * Decodes one percent-escaped mailto value, choosing between UTF-8 and Latin-1 by whether UTF-8
 * decoding produced replacement characters.
 */
#include "outgoing/MailtoValue.h"

#include <QByteArray>

namespace URL {

QString decodeMailtoValue(const QString &text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QString decoded = QString::fromUtf8(bytes);
    // "%E9" alone is not valid UTF-8 and becomes "é" through Latin-1. A replacement character
    // already in the text proves nothing, so UTF-8 then stands.
    if (decoded.contains(QChar::ReplacementCharacter)
        && !text.contains(QChar::ReplacementCharacter))
        decoded = QString::fromLatin1(bytes);
    return decoded;
}

} // namespace URL
