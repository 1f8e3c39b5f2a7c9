#pragma once

#include <QWizard>
#include <QWizardPage>

class Identity;
class QCheckBox;
class QLabel;
class QPlainTextEdit;

// The "New Identity Wizard": introduction, name, e-mail address,
// organisation, signature and a summary, in that order. It only gathers the
// values: runIdentityWizard builds the identity once the user finishes, so
// cancelling creates nothing.
//
// Fields: "realname", "emailaddress" (mandatory; an address as the sender
// rule has it, so Next stays off until one is typed), "organisation",
// "usesig" (append the signature).
class IdentityWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { StartPage = 1, RealNamePage, EmailAddressPage, OrganisationPage, SignaturePage,
                  FinishPage };

    explicit IdentityWizard(QWidget *parent = nullptr);

    // The signature text as the user left the signature page going forward;
    // empty until then.
    QString signatureText() const { return m_signature; }
    void setSignatureText(const QString &text) { m_signature = text; }

public slots:
    void accept() override;

private:
    QString m_signature;
};

class IdentityWizardStartPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit IdentityWizardStartPage(QWidget *parent = nullptr);
};

class IdentityWizardRealNamePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit IdentityWizardRealNamePage(QWidget *parent = nullptr);
};

class IdentityWizardEmailAddressPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit IdentityWizardEmailAddressPage(QWidget *parent = nullptr);
};

class IdentityWizardOrganisationPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit IdentityWizardOrganisationPage(QWidget *parent = nullptr);
};

class IdentityWizardSignaturePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit IdentityWizardSignaturePage(IdentityWizard *wizard);

    // Entered forward: an empty editor gets the suggested signature, the
    // name and the organisation on lines of their own.
    void initializePage() override;
    // Leaving forward: the editor's text becomes the wizard's signature.
    bool validatePage() override;

    QPlainTextEdit *editor() const { return m_editor; }

private:
    IdentityWizard *m_wizard;
    QCheckBox *m_use = nullptr;
    QPlainTextEdit *m_editor = nullptr;
};

class IdentityWizardFinishPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit IdentityWizardFinishPage(QWidget *parent = nullptr);

    void initializePage() override;

private:
    QLabel *m_values[4] = {};
};

// Runs the wizard modally over parent (none at the first start) and, when
// the user finishes it, creates the identity: next id, the identities file
// written at once, primary when no identity is, and its signature, when
// "usesig" is ticked and the text is not empty, written as "Default" and
// made its default. The new identity, or none when cancelled.
Identity *runIdentityWizard(QWidget *parent);

// The fixed-pitch font signatures are written in, so their columns line up
// as they will in a plain-text message.
QFont signatureFont();
