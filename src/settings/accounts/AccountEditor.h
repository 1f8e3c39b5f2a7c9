#pragma once

#include "widgets/kQTabDialog.h"

#include <QPointer>

class Account;
class AccountEdit;
class GroupEdit;
class IdentityEdit;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class kQGroupBox;

// "Account Properties": every setting of one account the user may change,
// on the pages "Account", "Server" and "Advanced". Controls that do not
// belong to the type chosen on the first page are hidden but keep their
// values, and Apply writes them back like the visible ones. OK and Apply
// check the entries first and leave the dialog open with every edit when a
// check fails.
//
// The editor does not own its account. Removed while the editor is open,
// the account is never read or written again: the editor closes.
class AccountEditor : public kQTabDialog
{
    Q_OBJECT
public:
    AccountEditor(Account *account, QWidget *parent);

    Account *account() const { return m_account; }

    // The controls, by their labels, for tests.
    QLineEdit *nameField() const { return m_name; }
    QRadioButton *typeButton(int type) const;
    IdentityEdit *identityField() const { return m_identity; }
    QLineEdit *hostField() const { return m_host; }
    QLineEdit *portField() const { return m_port; }
    QCheckBox *encryptBox() const { return m_encrypt; }
    QCheckBox *startTlsBox() const { return m_startTls; }
    QCheckBox *needLoginBox() const { return m_needLogin; }
    QLineEdit *userField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmField() const { return m_confirm; }
    QCheckBox *apopBox() const { return m_apop; }
    QCheckBox *askLoginBox() const { return m_askLogin; }
    QLineEdit *fileField() const { return m_file; }
    QCheckBox *autoTransferBox() const { return m_autoTransfer; }
    QSpinBox *autoTransferSpin() const { return m_autoSeconds; }
    QCheckBox *leaveOnServerBox() const { return m_leaveOnServer; }
    QCheckBox *headersOnlyBox() const { return m_headersOnly; }
    QCheckBox *defaultSendBox() const { return m_defaultSend; }
    QCheckBox *disabledBox() const { return m_disabled; }
    QCheckBox *logBox() const { return m_log; }
    QCheckBox *junkBox() const { return m_junk; }
    QSpinBox *connectionsSpin() const { return m_connections; }
    QSpinBox *newGroupsSpin() const { return m_newGroups; }
    QLineEdit *hierarchyField() const { return m_hierarchy; }
    AccountEdit *chainField() const { return m_chain; }
    GroupEdit *incomingGroupField() const { return m_group; }
    QSpinBox *refetchSpin() const { return m_refetch; }
    QWidget *serverDetailsBox() const;
    QWidget *loginDetailsBox() const;
    QWidget *fileDetailsBox() const;
    // The row of a labelled control on the "Advanced" page: "connections",
    // "newgroups", "hierarchy", "group", "refetch".
    QWidget *advancedRow(const QString &which) const;

    // The type of the selected type button; 0 when none is selected.
    int selectedType() const;

public slots:
    void slotApplyButtonPressed();
    void slotAutoTransferClicked();
    void slotUpdateOptions();
    void slotTypeChanged();
    void slotViewLog();
    void slotFileChangeClicked();
    void slotNeedLoginToggled(bool on);

private:
    QWidget *buildAccountPage();
    QWidget *buildServerPage();
    QWidget *buildAdvancedPage();
    // The checks OK and Apply run first; false after showing why.
    bool checkEntries();
    void refuse(const QString &text);
    // The host and port the fields give for the new type; false when they
    // give none (the checks have said why).
    bool serverEntries(int type, QString *host, int *port) const;
    void writeBack(int newType, const QString &host, int port);

    QPointer<Account> m_account;

    QLineEdit *m_name = nullptr;
    QList<QRadioButton *> m_typeButtons; // in the order of the page
    IdentityEdit *m_identity = nullptr;

    kQGroupBox *m_serverBox = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_encrypt = nullptr;
    QCheckBox *m_startTls = nullptr;
    kQGroupBox *m_loginBox = nullptr;
    QCheckBox *m_needLogin = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QCheckBox *m_apop = nullptr;
    QCheckBox *m_askLogin = nullptr;
    kQGroupBox *m_fileBox = nullptr;
    QLineEdit *m_file = nullptr;
    QCheckBox *m_autoTransfer = nullptr;
    QSpinBox *m_autoSeconds = nullptr;

    QCheckBox *m_leaveOnServer = nullptr;
    QCheckBox *m_headersOnly = nullptr;
    QCheckBox *m_defaultSend = nullptr;
    QCheckBox *m_disabled = nullptr;
    QCheckBox *m_log = nullptr;
    QCheckBox *m_junk = nullptr;
    QSpinBox *m_connections = nullptr;
    QSpinBox *m_newGroups = nullptr;
    QLineEdit *m_hierarchy = nullptr;
    AccountEdit *m_chain = nullptr;
    GroupEdit *m_group = nullptr;
    QSpinBox *m_refetch = nullptr;
    QWidget *m_connectionsRow = nullptr;
    QWidget *m_newGroupsRow = nullptr;
    QWidget *m_hierarchyRow = nullptr;
    QWidget *m_groupRow = nullptr;
    QWidget *m_refetchRow = nullptr;
    // The password as shown when the editor opened: an unchanged field is
    // not written back, so the keyring is not rewritten for nothing.
    QString m_shownPassword;
    // Flags read once when the editor opened.
    bool m_uidlRefused = false;
};

// Opens a non-modal editor for the account over parent; any number may be
// open, also for one account.
void showAccountEditor(Account *account, QWidget *parent);
