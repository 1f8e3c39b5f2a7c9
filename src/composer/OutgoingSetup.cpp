/*
 * Fills a new outgoing message from what the compose action starts with: a source message, a
 * mailto link, selected groups or text, and a recipient. The steps run from general to specific,
 * and later ones overwrite earlier ones: the link sets the To text, a reply or template replaces
 * it from the source, and an explicit recipient comes last. The mode decides which fields the
 * source supplies.
 */
#include "composer/OutgoingMessage.h"

#include "accounts/Identity.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QString quotedForReply(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Blank lines at the end are dropped before quoting, so they don't become empty quoted lines;
    // text of blank lines alone gives an empty string.
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    // A line already quoted gets a bare mark, so "> a" becomes ">> a", while "a" becomes "> a".
    for (QString &line : lines)
        line.prepend(line.startsWith(QLatin1Char('>')) ? QStringLiteral(">") : QStringLiteral("> "));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString OutgoingMessage::prefixedSubject(const QString &prefix, const QString &subject)
{
    static const QRegularExpression earlier(
            QStringLiteral("^\\s*((re|aw|sv)\\s*(\\[\\d+\\])?\\s*:\\s*)+"),
            QRegularExpression::CaseInsensitiveOption);
    QString rest = subject;
    // Only a reply prefix strips earlier ones, a whole run at once: "Re[2]: AW: Lunch" becomes
    // "Re: Lunch", but forwarding "Re: Lunch" gives "Fwd: Re: Lunch".
    if (prefix.startsWith(QLatin1String("Re"), Qt::CaseInsensitive))
        rest.remove(earlier);
    return prefix + QStringLiteral(": ") + rest.trimmed();
}

void OutgoingMessage::setUp(const Message *source, const QString &mailto,
                            const QList<Group *> *selectedGroups, const QString &selectedText,
                            const QString &recipient)
{
    if (selectedGroups)
        groups = *selectedGroups;
    if (!identity)
        identity = Identity::primary();
    if (identity)
        fromText = identity->fromAddress();

    // Declared outside the block below because source may point to it until the end of the method.
    Message stored;
    if (!source && sourceGroup && sourceArticle != 0) {
        stored = Message(sourceGroup->messageData(sourceArticle, true), sourceGroup,
                         sourceArticle);
        source = &stored;
    }

    if (!mailto.isEmpty()) {
        QString addresses = mailto;
        if (addresses.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            addresses = addresses.mid(7);
        // Keeps what stands before the first question mark: "mailto:joe?subject=x" gives "joe".
        to = addresses.section(QLatin1Char('?'), 0, 0);
    }

    if (source) {
        const QString sourceSubject = source->subject();
        Message parsed(*source);
        parsed.buildStructure();
        const QString text = selectedText.isEmpty() ? parsed.textOfPart(0, true, true)
                                                    : selectedText;
        switch (mode) {
        case ComposeMode::ReplyByMail:
        case ComposeMode::ReplyToAll: {
            const QString sourceReplyTo = source->replyTo();
            to = sourceReplyTo.trimmed().isEmpty() ? source->from() : sourceReplyTo;
            if (mode == ComposeMode::ReplyToAll) {
                QStringList others;
                for (const QString &list : {source->to(), source->cc()}) {
                    // The user's own addresses are taken out so that a reply to all doesn't come
                    // back to them; a list left blank adds no stray comma.
                    const QString rest = Identity::removeOwnAddresses(list).trimmed();
                    if (!rest.isEmpty())
                        others << rest;
                }
                cc = others.join(QStringLiteral(", "));
            }
            subject = prefixedSubject(QStringLiteral("Re"), sourceSubject);
            inReplyTo = source->messageId().trimmed();
            // The thread so far plus the message answered: "<a> <b>" and "<c>" give "<a> <b> <c>".
            // Trimming covers either part being empty.
            references = QString(source->references().trimmed() + QLatin1Char(' ') + inReplyTo)
                                 .trimmed();
            bodyText = source->attributionText(false) + QLatin1Char('\n')
                    + quotedForReply(text) + QStringLiteral("\n\n");
            break;
        }
        case ComposeMode::ForwardByMail:
            subject = prefixedSubject(QStringLiteral("Fwd"), sourceSubject);
            bodyText = QStringLiteral("\n\n-------- Forwarded message --------\n")
                    + parsed.headerSummaryText() + QLatin1Char('\n') + text;
            break;
        case ComposeMode::ResendByMail:
            subject = sourceSubject;
            bodyText = text;
            break;
        case ComposeMode::SendMailUsingTemplate:
            to = source->to();
            cc = source->cc();
            subject = sourceSubject;
            bodyText = text;
            break;
        default:
            break;
        }
    }

    // Replies, resends and templates keep the To text set above.
    if (!recipient.isEmpty()
        && (mode == ComposeMode::SendMail || mode == ComposeMode::ForwardByMail
            || mode == ComposeMode::ForwardAsAttachment))
        to = recipient;
}
