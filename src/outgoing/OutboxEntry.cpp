/*
 * Writes a mail's envelope as private header lines and stores finished mail in the outbox.
 * withEnvelope gets its lines from envelopeLines before touching the text, so one bad address
 * gives an empty result, never a partial envelope. queue adds no envelope itself: a caller that
 * wants one runs withEnvelope first, and queue answers its empty result with 0.
 */
#include "outgoing/OutboxEntry.h"

#include "accounts/Account.h"
#include "message/EnvelopeAddress.h"
#include "message/Message.h"
#include "message/PrivateHeaders.h"
#include "store/Group.h"

std::optional<QByteArray> OutboxEntry::envelopeLines(const Envelope &envelope)
{
    QByteArray headers;
    const QString from = envelope.mailFrom.trimmed();
    if (!from.isEmpty()) {
        if (!isEnvelopeAddress(from))
            return std::nullopt;
        headers += "X-TOVREL-MAIL-FROM: " + from.toUtf8() + '\n';
    }
    QStringList recipients;
    for (const QString &recipient : envelope.recipients) {
        const QString bare = recipient.trimmed();
        if (bare.isEmpty())
            continue;
        if (!isEnvelopeAddress(bare))
            return std::nullopt;
        recipients.append(bare);
    }
    // Blank entries were skipped above, so a list of blanks writes no header rather than an empty
    // one.
    if (!recipients.isEmpty())
        headers += "X-TOVREL-RCPT-TO: " + recipients.join(QStringLiteral(", ")).toUtf8() + '\n';
    return headers;
}

QByteArray OutboxEntry::withEnvelope(const QByteArray &bytes, const Envelope &envelope)
{
    const std::optional<QByteArray> headers = envelopeLines(envelope);
    if (!headers)
        return QByteArray();
    QByteArray text = bytes;
    // The old private headers must go before the new lines are put in front, or the fresh envelope
    // would be stripped with them.
    removePrivateHeaders(text);
    return *headers + text;
}

int OutboxEntry::queue(const QByteArray &bytes, Account *account, bool alreadyFiled)
{
    Group *outbox = Group::outbox();
    if (!outbox || !account || bytes.isEmpty())
        return 0;
    Message outgoing(bytes, outbox, 0, account);
    outgoing.setAccount(account);
    outgoing.setRead(true);
    outgoing.setNoSentCopy(alreadyFiled);
    return outbox->storeMessage(outgoing, 0);
}
