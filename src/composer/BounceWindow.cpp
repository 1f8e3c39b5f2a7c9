/*
 * Resends stored messages to new recipients by putting a block of Resent- lines before the
 * unchanged text and storing the result in the outbox. The window works on one message or on a
 * list of references; buildLayout fills the form, slotSend checks it and builds the block, and
 * storeResent makes one outbox entry a message. The checks come before the first entry is stored,
 * and a failed one leaves the window open for correction. In automatic mode the constructor sends
 * at once and no dialog is shown.
 */
#include "composer/BounceWindow.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "outgoing/OutboxEntry.h"
#include "filters/JunkAddress.h"
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/EncodedWords.h"
#include "message/EnvelopeAddress.h"
#include "message/HeaderValue.h"
#include "message/MessageId.h"
#include "store/Group.h"
#include "widgets/AddressEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "Name: value" with an address list folded after its commas, so a long
// list of recipients never makes a line over the limit of RFC 5322.
QByteArray addressHeader(const QByteArray &name, const QString &list)
{
    const QByteArray encoded = encodeAddressList(list, QStringLiteral("utf-8"));
    QByteArray out = name + ':';
    qsizetype lineLength = out.size();
    bool first = true;
    // Split at the commas between addresses, not those inside a quoted
    // display name.
    QByteArrayList pieces(1);
    bool quoted = false;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        // Inside quotes a backslash and the character after it are copied as a pair, so an escaped
        // quote does not end the quoted name.
        if (c == '\\' && quoted && i + 1 < encoded.size()) {
            pieces.last() += c;
            pieces.last() += encoded.at(++i);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
            pieces.append(QByteArray());
        else
            pieces.last() += c;
    }
    for (const QByteArray &piece : std::as_const(pieces)) {
        // Doubled or trailing commas leave empty pieces, which are dropped.
        const QByteArray element = piece.trimmed();
        if (element.isEmpty())
            continue;
        // The comma stays on the old line, before the decision to fold.
        if (!first) {
            out += ',';
            ++lineLength;
        }
        // After "Resent-To:" (10) an address of 30 makes 41 and its comma 42; another of 40 would
        // reach 83, so it goes to a new line, whose length is then 41. The first address is not
        // folded, and one that is too long by itself is not cut.
        if (!first && lineLength + 1 + element.size() > 76) {
            out += "\n ";
            lineLength = 1;
        } else {
            out += ' ';
            ++lineLength;
        }
        out += element;
        lineLength += element.size();
        first = false;
    }
    return out + '\n';
}

// The bare addresses of a list as an envelope takes them; empty when one
// of them cannot stand in an SMTP command as one address.
bool envelopeAddresses(const QString &list, QStringList *addresses)
{
    for (const QString &element : splitAddressList(list)) {
        const QString bare = extractAddress(element, false).trimmed();
        if (bare.isEmpty())
            continue;
        // On failure the addresses found before the bad one are still in the output list, so the
        // caller has to look at the result first.
        if (!isEnvelopeAddress(bare) || bare.contains(QLatin1Char(' '))
            || bare.contains(QLatin1Char('\t')))
            return false;
        addresses->append(bare);
    }
    return true;
}

QString referenceName(const MessageRef &reference)
{
    return reference.group
            ? QCoreApplication::translate("BounceWindow", "message %1 of %2")
                      .arg(reference.articleNumber)
                      .arg(reference.group->displayName(true, true))
            : QCoreApplication::translate("BounceWindow", "message %1 of a deleted folder")
                      .arg(reference.articleNumber);
}

} // namespace

BounceWindow::BounceWindow(const Message &message, QWidget *parent)
    : kQDialog(parent), m_message(message)
{
    buildLayout(QString());
}

// Needs to be created with new, as it deletes itself through deleteLater.
BounceWindow::BounceWindow(const Message &message, const QString &resendTo, bool automatic)
    : kQDialog(nullptr), m_message(message), m_automatic(automatic)
{
    buildLayout(resendTo);
    if (m_automatic) {
        // slotSend reads the sender and the recipients from the form's fields, so the layout has
        // to be built first, even though nobody sees it.
        slotSend();
        // slotSend returns early on a failure without deleting the window, so this covers those
        // cases; a second deleteLater after a success does no harm.
        deleteLater();
    }
}

BounceWindow::BounceWindow(const QList<MessageRef> &references, QWidget *parent)
    : kQDialog(parent), m_references(references)
{
    // The first message is loaded for the form: it supplies the identity to resend from and, when
    // it is the only one, the sender and subject shown. If its folder is gone the fields come from
    // an empty message.
    if (!m_references.isEmpty()) {
        const MessageRef &first = m_references.first();
        if (first.group)
            m_message = Message(first.group->messageData(first.articleNumber, true), first.group,
                                first.articleNumber);
    }
    buildLayout(QString());
}

BounceWindow::~BounceWindow() = default;

void BounceWindow::buildLayout(const QString &resendTo)
{
    setWindowTitle(tr("Bounce Message"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    const bool multiple = m_references.size() >= 2;
    const QString several = tr("[multiple messages]");
    auto addRow = [this, grid](int row, const QString &label, QWidget *field) {
        auto *text = new QLabel(label, this);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setBuddy(field);
        field->setMinimumWidth(350);
        grid->addWidget(text, row, 0);
        grid->addWidget(field, row, 1);
    };
    auto readOnly = [this](const QString &text) {
        auto *edit = new QLineEdit(text, this);
        edit->setReadOnly(true);
        edit->setCursorPosition(0);
        return edit;
    };
    addRow(0, tr("From:"), readOnly(multiple ? several : m_message.from()));
    addRow(1, tr("Subject:"), readOnly(multiple ? several : m_message.subject()));

    m_resendFrom = new QComboBox(this);
    m_resendFrom->setObjectName(QStringLiteral("ResendFrom"));
    m_resendFrom->setEditable(true);
    m_resendFrom->addItems(Identity::fromAddresses(false));
    // Without a matching identity the field starts empty, and slotSend refuses to send until it is
    // filled in.
    const Identity *identity = m_message.replyIdentity(false);
    m_resendFrom->setEditText(identity ? QStringLiteral("%1 <%2>").arg(identity->name(),
                                                                        identity->address())
                                       : QString());
    addRow(2, tr("Resend &From:"), m_resendFrom);

    m_resendTo = new AddressEdit(tr("Resend To"), resendTo, this);
    m_resendTo->lineEdit()->setObjectName(QStringLiteral("ResendTo"));
    addRow(3, tr("Resend &To:"), m_resendTo);

    outer->addStretch(1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *send = new QPushButton(tr("&Send"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    // Enter must not send by accident: Cancel is the default, and without autoDefault Send does
    // not take that role over when it has the focus.
    send->setAutoDefault(false);
    cancel->setDefault(true);
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(send, &QPushButton::clicked, this, &BounceWindow::slotSend);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BounceWindow::tell(int kind, const QString &text)
{
    // An automatic bounce runs inside a filter, where nobody is asked.
    if (m_automatic)
        reportFailure(text);
    else
        showMessage(kind, text, this);
}

void BounceWindow::slotSend()
{
    // The block is built once and serves all the messages; only the Resent-Message-ID differs and
    // is added in storeResent.
    QByteArray block = "Resent-Date: " + currentRfc822Date().toLatin1() + '\n';

    const QString from = singleLineHeaderText(m_resendFrom->currentText()).trimmed();
    if (from.isEmpty()) {
        if (!m_automatic)
            showMessage(1, tr("You have not specified a resend from address"), this);
        return;
    }
    block += addressHeader("Resent-From", from);
    const QString to = singleLineHeaderText(m_resendTo->expandedText(false)).trimmed();
    QStringList recipients;
    const bool usable = envelopeAddresses(to, &recipients);
    // A list with text but no address in it counts as empty. When usable is false, recipients may
    // be empty because the first address was bad, and that case belongs to the message further
    // down.
    if (to.isEmpty() || (usable && recipients.isEmpty())) {
        if (!m_automatic)
            showMessage(1, tr("You have not specified any recipients"), this);
        return;
    }
    // The sender is one mailbox: it becomes the envelope's sender as well.
    const QString mailFrom = extractAddress(from, false).trimmed();
    const bool oneSender = splitAddressList(from).size() == 1 && isEnvelopeAddress(mailFrom)
            && !mailFrom.contains(QLatin1Char(' '));
    if (!usable || !oneSender) {
        // If the recipients are usable the sender must be at fault, so that is the text shown.
        // With both at fault only the recipients are named.
        tell(2, tr("The resend addresses cannot be used to send mail: %1").arg(usable ? from : to));
        return;
    }
    block += addressHeader("Resent-To", to);

    Account *account = Account::defaultSMTPAccount();
    // An automatic bounce goes on without an account: the entry is stored with a null account, and
    // the transfer at the end is left out.
    if (!account && !m_automatic) {
        showMessage(2, tr("There is no suitable account set up for sending this message"), this);
        return;
    }
    Group *outbox = Group::outbox();
    if (!outbox) {
        if (!m_automatic)
            showMessage(2, tr("Unable to locate outbox"), this);
        return;
    }

    // A message that can no longer be read is skipped: an entry of the
    // Resent- lines alone would go out as an empty message.
    QStringList skipped;
    if (m_references.isEmpty()) {
        if (m_message.rawData().isEmpty()) {
            skipped.append(tr("the message"));
        } else if (!storeResent(m_message.rawData(), block, mailFrom, recipients, account,
                                outbox)) {
            return;
        }
    } else {
        // Each message leaves the list once it is stored or skipped. If the third of five fails,
        // three remain, and pressing Send again does not store the first two twice.
        while (!m_references.isEmpty()) {
            const MessageRef reference = m_references.first();
            const QByteArray data = reference.group
                    ? reference.group->messageData(reference.articleNumber, true)
                    : QByteArray();
            if (data.isEmpty()) {
                skipped.append(referenceName(reference));
                m_references.removeFirst();
                continue;
            }
            if (!storeResent(Message(data).rawData(), block, mailFrom, recipients, account,
                             outbox))
                return; // the rest stays listed for another try
            m_references.removeFirst();
        }
    }
    // Told once after the loop, so a long list does not raise a message for each missing one.
    if (!skipped.isEmpty())
        tell(2, tr("These messages no longer exist and were not bounced: %1")
                        .arg(skipped.join(QLatin1String(", "))));

    if (configBool(Cfg::JunkAutoWhitelist)) {
        for (const QString &address : std::as_const(recipients)) {
            // The user's own identities and known mailing lists are left out of the automatic
            // senders.
            if (!Identity::findInAddressList(address) && !MailingList::findByAddress(address))
                addAutomaticSender(address);
        }
    }
    if (configBool(Cfg::AutoSend) && account)
        account->transfer(true, false);
    // This runs inside the Send button's signal, so the window may only go once control is back in
    // the event loop.
    deleteLater();
}

// Stores one message with the Resent- lines on top and returns whether the outbox took it. On
// false nothing has been taken off the caller's list.
bool BounceWindow::storeResent(const QByteArray &stored, const QByteArray &resentBlock,
                               const QString &mailFrom, const QStringList &recipients,
                               Account *account, Group *outbox)
{
    const Identity *identity = Identity::findByAddress(mailFrom);
    // The new lines go before the stored text, so those of an earlier resending stay below as they
    // were. The id is generated here to give each message its own.
    const QByteArray text = resentBlock + "Resent-Message-ID: "
            + generateMessageId(mailFrom, identity).toLatin1() + '\n' + stored;
    // The entry's own envelope replaces every private header the bounced
    // message brought along.
    const QByteArray bytes = OutboxEntry::withEnvelope(text, {mailFrom, recipients});
    // Empty bytes count as a failure, so no entry without content is stored.
    if (bytes.isEmpty())
        return false;
    Message entry(bytes, outbox, 0, account);
    entry.setAccount(account);
    entry.setRead(configBool(Cfg::MarkReadOnSend));
    // The option says to keep a copy, the flag says not to, hence the negation.
    entry.setNoSentCopy(!configBool(Cfg::KeepBouncedMail));
    return outbox->storeMessage(entry, 0) > 0;
}
