#pragma once

#include "widgets/kQDialog.h"

class Identity;
class QLineEdit;
class QPlainTextEdit;

// The "New Identity Wizard": name, e-mail address, organisation and an
// optional signature.
class IdentityWizard : public kQDialog
{
    Q_OBJECT
public:
    explicit IdentityWizard(QWidget *parent = nullptr);

    // Runs the wizard modally; when the user finishes it, the new identity
    // (next id, written at once; primary when none is, its signature stored
    // as "Default"), else none.
    static Identity *createIdentity(QWidget *parent);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addressField() const { return m_address; }
    QLineEdit *organisationField() const { return m_organisation; }
    QPlainTextEdit *signatureField() const { return m_signature; }

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_organisation = nullptr;
    QPlainTextEdit *m_signature = nullptr;
};
