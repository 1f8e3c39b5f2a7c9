#include "outgoing/OutgoingBody.h"

#include "app/BoxPresenter.h"
#include "app/SystemUtils.h"
#include "outgoing/OutgoingAttachment.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/EncodedWords.h"
#include "message/PGP.h"
#include "message/TransferEncodings.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <optional>

namespace {

OutgoingBody::RandomSource &randomSource()
{
    static OutgoingBody::RandomSource source;
    return source;
}

quint32 nextRandom()
{
    const OutgoingBody::RandomSource &source = randomSource();
    return source ? source() : QRandomGenerator::system()->generate();
}

// What the bytes of one text part hold that decides how it may travel.
struct ByteSurvey
{
    bool eightBit = false;
    // A byte below 32 other than TAB and LF, or DEL: gateways strip or
    // rewrite them, and a bare CR ends a line for some readers.
    bool control = false;
    bool longLine = false;
};

ByteSurvey survey(QByteArrayView bytes)
{
    ByteSurvey result;
    qsizetype lineLength = 0;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            lineLength = 0;
            continue;
        }
        if (++lineLength > MaxMessageLineLength)
            result.longLine = true;
        if (u >= 0x80)
            result.eightBit = true;
        else if ((u < 0x20 && c != '\t') || u == 0x7F)
            result.control = true;
    }
    return result;
}

// Q(x): x as a quoted string, with the two characters that end or escape
// one escaped (RFC 5322 section 3.2.4).
QByteArray quoted(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

// A name becomes part of a header line: a line break or NUL in it would
// start a header of its own.
QString headerSafe(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return text;
}

// A type from outside (a part of a received message, a file's registered
// type) is written only when it is a plain "type/subtype" of token
// characters (RFC 2045 section 5.1); anything else could carry parameters
// or line breaks of its own.
QString safeContentType(const QString &type)
{
    static const QRegularExpression token(
            QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(type).hasMatch() ? type : QStringLiteral("application/octet-stream");
}

// The charset a name is written in: the message's when it can carry the
// name, else UTF-8, so no character is lost to a substitute.
QString charsetFor(const QString &text, const QString &charset)
{
    QTextCodec *codec = codecForCharset(charset.toLatin1());
    if (codec && codec->canEncode(text))
        return charset;
    return QStringLiteral("utf-8");
}

// "; name=value" for a header line that already holds prefix. When the
// line would pass the line limit, the value is split into RFC 2231
// continuations ("name*0", "name*1", ...) on lines of their own; extended
// values are cut only between "%XX" escapes, quoted ones never after an
// escaping backslash.
QByteArray parameter(qsizetype prefixLength, const QByteArray &name, const QByteArray &value,
                     bool extended)
{
    const QByteArray whole
            = extended ? QByteArray(name + "*=" + value) : QByteArray(name + '=' + quoted(value));
    if (prefixLength + 2 + whole.size() <= MaxMessageLineLength)
        return "; " + whole;
    constexpr qsizetype piece = 60;
    QByteArray out;
    qsizetype at = 0;
    int number = 0;
    while (at < value.size()) {
        qsizetype end = qMin(at + piece, value.size());
        if (extended) {
            // Do not cut inside an escape: step back to its "%".
            for (qsizetype back = end - 1; back >= end - 2 && back > at; --back) {
                if (value.at(back) == '%') {
                    end = back;
                    break;
                }
            }
        }
        const QByteArray chunk = value.mid(at, end - at);
        out += ";\n " + name + '*' + QByteArray::number(number);
        if (extended)
            out += "*=" + chunk;
        else
            out += '=' + quoted(chunk);
        at = end;
        ++number;
    }
    return out;
}

// The Content-Type and Content-Disposition lines of one attachment.
QByteArray nameLines(const QString &type, const QString &rawName, const QString &charset,
                     bool brokenNames)
{
    const QString name = headerSafe(rawName);
    const QByteArray typeLine = "Content-Type: " + type.toLatin1();
    const QByteArray dispositionLine = "Content-Disposition: attachment";
    QByteArray value;
    bool extended = false;
    if (!needsEncoding(name)) {
        value = name.toLatin1();
    } else if (brokenNames) {
        // A quote or backslash inside the word is written as its "=XX"
        // escape, which the word allows for any byte: the quoted string
        // around it then needs no escapes a reader might not undo.
        value = encodeWord(name, charsetFor(name, charset));
        value.replace('"', "=22").replace('\\', "=5C");
    } else {
        value = encodeParameterValue(name, charsetFor(name, charset));
        extended = true;
    }
    return typeLine + parameter(typeLine.size(), "name", value, extended) + '\n' + dispositionLine
            + parameter(dispositionLine.size(), "filename", value, extended) + '\n';
}

QByteArray preamble()
{
    return OutgoingBody::tr("This message is in MIME format.\n").toUtf8();
}

QByteArray withLineEnd(QByteArray bytes)
{
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    return bytes;
}

QByteArray fromCrlf(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n");
}

// One text part: its header lines (when wanted), the empty line and the
// content in its transfer encoding.
struct TextPart
{
    QByteArray headers;
    QByteArray content;
};

TextPart textPart(const OutgoingBodyOptions &options, bool html, const QByteArray &bytes,
                  bool quotedPrintable, const QString &charset, bool no8BitDeclaration)
{
    const ByteSurvey found = survey(bytes);
    // The part's own bytes count as well as the analysis: an HTML source
    // may hold characters its plain rendering (which was analysed) lacks.
    const bool eightBit = options.has8Bit || found.eightBit;
    const bool ownQuotedPrintable = options.useMime
            && (found.longLine || (!no8BitDeclaration && (found.eightBit || found.control)));
    const bool encode = quotedPrintable || ownQuotedPrintable;
    const QByteArray charsetName = !eightBit
            ? QByteArray("us-ascii")
            : (charset.isEmpty() ? QByteArray("iso-8859-1") : charset.toLatin1());
    TextPart part;
    part.headers = "Content-Type: text/" + QByteArray(html ? "html" : "plain")
            + "; charset=" + charsetName + '\n';
    if (encode)
        part.headers += "Content-Transfer-Encoding: quoted-printable\n";
    else if (eightBit && !no8BitDeclaration)
        part.headers += "Content-Transfer-Encoding: 8bit\n";
    part.content = encode ? encodeQuotedPrintable(bytes, false) : bytes;
    return part;
}

} // namespace

void OutgoingBody::setRandomSource(RandomSource source)
{
    randomSource() = std::move(source);
}

QByteArray OutgoingBody::newBoundary(const QList<QByteArrayView> &content)
{
    for (;;) {
        // Non-negative, as a C runtime's rand() would give; drawn one by
        // one, since the operands of one expression may be evaluated in
        // any order.
        const quint32 first = nextRandom() & 0x7fffffff;
        const quint32 second = nextRandom() & 0x7fffffff;
        const quint32 third = nextRandom() & 0x7fffffff;
        const QByteArray boundary = QByteArray::number(first) + "--" + QByteArray::number(second)
                + "--" + QByteArray::number(third);
        const bool clash = std::any_of(content.cbegin(), content.cend(), [&](QByteArrayView bytes) {
            return bytes.contains(boundary);
        });
        if (!clash)
            return boundary;
    }
}

QByteArray OutgoingBody::buildTextBody(const OutgoingBodyOptions &options, const QByteArray &main,
                                       const QByteArray &plainAlternative, bool quotedPrintable,
                                       const QString &charset, bool no8BitDeclaration)
{
    if (options.richText && options.useMime) {
        const TextPart plain = textPart(options, false, plainAlternative, quotedPrintable, charset,
                                        no8BitDeclaration);
        const TextPart html
                = textPart(options, true, main, quotedPrintable, charset, no8BitDeclaration);
        const QByteArray boundary = newBoundary({plain.content, html.content});
        QByteArray out = "Content-Type: multipart/alternative; boundary=" + quoted(boundary)
                + "\n\n" + preamble() + '\n';
        out += "--" + boundary + '\n' + plain.headers + '\n' + plain.content + '\n';
        out += "--" + boundary + '\n' + html.headers + '\n' + html.content + '\n';
        out += "--" + boundary + "--\n";
        return out;
    }
    const TextPart part = textPart(options, options.richText, main, quotedPrintable, charset,
                                   no8BitDeclaration);
    if (!options.useMime && (options.sign || options.encrypt))
        return part.content;
    return part.headers + '\n' + part.content;
}

QByteArray OutgoingBody::buildMixedBody(const OutgoingBodyOptions &options,
                                        const QByteArray &textEntity, const QString &charset,
                                        QWidget *parent, const QByteArray &prefix)
{
    const QByteArray text = withLineEnd(textEntity);
    if (!options.useMime) {
        QByteArray out = prefix + text;
        for (const OutgoingAttachment *attachment : options.attachments) {
            const QByteArray block = options.useYEnc ? attachment->yencodedData(parent)
                                                     : attachment->uuencodedData(parent);
            if (block.isNull())
                return QByteArray();
            out += '\n' + block;
        }
        return out;
    }
    if (options.attachments.isEmpty())
        return prefix.isEmpty() ? text : prefix + text;

    // Every payload is read, and every file to be sent in base64 opened,
    // before the boundary is drawn, since the boundary must not occur in
    // any of them. A base64 payload cannot hold one: its alphabet has no
    // "-", and every boundary holds "--". So it is left out of the search
    // (the draws come out as they would with it) and encoded only once the
    // boundary stands, straight into its place in the result: an attachment
    // of many megabytes is encoded once and never copied. Each other part's
    // header lines and payload stay apart until the one copy into the
    // result.
    struct Part
    {
        QByteArray headers;
        QByteArray payload;
        std::optional<OutgoingAttachment::Base64Source> base64;
    };
    QList<Part> parts;
    parts.reserve(options.attachments.size());
    for (const OutgoingAttachment *attachment : options.attachments) {
        const QString type = safeContentType(attachment->mimeType());
        const QString lower = type.toLower();
        Part part;
        QByteArray encoding;
        if (lower.startsWith(QLatin1String("text/"))) {
            part.payload = attachment->quotedPrintableData(parent);
            encoding = "quoted-printable";
        } else if (lower.startsWith(QLatin1String("message/"))) {
            // Kept byte for byte. A line past the limit or a NUL is not
            // "8bit" data (RFC 2045 section 2.8); say "binary" then.
            part.payload = attachment->rawData(parent);
            qsizetype lineLength = 0;
            bool binary = false;
            for (const char c : std::as_const(part.payload)) {
                lineLength = c == '\n' ? 0 : lineLength + 1;
                binary = binary || c == '\0' || lineLength > MaxMessageLineLength;
            }
            encoding = binary ? "binary" : "8bit";
        } else {
            part.base64 = attachment->base64Source(parent);
            if (!part.base64)
                return QByteArray();
            encoding = "base64";
        }
        if (!part.base64 && part.payload.isNull())
            return QByteArray();
        part.headers = nameLines(type, attachment->name(), charset, options.brokenAttachmentNames)
                + "Content-Transfer-Encoding: " + encoding + "\n\n";
        parts.append(std::move(part));
    }
    QList<QByteArrayView> content{text};
    for (const Part &part : std::as_const(parts)) {
        content << part.headers;
        if (!part.base64)
            content << part.payload;
    }
    const QByteArray boundary = newBoundary(content);
    const QByteArray opening = "Content-Type: multipart/mixed; boundary=" + quoted(boundary)
            + "\n\n" + preamble() + '\n' + "--" + boundary + '\n';
    const QByteArray delimiter = "\n--" + boundary + '\n';
    const QByteArray closing = "\n--" + boundary + "--\n";
    qsizetype total = prefix.size() + opening.size() + text.size() + closing.size();
    for (const Part &part : std::as_const(parts))
        total += delimiter.size() + part.headers.size()
                + (part.base64 ? part.base64->encodedSize() : part.payload.size());
    QByteArray out;
    reserveLargeBuffer(out, total);
    out += prefix;
    out += opening;
    out += text;
    for (Part &part : parts) {
        out += delimiter;
        out += part.headers;
        if (part.base64) {
            if (!part.base64->appendTo(out, parent))
                return QByteArray();
        } else {
            out += part.payload;
            // Gone as soon as it is in place, so the payloads are not all
            // held twice at the end.
            part.payload = QByteArray();
        }
    }
    out += closing;
    return out;
}

QByteArray OutgoingBody::applyPgp(const OutgoingBodyOptions &options, const QByteArray &entity,
                                  const QString &recipients, QWidget *parent)
{
    if (!options.encrypt && !options.sign)
        return entity;
    PGP *pgp = PGP::instance();
    if (!pgp) {
        showWarning(options.encrypt
                            ? tr("Unable to encrypt message - %1").arg(tr("GnuPG is not available"))
                            : tr("Unable to sign message - %1").arg(tr("GnuPG is not available")),
                    parent);
        return QByteArray();
    }
    const QString signer = extractAddress(options.fromText);
    if (options.encrypt) {
        QByteArray data = entity;
        if (!pgp->encrypt(data, signer, extractAddresses(recipients), options.sign, parent))
            return QByteArray();
        const QByteArray cipher = fromCrlf(data);
        if (!options.useMime)
            return '\n' + cipher;
        const QByteArray boundary = newBoundary({cipher});
        return "Content-Type: multipart/encrypted; boundary=" + quoted(boundary)
                + "; protocol=\"application/pgp-encrypted\"\n\n\n--" + boundary
                + "\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n\n--" + boundary
                + "\nContent-Type: application/octet-stream\n\n" + cipher + "\n--" + boundary
                + "--\n";
    }
    if (!options.useMime) {
        QByteArray text = entity;
        if (!pgp->clearSign(text, signer, parent))
            return QByteArray();
        return '\n' + fromCrlf(text);
    }
    // The driver turns its input into CR LF in place; the entity in the
    // message keeps its LF line ends, which become CR LF on the wire, the
    // form that was signed.
    QByteArray data = entity;
    QByteArray signature;
    QString micalg;
    if (!pgp->detachSign(data, signature, signer, parent, &micalg))
        return QByteArray();
    if (micalg.isEmpty()) {
        // A wrong micalg makes careful readers reject a good signature.
        showWarning(tr("Unable to sign message - %1")
                            .arg(tr("GnuPG did not say which hash algorithm it used")),
                    parent);
        return QByteArray();
    }
    signature = fromCrlf(signature);
    const QByteArray boundary = newBoundary({entity, signature});
    return "Content-Type: multipart/signed; boundary=" + quoted(boundary) + "; micalg="
            + micalg.toLatin1() + "; protocol=\"application/pgp-signature\"\n\n\n--" + boundary
            + '\n' + entity + "\n--" + boundary + "\nContent-Type: application/pgp-signature\n\n"
            + signature + "\n--" + boundary + "--\n";
}
