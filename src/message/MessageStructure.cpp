#include "message/MessageStructure.h"

#include "message/Charsets.h"
#include "message/TransferEncodings.h"

namespace {

// The bytes [start, start + length) of text, cut to what the text holds.
QByteArrayView cut(const QByteArray &text, qint64 start, qint64 length)
{
    const qint64 size = text.size();
    const qint64 begin = qBound<qint64>(0, start, size);
    const qint64 end = qBound<qint64>(begin, start + length, size);
    return QByteArrayView(text.constData() + begin, qsizetype(end - begin));
}

bool isUuencodeBegin(QStringView line)
{
    return line.size() >= 9 && line.startsWith(QLatin1String("begin ")) && line[6].isDigit()
            && line[7].isDigit() && line[8].isDigit() && line[6].unicode() < 0x80
            && line[7].unicode() < 0x80 && line[8].unicode() < 0x80;
}

bool isYEncBegin(QStringView line)
{
    return line.startsWith(QLatin1String("=ybegin ")) && line.contains(QLatin1String("name="))
            && line.contains(QLatin1String("size=")) && line.contains(QLatin1String("line="));
}

// The text without its uuencoded and yEnc sections. The line structure of
// what is kept is left as it was, so a text without blocks comes back
// unchanged.
QString stripEncodedBlocks(const QString &text)
{
    if (!text.contains(QLatin1String("begin ")))
        return text;
    enum class Section { None, Uuencode, YEnc };
    Section open = Section::None;
    QList<QStringView> kept;
    QList<QStringView> held;
    const QStringView all(text);
    qsizetype pos = 0;
    while (true) {
        const qsizetype lf = all.indexOf(QLatin1Char('\n'), pos);
        const QStringView line = all.mid(pos, (lf < 0 ? all.size() : lf) - pos);
        switch (open) {
        case Section::None:
            if (isUuencodeBegin(line)) {
                open = Section::Uuencode;
                held.clear();
            } else if (isYEncBegin(line)) {
                open = Section::YEnc;
                held.clear();
            } else {
                kept.append(line);
            }
            break;
        case Section::Uuencode:
            if (line == QLatin1String("end"))
                open = Section::None;
            else
                held.append(line);
            break;
        case Section::YEnc:
            if (line.startsWith(QLatin1String("=yend ")))
                open = Section::None;
            else
                held.append(line);
            break;
        }
        if (lf < 0)
            break;
        pos = lf + 1;
    }
    // An unterminated uuencoded section may be ordinary text that merely
    // began like one: keep it. A broken yEnc section is never readable.
    if (open == Section::Uuencode)
        kept.append(held);

    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out.append(QLatin1Char('\n'));
        out.append(kept.at(i));
    }
    return out;
}

// "type/subtype": a type with no "/" or several is no media type at all.
bool isMediaType(QStringView type)
{
    return type.count(QLatin1Char('/')) == 1;
}

} // namespace

void MessageStructure::parseContentType(const QString &value, MessagePart &part,
                                        QList<QByteArray> &boundaries) const
{
    if (!part.contentType.parse(value))
        return;
    QString type = part.contentType.value.toLower();
    // RFC 2045 section 5.2: a type that is no "type/subtype" ("<html>", a
    // word cut off before its "/") is read as text/plain, so the text shows
    // instead of hiding as unknown data. The declared charset still counts.
    // The bare top-level words stay what they have always been taken for.
    if (!isMediaType(type) && type != QLatin1String("text") && type != QLatin1String("multipart")
        && type != QLatin1String("message"))
        type = QStringLiteral("text/plain");
    part.contentType.value = type;
    if (part.name.isEmpty()) {
        const QString name = part.contentType.param(QStringLiteral("name"));
        if (!name.isEmpty())
            part.name = name;
    }
    part.charset.clear();
    part.kind = KindData;
    auto is = [&type](const char *top) {
        const QLatin1String prefix(top);
        return type == prefix
                || (type.startsWith(prefix) && type.size() > prefix.size()
                    && type.at(prefix.size()) == QLatin1Char('/'));
    };
    auto endsWith = [&type](const char *suffix) { return type.endsWith(QLatin1String(suffix)); };

    if (is("multipart")) {
        if (endsWith("/digest"))
            part.kind = KindMultipartDigest;
        else if (endsWith("/alternative"))
            part.kind = KindMultipartAlternative;
        else if (endsWith("/encrypted"))
            part.kind = KindMultipartEncrypted;
        else if (endsWith("/signed"))
            part.kind = KindMultipartSigned;
        else
            part.kind = KindMultipartMixed;
        const QByteArray boundary = part.contentType.param(QStringLiteral("boundary")).toLatin1();
        if (!boundary.isEmpty() && kind != KindMultipartSigned && boundaries.size() < maxNesting)
            boundaries.prepend(boundary);
    } else if (is("message")) {
        // An attached message is never descended into.
        if (endsWith("/partial"))
            part.kind = KindPartialMessage;
        else if (type == QLatin1String("message") || endsWith("/rfc822")
                 || endsWith("/delivery-status"))
            part.kind = KindMessage;
        else if (endsWith("/news"))
            part.kind = KindNewsArticle;
    } else if (is("text")) {
        if (type == QLatin1String("text") || endsWith("/plain"))
            part.kind = KindPlainText;
        else if (endsWith("/html"))
            part.kind = KindHtml;
        else if (endsWith("/x-vcard")
                 || (endsWith("/directory")
                     && part.contentType.param(QStringLiteral("profile"))
                                     .compare(QLatin1String("vcard"), Qt::CaseInsensitive)
                             == 0))
            part.kind = KindVCard;
        else
            part.kind = KindOtherText;
        const QString charset = part.contentType.param(QStringLiteral("charset"));
        if (charset.isEmpty()
            || charset.compare(QLatin1String("us-ascii"), Qt::CaseInsensitive) == 0)
            part.charset = QStringLiteral("iso-8859-1");
        else {
            part.charset = charset;
            if (!codecForCharset(charset.toLatin1()))
                part.kind = KindOtherText;
        }
    } else if (type.startsWith(QLatin1String("application/"))) {
        if (endsWith("/pgp-encrypted"))
            part.kind = KindPgpEncryptedControl;
        else if (endsWith("/pgp-signature"))
            part.kind = KindPgpSignature;
    } else if (type.startsWith(QLatin1String("image/"))) {
        part.kind = KindImage;
    }
}

void parseContentDisposition(const QString &value, MessagePart &part)
{
    HeaderValue disposition;
    if (!disposition.parse(value))
        return;
    const QString fileName = disposition.param(QStringLiteral("filename"));
    if (!fileName.isEmpty())
        part.name = fileName;
}

void setTransferEncoding(const QString &value, MessagePart &part)
{
    if (value == QLatin1String("7bit")) {
        part.transferEncoding = Encoding7Bit;
    } else if (value == QLatin1String("8bit")) {
        part.transferEncoding = Encoding8Bit;
    } else if (value == QLatin1String("binary")) {
        part.transferEncoding = EncodingBinary;
    } else if (value == QLatin1String("base64")) {
        part.transferEncoding = EncodingBase64;
    } else if (value == QLatin1String("quoted-printable")) {
        part.transferEncoding = EncodingQuotedPrintable;
    } else {
        part.kind = KindData;
        part.transferEncoding
                = value == QLatin1String("x-uuencode") ? EncodingUuencode : Encoding7Bit;
    }
}

QByteArray partHeaderBytes(const QByteArray &text, const MessagePart &part)
{
    return cut(text, part.headerStart, qint64(part.bodyStart) - part.headerStart).toByteArray();
}

QByteArray decodePart(const QByteArray &text, const MessagePart &part, bool withHeader, bool raw)
{
    const QByteArrayView body = cut(text, part.bodyStart, part.bodyLength);
    QByteArray decoded;
    if (raw) {
        decoded = body.toByteArray();
    } else {
        switch (part.transferEncoding) {
        case EncodingQuotedPrintable:
            decoded = decodeQuotedPrintable(body, false);
            break;
        case EncodingBase64:
            decoded = decodeBase64(body);
            break;
        case EncodingUuencode:
            decoded = uudecode(body);
            break;
        default:
            decoded = body.toByteArray();
            break;
        }
    }
    if (!withHeader)
        return decoded;
    return partHeaderBytes(text, part) + decoded;
}

QByteArray decodeEncodedBlock(const QByteArray &text, const EncodedBlock &block)
{
    const QByteArrayView bytes = cut(text, block.start, block.length);
    if (block.kind == EncodedBlock::Uuencode)
        return uudecode(bytes);
    if (block.kind == EncodedBlock::YEnc)
        return ydecode(bytes);
    return QByteArray();
}

QString partText(const QByteArray &text, const MessagePart &part, bool strip)
{
    const QString decoded
            = textFromCharset(decodePart(text, part, false, false), part.charset.toLatin1());
    return strip ? stripEncodedBlocks(decoded) : decoded;
}
