#pragma once

#include "widgets/kQDialog.h"

#include <QPointer>

class Account;
class QCheckBox;
class QLineEdit;

// The modal login dialog "Please provide login details for account '%1'".
// It holds the account while it exists, so no transfer of it starts.
class AccountLogin : public kQDialog
{
    Q_OBJECT
public:
    AccountLogin(Account *account, QWidget *parent = nullptr);
    ~AccountLogin() override;

    QString userName() const;
    QString password() const;
    bool rememberDetails() const;

private:
    QPointer<Account> m_account;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
};
