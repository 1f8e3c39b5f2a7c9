#pragma once

#include <QWizardPage>

class AccountWizard;
class FileEdit;
class IdentityEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The pages of the New Account Wizard (AccountWizard), under the ids of
// AccountWizard::PageId. Each starts with a word-wrapped introduction.

class AccountWizardStartPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardStartPage(QWidget *parent = nullptr);
};

class AccountWizardTypePage : public QWizardPage
{
    Q_OBJECT
public:
    AccountWizardTypePage(int presetType, QWidget *parent = nullptr);
    int nextId() const override;
    bool validatePage() override;

private:
    QRadioButton *m_incoming = nullptr;
    QRadioButton *m_smtp = nullptr;
    QRadioButton *m_news = nullptr;
};

class AccountWizardMailTypePage : public QWizardPage
{
    Q_OBJECT
public:
    AccountWizardMailTypePage(int presetType, QWidget *parent = nullptr);
    int nextId() const override;
    bool validatePage() override;

private:
    QRadioButton *m_pop3 = nullptr;
    QRadioButton *m_imapOffline = nullptr;
    QRadioButton *m_imapOnline = nullptr;
    QRadioButton *m_batch = nullptr;
};

class AccountWizardSMTPTypePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardSMTPTypePage(QWidget *parent = nullptr);
    int nextId() const override;
};

class AccountWizardHostNamePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardHostNamePage(QWidget *parent = nullptr);
    int nextId() const override;
    // Reads "host", "host:port", "[v6]:port" or a bare IPv6 literal;
    // refuses, with a message, a port that is not 1 to 65535.
    bool validatePage() override;

private:
    QLineEdit *m_host = nullptr;
};

class AccountWizardLoginDetailsPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardLoginDetailsPage(QWidget *parent = nullptr);
    int nextId() const override;
    // Without the log-in box, or with a user name and a password that
    // equals its confirmation.
    bool isComplete() const override;

public slots:
    void needLoginToggled(bool on);

private:
    QCheckBox *m_needLogin = nullptr;
    QGroupBox *m_details = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QCheckBox *m_prompt = nullptr;
};

class AccountWizardFolderLocationPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardFolderLocationPage(QWidget *parent = nullptr);
    int nextId() const override;
};

class AccountWizardFileNamePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardFileNamePage(QWidget *parent = nullptr);
    int nextId() const override;
    QString fileName() const;
    FileEdit *fileField() const { return m_file; }

private:
    FileEdit *m_file = nullptr;
};

class AccountWizardIdentityPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardIdentityPage(QWidget *parent = nullptr);
    int nextId() const override;
    bool validatePage() override;
    IdentityEdit *identityField() const { return m_identity; }

public slots:
    void slotCreateIdentity();

private:
    IdentityEdit *m_identity = nullptr;
};

class AccountWizardFinishPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AccountWizardFinishPage(QWidget *parent = nullptr);
    void initializePage() override;
    // The value shown beside a caption: 0 type, 1 host, 2 encryption,
    // 3 user name, 4 identity.
    QString summary(int row) const;

private:
    QLabel *m_values[5] = {};
};
