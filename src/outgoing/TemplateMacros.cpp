#include "outgoing/TemplateMacros.h"

#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "outgoing/OutgoingText.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/EncodedWords.h"
#include "message/HeaderValue.h"
#include "message/Message.h"
#include "message/TransferEncodings.h"

#include <QDateTime>
#include <QStringList>

namespace {

bool isArgument(const QString &argument, QLatin1StringView word)
{
    return argument.compare(word, Qt::CaseInsensitive) == 0;
}

// A display name as a letter would use it: the enclosing double quotes of
// a quoted name taken off and its escapes resolved.
QString plainDisplayName(const QString &name)
{
    QString text = name.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = text.mid(1, text.size() - 2);
        QString unescaped;
        unescaped.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size())
                ++i;
            unescaped += text.at(i);
        }
        text = unescaped;
    }
    return text;
}

// An address list header: whole, its display names or its bare addresses.
QString listValue(const QString &list, const QString &argument)
{
    const bool names = isArgument(argument, QLatin1StringView("name"));
    if (!names && !isArgument(argument, QLatin1StringView("address")))
        return list;
    QStringList parts;
    for (const QString &element : splitAddressList(list)) {
        const QString part = names ? plainDisplayName(extractDisplayName(element, false, true))
                                   : extractAddress(element, false);
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1String(", "));
}

// A single-address header (From, Sender), never split at commas: a display
// name may hold one.
QString singleValue(const QString &text, const QString &argument)
{
    if (isArgument(argument, QLatin1StringView("name")))
        return plainDisplayName(extractDisplayName(text, false, true));
    if (isArgument(argument, QLatin1StringView("address")))
        return extractAddress(text, false);
    return text;
}

QString sourceBody(const Message &source, const QString &argument)
{
    int part = 0;
    const QString text = source.displayText(part, true, true);
    if (!isArgument(argument, QLatin1StringView("quoted")))
        return text;
    QString attribution = source.attributionText(true);
    if (!attribution.isEmpty())
        attribution += QLatin1String("\n\n");
    return attribution + quoteText(text, 0);
}

QString dateValue(time_t time, const QString &format)
{
    if (time == 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(qint64(time)).toLocalTime().toString(format);
}

// A body value keeps its line breaks; a CR or a NUL has no place in the
// message bytes.
QString bodyValue(QString value)
{
    value.remove(QLatin1Char('\r'));
    value.remove(QChar(0));
    return value;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Expands the macros of one piece of a line (a piece holds no "%%"). The
// work is done on bytes: macro names are ASCII, and every other byte of
// the template passes through unchanged.
QByteArray expandPiece(QByteArrayView piece, const Message &source, bool inHeader)
{
    QByteArray out;
    out.reserve(piece.size());
    qsizetype i = 0;
    while (i < piece.size()) {
        const qsizetype percent = piece.indexOf('%', i);
        if (percent < 0) {
            out += piece.sliced(i);
            break;
        }
        out += piece.sliced(i, percent - i);
        qsizetype end = percent + 1;
        while (end < piece.size() && isLetter(piece.at(end)))
            ++end;
        if (end == percent + 1) {
            // A "%" not followed by a letter is text.
            out += '%';
            i = end;
            continue;
        }
        const QString name = QString::fromLatin1(piece.sliced(percent + 1, end - percent - 1)).toLower();
        QString argument;
        if (end < piece.size() && piece.at(end) == '[') {
            const qsizetype close = piece.indexOf(']', end + 1);
            if (close >= 0) {
                argument = textFromUnlabelledBytes(piece.sliced(end + 1, close - end - 1));
                end = close + 1;
            }
        }
        // Whole text blocks have no place in a header line: they would
        // bring header lines of their own.
        const bool block = name == QLatin1String("body")
                || (name == QLatin1String("header") && argument.isEmpty());
        if (!(inHeader && block)) {
            const QString value = templateMacroValue(name, argument, source);
            out += (inHeader ? singleLineHeaderText(value) : bodyValue(value)).toUtf8();
        }
        i = end;
    }
    return out;
}

// The header block of a decoded template: its lines end where the first
// empty line stands (or with the text).
struct TemplateParts
{
    QByteArray header; // the header lines, each with its LF
    QByteArray body;   // after the empty line
    bool hasBody = false;
};

TemplateParts splitTemplate(const QByteArray &bytes)
{
    TemplateParts parts;
    qsizetype end = -1;
    if (bytes.startsWith('\n'))
        end = 0;
    else if (const qsizetype blank = bytes.indexOf("\n\n"); blank >= 0)
        end = blank + 1;
    if (end < 0) {
        parts.header = bytes;
        return parts;
    }
    parts.header = bytes.left(end);
    parts.body = bytes.mid(end + 1);
    parts.hasBody = true;
    return parts;
}

// The header lines as logical fields (continuations joined to their line,
// the LFs kept), so that a field can be found and replaced whole.
QList<QByteArray> headerFields(const QByteArray &header)
{
    QList<QByteArray> fields;
    for (const QByteArray &line : header.split('\n')) {
        if (!fields.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            fields.last() += '\n' + line;
        else
            fields.append(line);
    }
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

QByteArray fieldName(const QByteArray &field)
{
    const qsizetype colon = field.indexOf(':');
    return colon < 0 ? QByteArray() : field.left(colon).trimmed().toLower();
}

QString fieldValue(const QByteArray &field)
{
    const qsizetype colon = field.indexOf(':');
    return colon < 0 ? QString() : textFromUnlabelledBytes(field.mid(colon + 1)).simplified();
}

} // namespace

QString templateMacroValue(const QString &name, const QString &argument, const Message &source)
{
    if (name == QLatin1String("to"))
        return listValue(source.to(), argument);
    if (name == QLatin1String("cc"))
        return listValue(source.cc(), argument);
    if (name == QLatin1String("bcc"))
        return listValue(source.bcc(), argument);
    if (name == QLatin1String("replyto")) {
        const QString value = listValue(source.replyTo(), argument);
        return value.isEmpty() ? singleValue(source.from(), argument) : value;
    }
    if (name == QLatin1String("from"))
        return singleValue(source.from(), argument);
    if (name == QLatin1String("sender"))
        return singleValue(source.sender(), argument);
    if (name == QLatin1String("subject"))
        return source.subject();
    if (name == QLatin1String("date"))
        return argument.isEmpty() ? source.date() : dateValue(source.sentTime(), argument);
    if (name == QLatin1String("now")) {
        const QDateTime now = QDateTime::currentDateTime();
        return now.toString(argument.isEmpty() ? QStringLiteral("ddd MMM d hh:mm:ss yyyy")
                                               : argument);
    }
    if (name == QLatin1String("body"))
        return sourceBody(source, argument);
    if (name == QLatin1String("header")) {
        if (argument.isEmpty())
            return textFromUnlabelledBytes(source.headerBytes());
        return source.header(argument, false, true, true);
    }
    if (name == QLatin1String("identity")) {
        const Identity *identity = source.replyIdentity(false);
        if (!identity)
            return QString();
        if (isArgument(argument, QLatin1StringView("name")))
            return identity->name();
        if (isArgument(argument, QLatin1StringView("address")))
            return identity->address();
        return identity->fromAddress();
    }
    if (name == QLatin1String("messageid"))
        return source.messageId();
    if (name == QLatin1String("newsgroups"))
        return source.newsgroups();
    if (name == QLatin1String("followupto")) {
        const QString value = source.followupTo();
        return value.trimmed().isEmpty() ? source.newsgroups() : value;
    }
    if (name == QLatin1String("organization"))
        return source.organization();
    if (name == QLatin1String("platform"))
        return osName();
    if (name == QLatin1String("qtversion"))
        return QString::fromLatin1(qVersion());
    if (name == QLatin1String("tovrelversion"))
        return versionString();
    return QString();
}

QByteArray decodedTemplate(const QByteArray &bytes)
{
    QByteArray clean = bytes;
    clean.replace('\r', QByteArray());
    const TemplateParts parts = splitTemplate(clean);

    QByteArray transferEncoding;
    HeaderValue contentType;
    bool hasContentType = false;
    const QList<QByteArray> fields = headerFields(parts.header);
    for (const QByteArray &field : fields) {
        const QByteArray name = fieldName(field);
        if (name == "content-transfer-encoding")
            transferEncoding = fieldValue(field).toLatin1().toLower();
        else if (name == "content-type")
            hasContentType = contentType.parse(fieldValue(field));
    }
    const QString type = hasContentType ? contentType.value.toLower() : QStringLiteral("text/plain");
    const QByteArray charset = contentType.param(QStringLiteral("charset")).toLatin1();
    const bool textBody = type.startsWith(QLatin1String("text/"));
    const bool transferEncoded
            = transferEncoding == "quoted-printable" || transferEncoding == "base64";

    // Only a text body is decoded or transcoded; anything else (a multipart
    // template written by hand) keeps its bytes as they are.
    QByteArray body = parts.body;
    bool rewriteBodyHeaders = false;
    if (textBody && transferEncoded) {
        const QByteArray decoded = transferEncoding == "base64"
                ? decodeBase64(parts.body)
                : decodeQuotedPrintable(parts.body, false);
        body = textFromCharset(decoded, charset).toUtf8();
        rewriteBodyHeaders = true;
    } else if (textBody && !isValidUtf8(parts.body)) {
        // An older 8-bit template in its declared charset: UTF-8 from now
        // on, so nothing of it is lost in the expansion.
        body = textFromCharset(parts.body, charset).toUtf8();
        rewriteBodyHeaders = true;
    }
    body.replace('\r', QByteArray());

    QByteArrayList header;
    for (const QByteArray &field : fields) {
        const QByteArray name = fieldName(field);
        if (rewriteBodyHeaders && name == "content-transfer-encoding")
            header.append("Content-Transfer-Encoding: 8bit");
        else if (rewriteBodyHeaders && name == "content-type")
            header.append("Content-Type: " + type.toLatin1() + "; charset=utf-8");
        else if (field.contains("=?"))
            // Encoded words are decoded so a macro written inside one is
            // seen; the decoder gives blanks for line breaks inside words,
            // so a field stays one field.
            header.append(decodeEncodedWords(field).toUtf8());
        else
            header.append(field);
    }
    QByteArray out = header.join('\n');
    if (parts.header.endsWith('\n'))
        out += '\n';
    if (parts.hasBody)
        out += '\n' + body;
    return out;
}

QByteArray expandTemplateLines(const QByteArray &text, const Message &source)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 4);
    bool inHeader = true;
    const QByteArrayView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype stop = all.indexOf('\n', start);
        if (stop < 0)
            stop = all.size();
        const QByteArrayView line = all.sliced(start, stop - start);
        start = stop + 1;
        if (line.isEmpty())
            inHeader = false; // the empty line that ends the header block
        qsizetype from = 0;
        while (true) {
            const qsizetype pair = line.indexOf("%%", from);
            out += expandPiece(pair < 0 ? line.sliced(from) : line.sliced(from, pair - from), source,
                               inHeader);
            if (pair < 0)
                break;
            out += '%';
            from = pair + 2;
        }
        out += '\n';
    }
    return out;
}

QByteArray expandTemplateBytes(const QByteArray &templateBytes, const Message &source,
                               TemplateSource how)
{
    Message copy;
    if (how == TemplateSource::Decrypted) {
        copy = source;
        copy.parse(false, true);
    } else {
        // From the stored bytes, so that a source the viewer already
        // decrypted gives nothing of its decrypted text away.
        copy = Message(source.rawData(), source.group(), source.articleNumber(), source.account());
        copy.parse(false, false);
    }
    return expandTemplateLines(decodedTemplate(templateBytes), copy);
}

Message expandTemplate(const QByteArray &templateBytes, const Message &source, TemplateSource how)
{
    return Message(expandTemplateBytes(templateBytes, source, how));
}
