/*
 * Copies the text one UTF-16 unit at a time, folding each valid escape into a single character
 * through a digit helper whose -1 marks a non-digit.
 */
#include "message/PercentEscapes.h"

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString decodePercentEscapes(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // Both digits must lie inside the text, so a "%4" at its end is copied unchanged.
        if (c == QLatin1Char('%') && i + 2 < size) {
            const int high = hexValue(text.at(i + 1));
            const int low = hexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a "/".
                result += QChar(char16_t(high * 16 + low));
                i += 2;
                continue;
            }
        }
        result += c;
    }
    return result;
}
