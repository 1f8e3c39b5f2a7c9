#pragma once

#include <QWizard>

class Account;
class Identity;

// The "New Account Wizard": what the account is for, the incoming protocol,
// the server and its encryption, the login, the IMAP folder hierarchy or
// the batch file, and the default identity, ending with a summary. It
// creates nothing itself: runAccountWizard builds the account from what it
// collected once it is accepted. The pages are in AccountWizardPages.h.
class AccountWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId {
        StartPage = 1,
        TypePage,
        MailTypePage,
        SMTPTypePage,
        HostNamePage,
        LoginDetailsPage,
        FolderLocationPage,
        FileNamePage,
        IdentityPage,
        FinishPage,
    };

    // presetType: 2 (POP3) or 5 (SMTP) from the callers; it pre-checks the
    // matching buttons and gives the first proposed port.
    AccountWizard(int presetType, QWidget *parent);

    // The chosen default identity, or none; looked up by id, so an
    // identity removed meanwhile reads as none.
    Identity *identity() const;
    void setIdentity(Identity *identity);
    // The File Name page's path.
    QString batchFileName() const;

    int accountType = 0;
    int port = 0;

public slots:
    void accept() override;

private:
    int m_identityId = 0;
};

// Runs the wizard modally, preset to a type, and creates the account from
// it: the new account (owned by the account list), or none when the wizard
// was not accepted, in which case nothing was created.
Account *runAccountWizard(int presetType, QWidget *parent);
