#pragma once

#include <QObject>
#include <QString>

class Account;
class Message;

// Sends a stored message on to another address unchanged apart from the
// Resent- headers in front of it ("bounce", RFC 5322 section 3.6.6). The
// copy that goes out never keeps the original's private headers: only the
// new envelope (the resend address) decides who gets it.
//
// For now only the automatic form exists: with automatic true the bounce is
// queued in the outbox for the sending account of the answering identity
// and that account's transfer starts; the object deletes itself later. The
// interactive dialog will build on bounce().
class BounceWindow : public QObject
{
    Q_OBJECT
public:
    BounceWindow(const Message &message, const QString &resendTo, bool automatic);
    ~BounceWindow() override;

    // Queues the bounce and starts sending; the outbox article, 0 when
    // nothing was queued (no address, no outbox, no sending account).
    int bounce(const Message &message, const QString &resendTo);
};
