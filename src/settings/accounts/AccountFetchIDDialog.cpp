/*
 * Asks which news account should fetch a message that is not available, and can look its
 * Message-ID up on the web instead. getAccount runs the dialog modally and returns m_chosen, or
 * null when it is cancelled. The constructor preselects an account, and the accountChanged signal
 * keeps m_chosen current from then on.
 */
#include "settings/accounts/AccountFetchIDDialog.h"

#include "accounts/Account.h"
#include "viewer/MessageIdLookup.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQWindowLine.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountFetchIDDialog::AccountFetchIDDialog(const QStringList &messageIds, QWidget *parent)
    : kQDialog(parent), m_messageIds(messageIds)
{
    setWindowTitle(tr("Request Message Fetch"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This message is currently unavailable.  If you would like to "
                                    "attempt to fetch it,\nplease select an account to fetch it "
                                    "from"),
                                 this));
    auto *grid = new QGridLayout;
    m_ids = new QLineEdit(messageIds.join(u", "), this);
    m_ids->setReadOnly(true);
    // Keeps the start of a long list of IDs in view instead of its end.
    m_ids->setCursorPosition(0);
    m_account = new AccountEdit(Account::Nntp, false, this);
    // The last news account of the list, in the list's own order.
    for (Account *account : Account::accounts(false)) {
        if (account->isNews())
            m_account->account = account;
    }
    m_account->updateDisplay();
    // The signal is connected only after the preselection, so the first value has to be copied by
    // hand; otherwise pressing Fetch straight away would not return the account shown.
    m_chosen = m_account->account;
    connect(m_account, &AccountEdit::accountChanged, this,
            [this](Account *account) { m_chosen = account; });
    auto *idLabel = new QLabel(tr("Message ID:"), this);
    idLabel->setBuddy(m_ids);
    auto *accountLabel = new QLabel(tr("Fetch from account:"), this);
    accountLabel->setBuddy(m_account);
    grid->addWidget(idLabel, 0, 0);
    grid->addWidget(m_ids, 0, 1);
    grid->addWidget(accountLabel, 1, 0);
    grid->addWidget(m_account, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addWidget(new kQWindowLine(this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_webLookup = new QPushButton(tr("Look up on the &web"), this);
    // Keeps Enter on Fetch; an auto-default button would take over as the default while it has the
    // focus.
    m_webLookup->setAutoDefault(false);
    // No service chosen: no Message-ID leaves the machine.
    m_webLookup->setVisible(hasMessageIdLookup());
    m_fetch = new QPushButton(tr("Fetch"), this);
    m_fetch->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(m_webLookup, &QPushButton::clicked, this, &AccountFetchIDDialog::slotWebLookup);
    connect(m_fetch, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_webLookup);
    buttons->addWidget(m_fetch);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // At least 480 wide: a hint of 350 gives 480, one of 600 stays 600.
    resize(qMax(sizeHint().width(), 480), sizeHint().height());
}

Account *AccountFetchIDDialog::account() const
{
    return m_chosen;
}

void AccountFetchIDDialog::slotWebLookup()
{
    // Starts one lookup per ID and leaves the dialog open, so an account can still be chosen
    // afterwards.
    for (const QString &id : std::as_const(m_messageIds))
        (void)openMessageIdLookup(id);
}

Account *AccountFetchIDDialog::getAccount(const QStringList &messageIds)
{
    // Lives on the stack, so the choice is read before the dialog goes out of scope.
    AccountFetchIDDialog dialog(messageIds, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return dialog.account();
}
