/*
 * Asks for the user name and password of one account, starting from the values it already has, and
 * keeps the account on hold from constructor to destructor. It writes nothing back: the caller
 * reads the getters after exec and decides what to do with the answers.
 */
#include "settings/AccountLogin.h"

#include "accounts/Account.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

AccountLogin::AccountLogin(Account *account, QWidget *parent)
    : kQDialog(parent), m_account(account)
{
    // Must be matched by the hold(false) in the destructor. Without an account there is no hold,
    // and the fields start empty.
    if (account)
        account->hold(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please provide login details for account '%1'")
                                         .arg(account ? account->name() : QString()),
                                 this));
    auto *form = new QFormLayout;
    m_user = new QLineEdit(account ? account->userName() : QString(), this);
    m_password = new QLineEdit(account ? account->password() : QString(), this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("&User name:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    layout->addLayout(form);
    m_remember = new QCheckBox(tr("&Remember these details and don't ask me again"), this);
    layout->addWidget(m_remember);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

AccountLogin::~AccountLogin()
{
    // Null when there was no account or when it was destroyed while the dialog was open; there is
    // nothing to release then.
    if (m_account)
        m_account->hold(false);
}

QString AccountLogin::userName() const
{
    return m_user->text();
}

QString AccountLogin::password() const
{
    return m_password->text();
}

bool AccountLogin::rememberDetails() const
{
    return m_remember->isChecked();
}
