/*
 * Translates mailbox names between QString and their wire form by regrouping 16-bit code units
 * into 6-bit base64 digits and back through a small bit accumulator. The encoder collects
 * neighbouring characters outside printable ASCII into one run before shifting them. The decoder
 * is all or nothing: the first breach of the encoding drops what was decoded so far and returns
 * the whole name through asReceived. Whether a decoded name may be stored is a separate question,
 * which callers put to isStorableMailboxName.
 */
#include "protocols/imap/MailboxName.h"

namespace {
const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    // "/" of plain base64 is tolerated beside the "," of the modified form.
    if (c == ',' || c == '/')
        return 63;
    return -1;
}

// One unit, U+00E4, gives the digits 0, 14 and 16, the last one filled up with two zero bits:
// "&AOQ-".
void appendShifted(QByteArray &out, const QString &run)
{
    out += '&';
    quint32 bits = 0;
    int bitCount = 0;
    for (const QChar ch : run) {
        bits = (bits << 16) | ch.unicode();
        bitCount += 16;
        while (bitCount >= 6) {
            bitCount -= 6;
            out += Base64Alphabet[(bits >> bitCount) & 0x3f];
        }
        // At most 4 bits carry over, so the next unit fills no more than 20 of the 32.
        bits &= (1u << bitCount) - 1;
    }
    if (bitCount > 0)
        out += Base64Alphabet[(bits << (6 - bitCount)) & 0x3f];
    out += '-';
}

QString asReceived(const QByteArray &wire)
{
    // fromUtf8 reports no error but puts U+FFFD where bytes are invalid, so that character is the
    // test. Latin-1 has a character for every byte and cannot fail.
    QString text = QString::fromUtf8(wire);
    if (text.contains(QChar::ReplacementCharacter))
        return QString::fromLatin1(wire);
    return text;
}
} // namespace

QByteArray encodeMailboxName(const QString &name)
{
    QByteArray out;
    out.reserve(name.size() + 8);
    QString run;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c <= 0x7e) {
            // The run must go out before this character to keep the order; "&" after U+00E4 gives
            // "&AOQ-&-".
            if (!run.isEmpty()) {
                appendShifted(out, run);
                run.clear();
            }
            out += char(c);
            if (c == '&')
                out += '-';
        } else {
            run += ch;
        }
    }
    // A name that ends in a run has no printable character behind it to flush it.
    if (!run.isEmpty())
        appendShifted(out, run);
    return out;
}

QString decodeMailboxName(const QByteArray &wire)
{
    QString out;
    out.reserve(wire.size());
    qsizetype i = 0;
    while (i < wire.size()) {
        const char c = wire.at(i);
        if (uchar(c) >= 0x80)
            return asReceived(wire);
        if (c != '&') {
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        const qsizetype end = wire.indexOf('-', i + 1);
        if (end < 0)
            return asReceived(wire);
        if (end == i + 1) {
            out += QLatin1Char('&');
            i = end + 1;
            continue;
        }
        quint32 bits = 0;
        int bitCount = 0;
        QString run;
        for (qsizetype j = i + 1; j < end; ++j) {
            const int value = base64Value(wire.at(j));
            if (value < 0)
                return asReceived(wire);
            bits = (bits << 6) | quint32(value);
            bitCount += 6;
            // "AOQ" brings 18 bits: the upper 16 are U+00E4, and 2 zero bits stay behind as fill.
            if (bitCount >= 16) {
                bitCount -= 16;
                run += QChar(char16_t((bits >> bitCount) & 0xffff));
                bits &= (1u << bitCount) - 1;
            }
        }
        // What is left must be the zero fill of the last group (RFC 3501:
        // fewer than 16 bits, all zero); anything else is not this encoding.
        if (bitCount >= 6 || bits != 0 || run.isEmpty())
            return asReceived(wire);
        // A shift sequence stands for characters outside printable ASCII
        // only, in well-formed UTF-16.
        for (qsizetype k = 0; k < run.size(); ++k) {
            const QChar ch = run.at(k);
            if (ch.isHighSurrogate()) {
                if (k + 1 >= run.size() || !run.at(k + 1).isLowSurrogate())
                    return asReceived(wire);
                // Steps over the low half as well, which would otherwise be taken for an unpaired
                // one.
                ++k;
            } else if (ch.isLowSurrogate()) {
                return asReceived(wire);
            }
        }
        out += run;
        i = end + 1;
    }
    return out;
}

// Has to look at the decoded form, because a shift sequence can spell a control character: "&AAo-"
// decodes to LF. An empty name passes.
bool isStorableMailboxName(const QString &name)
{
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c == '\t' || c == '\r' || c == '\n' || c == 0)
            return false;
    }
    return true;
}
