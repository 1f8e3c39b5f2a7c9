#pragma once

#include "widgets/kQDialog.h"

#include <QPointer>

class Account;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Login Details": the user name and password of one account, asked for
// when the account needs them and does not know them. It changes nothing
// itself but its hold on the account, taken when it is built and released
// when it is destroyed, however it ends: no transfer or list fetch of the
// account starts while the question is open. The caller (Account::askLogin)
// takes the answers over.
class AccountLogin : public kQDialog
{
    Q_OBJECT
public:
    AccountLogin(Account *account, QWidget *parent = nullptr);
    ~AccountLogin() override;

    QString userName() const;
    QString password() const;
    bool rememberDetails() const;

    QLineEdit *userField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QCheckBox *rememberBox() const { return m_remember; }
    QPushButton *loginButton() const { return m_login; }

private:
    QPointer<Account> m_account;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    QPushButton *m_login = nullptr;
};
