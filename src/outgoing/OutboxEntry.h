#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class Account;

// What the composer leaves in the outbox for the SMTP engine: one stored
// message per outgoing mail, bound to its sending account (the entry's
// account field), marked "no sent copy" when a copy was already filed, and
// optionally carrying the private envelope headers "X-TOVREL-MAIL-FROM"
// (the envelope sender) and "X-TOVREL-RCPT-TO" (the envelope recipients,
// comma-separated). Only this code writes those headers: messages from
// outside lose them on the way into the store.
class OutboxEntry
{
public:
    // The envelope to fix; empty members write no header.
    struct Envelope
    {
        QString mailFrom;
        QStringList recipients;
    };

    // The bytes (LF line ends) with every private header they held replaced
    // by the envelope's headers at the top. Empty when an address holds a
    // line break, NUL, "<", ">" or a comma (it could not stand in the header
    // or the SMTP command as one address).
    static QByteArray withEnvelope(const QByteArray &bytes, const Envelope &envelope);
    // The header lines withEnvelope puts at the top, each ending in LF
    // (empty for an empty envelope); nullopt when an address cannot stand
    // in them, as above.
    static std::optional<QByteArray> envelopeLines(const Envelope &envelope);

    // Stores the bytes in the outbox bound to the account; alreadyFiled
    // sets the "no sent copy" mark. The article number, 0 when nothing was
    // stored (no outbox, no account, a store failure).
    static int queue(const QByteArray &bytes, Account *account, bool alreadyFiled);
};
