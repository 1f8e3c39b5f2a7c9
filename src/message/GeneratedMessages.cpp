// The messages and texts the program makes from a message the user has in
// front of them: read receipts, cancel messages and attribution lines.

#include "message/Message.h"

#include "app/Config.h"
#include "app/ProductInfo.h"
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/EncodedWords.h"
#include "message/MessageId.h"
#include "message/MessageLookups.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// How a header value outside ASCII is written. Address lists and free text
// become RFC 2047 words; identifiers (Message-IDs, newsgroup names) must
// stay byte for byte what the original carried, so they go out as UTF-8,
// the form they were read from.
enum class HeaderKind { Address, Text, Identifier };

// One header line. A value can never start a new header line: line breaks
// (from an identity's settings, say) become blanks.
void appendHeader(QByteArray &out, const char *name, QString value, HeaderKind kind)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out += name;
    out += ": ";
    if (isAscii(value)) {
        out += value.toLatin1();
    } else {
        const QString utf8 = QStringLiteral("utf-8");
        switch (kind) {
        case HeaderKind::Address:
            out += encodeAddressList(value, utf8);
            break;
        case HeaderKind::Text:
            out += encodeWord(value, utf8);
            break;
        case HeaderKind::Identifier:
            out += value.toUtf8();
            break;
        }
    }
    out += '\n';
}

// The header lines, an empty line and the body. A body outside ASCII is
// declared as UTF-8, so the receiver need not guess its charset.
QByteArray finishMessage(QByteArray headers, const QString &body)
{
    if (!isAscii(body)) {
        headers += "MIME-Version: 1.0\n"
                   "Content-Type: text/plain; charset=utf-8\n"
                   "Content-Transfer-Encoding: 8bit\n";
    }
    return headers + '\n' + (isAscii(body) ? body.toLatin1() : body.toUtf8());
}

// A display name ready to stand before "<address>": one holding a comma or
// another special character would otherwise split the From header or make
// it unreadable, so it is quoted.
QString quotedDisplayName(const QString &name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name;
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool needsQuotes = false;
    for (const QChar c : name) {
        if (specials.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray Message::readReceipt() const
{
    Identity *identity = replyIdentity(false);
    if (!identity)
        return QByteArray();
    const MessageLookups &lookups = messageLookups();
    const QString name = lookups.identityName ? lookups.identityName(identity) : QString();
    const QString address = lookups.identityAddress ? lookups.identityAddress(identity) : QString();
    const QString identityReplyTo
            = lookups.identityReplyTo ? lookups.identityReplyTo(identity) : QString();

    const QString to = receiptAddress();
    if (to.isEmpty())
        return QByteArray();
    const QString from = QCoreApplication::translate("Message", "%1 <%2>")
                                 .arg(quotedDisplayName(name), address);
    const QString id = messageId();
    const QString references = this->references() + QLatin1Char(' ') + id;
    QString answered = subject().trimmed();
    if (answered.startsWith(QLatin1String("re:"), Qt::CaseInsensitive))
        answered = answered.mid(3).trimmed();
    const QString subject = QCoreApplication::translate("Message", "Read receipt Re: ") + answered;

    QByteArray headers;
    appendHeader(headers, "Date", currentRfc822Date(), HeaderKind::Identifier);
    appendHeader(headers, "From", from, HeaderKind::Address);
    appendHeader(headers, "To", to, HeaderKind::Address);
    appendHeader(headers, "Subject", subject, HeaderKind::Text);
    appendHeader(headers, "Message-ID", generateMessageId(extractAddress(from), identity),
                 HeaderKind::Identifier);
    if (!id.isEmpty())
        appendHeader(headers, "In-Reply-To", id, HeaderKind::Identifier);
    appendHeader(headers, "References", references, HeaderKind::Identifier);
    if (!identityReplyTo.isEmpty())
        appendHeader(headers, "Reply-To", identityReplyTo, HeaderKind::Address);
    appendHeader(headers, "User-Agent", userAgent(), HeaderKind::Text);

    QString body = QCoreApplication::translate(
            "Message",
            "This is a read receipt generated automatically in response to the following\n"
            "message that you sent me:\n\n");
    const QPair<QLatin1String, QString> quoted[] = {
            {QLatin1String("From: "), this->from()}, {QLatin1String("To: "), this->to()},
            {QLatin1String("Cc: "), cc()},           {QLatin1String("Subject: "), this->subject()},
            {QLatin1String("Date: "), date()},       {QLatin1String("Message-ID: "), id},
    };
    for (const auto &line : quoted) {
        if (!line.second.isEmpty())
            body += line.first + line.second + QLatin1Char('\n');
    }
    return finishMessage(headers, body);
}

QByteArray Message::cancelMessage() const
{
    const QString id = messageId();
    const QString from = this->from();
    const QString address = extractAddress(from);
    const auto &identityByAddress = messageLookups().identityByAddress;
    Identity *identity = identityByAddress ? identityByAddress(address) : nullptr;

    QByteArray headers = "Path: not-for-mail\n";
    appendHeader(headers, "Date", currentRfc822Date(), HeaderKind::Identifier);
    appendHeader(headers, "From", from, HeaderKind::Address);
    appendHeader(headers, "Newsgroups", newsgroups(), HeaderKind::Identifier);
    appendHeader(headers, "Subject", QLatin1String("cmsg cancel ") + id, HeaderKind::Identifier);
    appendHeader(headers, "Message-ID", generateMessageId(address, identity),
                 HeaderKind::Identifier);
    appendHeader(headers, "Control", QLatin1String("cancel ") + id, HeaderKind::Identifier);
    appendHeader(headers, "User-Agent", userAgent(), HeaderKind::Text);
    headers += "Lines: 1\n";
    return finishMessage(headers, QLatin1String("cancel ") + id + QLatin1Char('\n'));
}

QString Message::attributionText(bool personal) const
{
    const QString pattern
            = configString(personal ? Cfg::AttributionTextPersonal : Cfg::AttributionText);
    // The date is read once, and only when the template asks for it.
    QDateTime sent;
    bool haveDate = false;
    const auto sentDate = [&]() -> const QDateTime & {
        if (!haveDate) {
            // No readable date leaves the date codes empty rather than
            // naming 1 January 1970.
            if (const time_t seconds = sentTime())
                sent = QDateTime::fromSecsSinceEpoch(qint64(seconds));
            haveDate = true;
        }
        return sent;
    };
    const QLocale locale;
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 == pattern.size()) {
            text += c;
            continue;
        }
        const QChar code = pattern.at(++i).toLower();
        switch (code.unicode()) {
        case '%':
            text += QLatin1Char('%');
            break;
        case 'd':
            text += locale.toString(sentDate(), QStringLiteral("d MMM"));
            break;
        case 'e':
            text += extractAddress(from());
            break;
        case 'f':
            text += from();
            break;
        case 'm':
            text += messageId();
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 'r':
            text += extractDisplayName(from(), false, true);
            break;
        case 't':
            text += locale.toString(sentDate(), QStringLiteral("h:mm"));
            break;
        case 'y':
            text += locale.toString(sentDate(), QStringLiteral("d MMM yyyy"));
            break;
        default:
            break;
        }
    }
    return text;
}
