#pragma once

#include "widgets/kQDialog.h"

class Account;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The fields an account needs to transfer: the base of the New Account
// Wizard and of the account editor until their full pages exist.
class AccountForm : public kQDialog
{
    Q_OBJECT
public:
    // account: the fields start from it (the editor); none: from the
    // defaults of presetType (the wizard), with the type selectable.
    AccountForm(Account *account, int presetType, QWidget *parent);

    int type() const;
    QString name() const;
    QString host() const;
    int port() const;
    QString userName() const;
    QString password() const;
    bool encrypt() const;

    // The port field, for tests.
    QSpinBox *portField() const { return m_port; }
    QCheckBox *encryptBox() const { return m_encrypt; }
    QComboBox *typeBox() const { return m_type; }

private:
    void slotTypeChanged();
    void slotEncryptToggled(bool on);
    // The port field holds nothing or the default of type with or without
    // encryption.
    bool isDefaultPort(int type, bool encryption) const;

    QComboBox *m_type = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_encrypt = nullptr;
    int m_portType = 0; // the type whose default the port field may hold
};

// Runs the New Account Wizard modally, preset to a type; the new account
// (with the next id, written at once) or none when cancelled.
Account *runAccountWizard(int presetType, QWidget *parent);

// Opens the non-modal account editor for the account.
void showAccountEditor(Account *account, QWidget *parent);
