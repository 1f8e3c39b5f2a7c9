/*
 * Builds outbox entries: withEnvelope puts the sender and recipients in front of the message bytes
 * as private headers, and queue stores such bytes in the outbox under an account. A refused
 * envelope gives an empty array, which queue turns down with 0.
 */
#include "composer/OutboxEntry.h"

#include "accounts/Account.h"
#include "message/EnvelopeAddress.h"
#include "message/Message.h"
#include "message/PrivateHeaders.h"
#include "store/Group.h"

QByteArray OutboxEntry::withEnvelope(const QByteArray &bytes, const Envelope &envelope)
{
    QByteArray text = bytes;
    // Private headers already in the bytes go first, so the envelope added below is the only one
    // left.
    removePrivateHeaders(text);
    QByteArray headers;
    const QString from = envelope.mailFrom.trimmed();
    if (!from.isEmpty()) {
        if (!isEnvelopeAddress(from))
            return QByteArray();
        headers += "X-TOVREL-MAIL-FROM: " + from.toUtf8() + '\n';
    }
    QStringList recipients;
    for (const QString &recipient : envelope.recipients) {
        const QString bare = recipient.trimmed();
        if (bare.isEmpty())
            continue;
        // One bad recipient refuses the whole entry; blank ones are just skipped.
        if (!isEnvelopeAddress(bare))
            return QByteArray();
        recipients.append(bare);
    }
    if (!recipients.isEmpty())
        headers += "X-TOVREL-RCPT-TO: " + recipients.join(QStringLiteral(", ")).toUtf8() + '\n';
    return headers + text;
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
