/*
 * Asks for one account's user name and password in two prefilled fields, and keeps the account on
 * hold for as long as the dialog object exists. Both buttons only end the dialog; the accessors
 * read the input fields directly, so the caller must fetch the answers before the dialog is
 * destroyed.
 */
#include "settings/accounts/AccountLogin.h"

#include "accounts/Account.h"
#include "widgets/kQWindowLine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountLogin::AccountLogin(Account *account, QWidget *parent)
    : kQDialog(parent), m_account(account)
{
    // The destructor gives this hold back, so a path that leaves the dialog alive also leaves the
    // account held.
    if (account)
        account->hold(true);
    setWindowTitle(tr("Login Details"));
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(tr("Please provide login details for account '%1'")
                                      .arg(account ? account->name() : QString()),
                              this);
    // The account's name is the user's text.
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);

    auto *grid = new QGridLayout;
    m_user = new QLineEdit(account ? account->userName() : QString(), this);
    // A known password is filled in behind the masked echo mode, so accepting without typing
    // returns the details the account already had.
    m_password = new QLineEdit(account ? account->password() : QString(), this);
    m_password->setEchoMode(QLineEdit::Password);
    auto *userLabel = new QLabel(tr("&User name:"), this);
    userLabel->setBuddy(m_user);
    auto *passwordLabel = new QLabel(tr("&Password:"), this);
    passwordLabel->setBuddy(m_password);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    layout->addLayout(grid);
    m_remember = new QCheckBox(tr("&Remember these details and don't ask me again"), this);
    layout->addWidget(m_remember);
    layout->addWidget(new kQWindowLine(this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    m_login = new QPushButton(tr("Login"), this);
    m_login->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_login, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(m_login);
    layout->addLayout(buttons);
    // The field to type into: the user name when none is known.
    (m_user->text().isEmpty() ? m_user : m_password)->setFocus();
}

AccountLogin::~AccountLogin()
{
    // The account may have been deleted while the dialog was open; the guarded pointer is then
    // null and there is no hold left to release.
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
