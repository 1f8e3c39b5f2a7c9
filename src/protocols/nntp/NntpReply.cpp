/*
 * Parses single NNTP reply lines into numbers and text, keeping no state between calls. The group
 * and header parsers share one overflow-checked digit reader, while the reply code is computed
 * directly from its three digits.
 */
#include "protocols/nntp/NntpReply.h"

#include <QList>

#include <limits>

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of decimal digits as a non-negative 64-bit number; false when it
// would not fit.
bool readNumber(const char *data, qsizetype length, qint64 &value)
{
    value = 0;
    if (length <= 0)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (!isDigit(data[i]))
            return false;
        const int digit = data[i] - '0';
        // Tested before multiplying, so the signed arithmetic cannot overflow: after
        // 922337203685477580 a final 7 fits, an 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}
} // namespace

int nntpReplyCode(const QByteArray &line)
{
    if (line.size() < 3 || !isDigit(line.at(0)) || !isDigit(line.at(1)) || !isDigit(line.at(2)))
        return -1;
    // A fourth digit means a longer number: "2150" gives -1, "215" alone gives 215.
    if (line.size() > 3 && isDigit(line.at(3)))
        return -1;
    return (line.at(0) - '0') * 100 + (line.at(1) - '0') * 10 + (line.at(2) - '0');
}

NntpGroupReply parseGroupReply(const QByteArray &line)
{
    NntpGroupReply reply;
    const QList<QByteArray> words = line.simplified().split(' ');
    qint64 *fields[] = {&reply.count, &reply.first, &reply.last};
    for (int i = 0; i < 3; ++i) {
        // Word 0 is the code; a word past the end comes back empty and reads as 0.
        const QByteArray word = words.value(i + 1);
        // A failed read can leave a partial value here (12 for "12x"), so it counts only on
        // success.
        qint64 value = 0;
        *fields[i] = readNumber(word.constData(), word.size(), value) ? value : 0;
    }
    return reply;
}

bool parseHeaderLine(const QByteArray &line, qint64 &number, QString &value)
{
    qsizetype i = 0;
    // Digit runs without a following blank and text are passed over: "a12b 34 x" gives 34 and "x".
    while (i < line.size()) {
        while (i < line.size() && !isDigit(line.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && isDigit(line.at(i)))
            ++i;
        if (start == i)
            return false;
        if (i + 1 < line.size() && line.at(i) == ' ') {
            if (!readNumber(line.constData() + start, i - start, number))
                return false;
            value = QString::fromLatin1(line.mid(i + 1));
            return true;
        }
    }
    return false;
}
