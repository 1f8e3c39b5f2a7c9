#pragma once

#include "store/MessageRef.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class Account;
class Message;
class QDialog;
class QLineEdit;
class QWidget;

// Sends a stored message on to another address unchanged apart from the
// Resent- headers in front of it ("bounce", RFC 5322 section 3.6.6). The
// copy that goes out never keeps the original's private headers: only the
// new envelope (the resend address) decides who gets it.
//
// Two forms: with automatic true (filters) the bounce is queued at once in
// the outbox for the sending account and that account's transfer starts;
// the object deletes itself later. The window form asks for the address to
// resend a list of messages to and queues each of them the same way.
class BounceWindow : public QObject
{
    Q_OBJECT
public:
    BounceWindow(const Message &message, const QString &resendTo, bool automatic);
    // The window for several messages, a child of parent; closing it
    // deletes it.
    BounceWindow(const QList<MessageRef> &messages, QWidget *parent);
    ~BounceWindow() override;

    void show();
    QDialog *dialog() const { return m_dialog; }

    // Queues the bounce and starts sending; the outbox article, 0 when
    // nothing was queued (no address, an address that cannot stand in the
    // envelope, no outbox, no sending account).
    int bounce(const Message &message, const QString &resendTo);
    // Every listed message still stored is bounced to the address; the
    // number queued. A failure is named in a warning over the window.
    int bounceAll(const QString &resendTo);

private:
    void accepted();

    QList<MessageRef> m_messages;
    QPointer<QDialog> m_dialog;
    QLineEdit *m_address = nullptr;
};
