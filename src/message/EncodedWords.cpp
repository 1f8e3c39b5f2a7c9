#include "message/EncodedWords.h"

#include "app/SystemUtils.h"
#include "app/TextUtils.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/TransferEncodings.h"

#include <QTextCodec>

namespace {

bool isFoldingWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAllWhite(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (!isFoldingWhite(c))
            return false;
    }
    return true;
}

// The decoded text of one word, made safe to stand in one header line.
QString wordText(const QByteArray &bytes, QByteArrayView charset)
{
    QString text = textFromCharset(bytes, charset);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r' || u == u'\n')
            text[i] = QLatin1Char(' ');
    }
    text.remove(QChar(u'\0'));
    return text;
}

// One Q-encoded word. literal says which printable bytes may stand as
// themselves; everything else is written "=XX".
QByteArray qEncodedWord(const QString &text, const QString &charset, bool (*literal)(unsigned char))
{
    QTextCodec *codec = codecForCharset(charset.toLatin1());
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    QByteArray result = "=?" + charset.toLatin1() + "?q?";
    result.reserve(result.size() + bytes.size() * 3 + 2);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            result += '_';
        } else if (literal(u)) {
            result += c;
        } else {
            result += '=';
            result += hex[u >> 4];
            result += hex[u & 0xF];
        }
    }
    result += "?=";
    return result;
}

bool unstructuredLiteral(unsigned char u)
{
    return u >= 0x21 && u <= 0x7E && u != '=' && u != '?' && u != '_';
}

// RFC 2047 section 5 (3): inside a phrase an encoded word may hold only
// letters, digits and "!*+-/" besides its "=XX" and "_".
bool phraseLiteral(unsigned char u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '!'
            || u == '*' || u == '+' || u == '-' || u == '/';
}

} // namespace

QString decodeEncodedWords(QByteArrayView header)
{
    const qsizetype nul = header.indexOf('\0');
    const QByteArrayView input = nul >= 0 ? header.first(nul) : header;
    const bool rawUtf8 = isValidUtf8(input);
    const auto rawText = [rawUtf8](QByteArrayView bytes) {
        return rawUtf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    };
    if (!input.contains("=?"))
        return rawText(input);

    QString result;
    result.reserve(input.size());
    qsizetype copied = 0; // raw input before this is in result
    qsizetype searchFrom = 0;
    // The decoded bytes of the last word (or run of adjacent words), not yet
    // in result.
    bool pending = false;
    QByteArray pendingBytes;
    QByteArrayView pendingCharset;
    const auto flush = [&] {
        if (pending)
            result += wordText(pendingBytes, pendingCharset);
        pending = false;
    };
    // The next "?=" at or after a position. Word texts start at ever later
    // positions, so one cached answer serves until the scan passes it: no
    // byte is searched twice, even in a megabyte of unterminated words.
    qsizetype terminator = -1;
    qsizetype terminatorSearchedFrom = -1;
    const auto findTerminator = [&](qsizetype from) {
        if (terminatorSearchedFrom >= 0 && from >= terminatorSearchedFrom
            && (terminator < 0 || terminator >= from))
            return terminator;
        terminator = input.indexOf("?=", from);
        terminatorSearchedFrom = from;
        return terminator;
    };

    while (true) {
        const qsizetype start = input.indexOf("=?", searchFrom);
        if (start < 0)
            break;
        searchFrom = start + 2;
        const qsizetype charsetEnd = input.indexOf('?', start + 2);
        if (charsetEnd < 0)
            break; // no "?" left: no word can follow either
        if (charsetEnd + 2 >= input.size() || input[charsetEnd + 2] != '?')
            continue;
        const char encoding = input[charsetEnd + 1];
        const bool base64 = encoding == 'b' || encoding == 'B';
        if (!base64 && encoding != 'q' && encoding != 'Q')
            continue;
        const qsizetype textStart = charsetEnd + 3;
        const qsizetype textEnd = findTerminator(textStart);
        if (textEnd < 0)
            break; // no word can be completed any more

        QByteArrayView charset = input.sliced(start + 2, charsetEnd - start - 2).trimmed();
        const qsizetype star = charset.indexOf('*');
        if (star >= 0)
            charset = charset.first(star);
        const QByteArrayView encoded = input.sliced(textStart, textEnd - textStart);
        const QByteArray bytes = base64 ? decodeBase64(encoded) : decodeQEncoding(encoded);

        // Adjacent words in one charset are joined as bytes before they are
        // converted: mailers split words inside a multi-byte character, and
        // a stateful charset may carry its state from word to word.
        const QByteArrayView between = input.sliced(copied, start - copied);
        const bool adjacent = pending && isAllWhite(between);
        if (adjacent
            && qstrnicmp(pendingCharset.data(), pendingCharset.size(), charset.data(),
                         charset.size())
                    == 0) {
            pendingBytes += bytes;
        } else {
            flush();
            if (!adjacent)
                result += rawText(between);
            pendingBytes = bytes;
            pendingCharset = charset;
            pending = true;
        }
        copied = textEnd + 2;
        searchFrom = copied;
    }
    flush();
    result += rawText(input.sliced(copied));
    return result;
}

QByteArray encodeWord(const QString &text, const QString &charset)
{
    return qEncodedWord(text, charset, unstructuredLiteral);
}

namespace {

// A display name or group name as it may stand in a header: ASCII unchanged,
// anything else one encoded word.
QByteArray encodedPhrase(QString name, const QString &charset)
{
    if (!needsEncoding(name))
        return name.toLatin1();
    // The quotes only protected the name's specials; the encoded word does
    // that itself and must not carry them as text.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = unquoteString(name, true);
    return qEncodedWord(name, charset, phraseLiteral);
}

QByteArray encodedMailboxes(const QStringList &elements, const QString &charset)
{
    QList<QByteArray> items;
    for (const QString &element : elements) {
        QByteArray item = encodedPhrase(extractDisplayName(element, false, false), charset);
        if (!item.isEmpty())
            item += ' ';
        item += '<' + extractAddress(element, false).toLatin1() + '>';
        items.append(item);
    }
    return joinByteArrays(items, ", ");
}

} // namespace

QByteArray encodeAddressList(const QString &list, const QString &charset)
{
    // Groups stay groups: "undisclosed-recipients:;" must come out as it
    // went in, not vanish or turn into an address.
    QList<QByteArray> items;
    for (const AddressGroup &entry : splitAddressGroups(list)) {
        QByteArray item = encodedMailboxes(entry.members, charset);
        if (entry.isGroup) {
            QByteArray group = encodedPhrase(entry.name, charset) + ':';
            if (!item.isEmpty())
                group += ' ' + item;
            item = group + ';';
        }
        items.append(item);
    }
    return joinByteArrays(items, ", ");
}

QByteArray encodeParameterValue(const QString &text, const QString &charset)
{
    QTextCodec *codec = codecForCharset(charset.toLatin1());
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    QByteArray result = charset.toLatin1() + "''";
    static const char hex[] = "0123456789ABCDEF";
    static const QByteArray specials = QByteArrayLiteral("\"%'()*,/:;<>=?@[]\\");
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x21 && u <= 0x7E && !specials.contains(c)) {
            result += c;
        } else {
            result += '%';
            result += hex[u >> 4];
            result += hex[u & 0xF];
        }
    }
    return result;
}
