#pragma once

#include "message/Message.h"
#include "store/MessageRef.h"
#include "widgets/kQDialog.h"

#include <QList>
#include <QString>

class Account;
class AddressEdit;
class Group;
class QComboBox;

// "Bounce Message": resends stored messages unchanged to new recipients, in
// the manner of RFC 5322 resent messages (section 3.6.6): the received
// header block and body stay as they are and a block of Resent- headers
// goes in front of them. The messages are queued in the outbox like
// composed mail and leave with the next transfer of the sending account.
//
// Who gets a bounce is decided by the window alone: each queued entry
// carries its own envelope (the Resent-From address as the sender, the
// Resent-To addresses as the recipients), and whatever private envelope
// headers the bounced message itself holds are dropped, so a message that
// arrived with a planted recipient header never chooses where it goes.
//
// A shown window lives until it has sent (it then deletes itself later) or
// is cancelled; an automatic one (a filter's bounce action) is never shown,
// sends from its constructor without any box and deletes itself later.
class BounceWindow : public kQDialog
{
    Q_OBJECT
public:
    // One message held in memory; the caller shows the window.
    BounceWindow(const Message &message, QWidget *parent);
    // One message for a filter: with automatic set it sends at once.
    BounceWindow(const Message &message, const QString &resendTo, bool automatic);
    // The messages of a selection, read from their folders when sent; the
    // first one fills the From and Subject rows.
    BounceWindow(const QList<MessageRef> &references, QWidget *parent);
    ~BounceWindow() override;

    QComboBox *resendFromBox() const { return m_resendFrom; }
    AddressEdit *resendToField() const { return m_resendTo; }
    // The references still to bounce: those queued are taken off.
    const QList<MessageRef> &references() const { return m_references; }

public slots:
    void slotSend();

private:
    void buildLayout(const QString &resendTo);
    // Queues one bounced message: the Resent- block and the message's
    // stored bytes, under its own envelope. False when storing failed.
    bool storeResent(const QByteArray &stored, const QByteArray &resentBlock,
                     const QString &mailFrom, const QStringList &recipients, Account *account,
                     Group *outbox);
    void tell(int kind, const QString &text);

    Message m_message;
    bool m_automatic = false;
    QList<MessageRef> m_references;
    QComboBox *m_resendFrom = nullptr;
    AddressEdit *m_resendTo = nullptr;
};
