#include "composer/BounceWindow.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "composer/OutboxEntry.h"
#include "filters/AutomaticAnswers.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BounceWindow::BounceWindow(const Message &message, const QString &resendTo, bool automatic)
{
    if (!automatic)
        return;
    bounce(message, resendTo);
    deleteLater();
}

BounceWindow::BounceWindow(const QList<MessageRef> &messages, QWidget *parent)
    : m_messages(messages)
{
    m_dialog = new QDialog(parent);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowTitle(tr("Bounce Messages"));
    setParent(m_dialog);

    auto *layout = new QVBoxLayout(m_dialog);
    const QString what = messages.size() == 1
            ? tr("The selected message will be resent unchanged to:")
            : tr("The %1 selected messages will be resent unchanged to:").arg(messages.size());
    layout->addWidget(new QLabel(what, m_dialog));
    auto *form = new QFormLayout;
    m_address = new QLineEdit(m_dialog);
    m_address->setObjectName(QStringLiteral("ResendTo"));
    m_address->setMinimumWidth(m_address->fontMetrics().averageCharWidth() * 40);
    form->addRow(tr("&Resend to:"), m_address);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Bounce"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    layout->addWidget(buttons);
    connect(m_address, &QLineEdit::textChanged, buttons, [buttons](const QString &text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &BounceWindow::accepted);
    connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::reject);
}

BounceWindow::~BounceWindow() = default;

void BounceWindow::show()
{
    if (m_dialog)
        m_dialog->show();
}

void BounceWindow::accepted()
{
    const QString address = m_address->text().trimmed();
    if (address.isEmpty())
        return;
    // The window stays open after a failure so the address can be
    // corrected; what was queued before it stays queued.
    bounceAll(address);
    if (m_messages.isEmpty() && m_dialog)
        m_dialog->accept();
}

int BounceWindow::bounce(const Message &message, const QString &resendTo)
{
    const QString address = resendTo.trimmed();
    // The resend address is the whole envelope. An address that could
    // carry a second header or a second recipient is refused here.
    const QByteArray built = AutomaticAnswers::build(AutomaticAnswers::Bounce, message, address);
    if (built.isEmpty())
        return 0;
    const QByteArray bytes = OutboxEntry::withEnvelope(built, {QString(), {address}});
    if (bytes.isEmpty())
        return 0;
    Account *account = Account::defaultSMTPAccount();
    const int article = OutboxEntry::queue(bytes, account, false);
    if (article > 0)
        account->transfer(true, false);
    return article;
}

int BounceWindow::bounceAll(const QString &resendTo)
{
    QWidget *parent = m_dialog ? static_cast<QWidget *>(m_dialog) : nullptr;
    int queued = 0;
    while (!m_messages.isEmpty()) {
        const MessageRef ref = m_messages.first();
        const QByteArray data = ref.group ? ref.group->messageData(ref.articleNumber, true)
                                          : QByteArray();
        if (data.isEmpty()) {
            // Deleted since it was selected: nothing to resend.
            m_messages.removeFirst();
            continue;
        }
        if (bounce(Message(data), resendTo) == 0) {
            showWarning(tr("The message could not be queued for resending to '%1'.")
                                .arg(resendTo),
                        parent);
            return queued;
        }
        m_messages.removeFirst();
        ++queued;
    }
    return queued;
}
