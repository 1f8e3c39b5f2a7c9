#include "message/MessageStructure.h"

#include "message/Charsets.h"
#include "message/TransferEncodings.h"

#include <algorithm>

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

// The lines of text that are not part of a uuencoded or yEnc section, as
// views into it, in order. Joined with line feeds they are the text without
// its sections; a text without sections comes back as all its lines.
QList<QStringView> keptLines(const QString &text)
{
    QList<QStringView> kept;
    const QStringView all(text);
    if (!text.contains(QLatin1String("begin "))) {
        kept.append(all);
        return kept;
    }
    enum class Section { None, Uuencode, YEnc };
    Section open = Section::None;
    QList<QStringView> held;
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
    return kept;
}

// The text without its uuencoded and yEnc sections. The line structure of
// what is kept is left as it was, so a text without blocks comes back
// unchanged.
QString stripEncodedBlocks(const QString &text)
{
    const QList<QStringView> kept = keptLines(text);
    if (kept.size() == 1 && kept.first().size() == text.size())
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out.append(QLatin1Char('\n'));
        out.append(kept.at(i));
    }
    return out;
}

bool isIdentityEncoding(qint32 encoding)
{
    return encoding == Encoding7Bit || encoding == Encoding8Bit || encoding == EncodingBinary
            || encoding == 0;
}

// The runs of flags that are set, as ranges.
QList<TextRange> setRuns(const QList<bool> &flags)
{
    QList<TextRange> runs;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        if (!flags.at(i))
            continue;
        qsizetype last = i;
        while (last + 1 < flags.size() && flags.at(last + 1))
            ++last;
        runs.append({i, last - i + 1});
        i = last;
    }
    return runs;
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

QString partTextCovered(const QByteArray &text, const MessagePart &part,
                        const QList<TextRange> &ranges, QList<TextRange> &covered)
{
    covered.clear();
    const QString shown = partText(text, part, true);
    if (ranges.isEmpty() || shown.isEmpty())
        return shown;
    const qsizetype bodyStart = qBound<qsizetype>(0, qsizetype(part.bodyStart), text.size());
    const qsizetype bodyEnd
            = qBound<qsizetype>(bodyStart, qsizetype(part.bodyStart) + part.bodyLength, text.size());
    const auto inside = [&ranges](qsizetype from, qsizetype to) {
        for (const TextRange &range : ranges) {
            if (from >= range.start && to <= range.start + range.length)
                return true;
        }
        return false;
    };
    if (inside(bodyStart, bodyEnd)) {
        covered.append({0, shown.size()});
        return shown;
    }
    // Only a body that stands in the text as it is shown maps byte for
    // byte; any other is covered only as a whole.
    if (!isIdentityEncoding(part.transferEncoding))
        return shown;

    // The body decoded run by run, cut where a covered range starts or ends.
    QList<qsizetype> cuts{bodyStart, bodyEnd};
    for (const TextRange &range : ranges) {
        for (const qsizetype at : {range.start, range.start + range.length}) {
            if (at > bodyStart && at < bodyEnd)
                cuts.append(at);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const QByteArray charset = part.charset.toLatin1();
    QString decoded;
    decoded.reserve(shown.size());
    QList<bool> flags;
    flags.reserve(shown.size());
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const QString piece = textFromCharset(
                QByteArrayView(text.constData() + cuts.at(i), cuts.at(i + 1) - cuts.at(i)),
                charset);
        decoded += piece;
        flags.insert(flags.size(), piece.size(), inside(cuts.at(i), cuts.at(i + 1)));
    }
    // A charset whose characters straddle a cut decodes otherwise in
    // pieces: then nothing is known to be covered.
    if (decoded != textFromCharset(cut(text, bodyStart, bodyEnd - bodyStart), charset))
        return shown;

    // Through the same stripping that made the shown text: each kept line
    // and the line feed after it keep their flags.
    QList<bool> shownFlags;
    shownFlags.reserve(shown.size());
    const QList<QStringView> kept = keptLines(decoded);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const qsizetype from = kept.at(i).data() - decoded.constData();
        if (i > 0) {
            const qsizetype feed = kept.at(i - 1).data() - decoded.constData()
                    + kept.at(i - 1).size();
            shownFlags.append(feed < flags.size() && flags.at(feed));
        }
        for (qsizetype c = 0; c < kept.at(i).size(); ++c)
            shownFlags.append(flags.at(from + c));
    }
    if (shownFlags.size() != shown.size())
        return shown;
    covered = setRuns(shownFlags);
    return shown;
}
