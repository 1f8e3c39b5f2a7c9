/*
 * Collects mail details in a modal dialog and turns them into an Identity. The constructor only
 * lays out the fields and ties the buttons to accept and reject; createIdentity runs the dialog,
 * reads the fields and stores the signature.
 */
#include "settings/IdentityWizard.h"

#include "accounts/Identity.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

IdentityWizard::IdentityWizard(QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(tr("New Identity Wizard"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_address = new QLineEdit(this);
    m_organisation = new QLineEdit(this);
    m_signature = new QPlainTextEdit(this);
    form->addRow(tr("Your &name:"), m_name);
    form->addRow(tr("&E-mail address:"), m_address);
    form->addRow(tr("&Organisation:"), m_organisation);
    form->addRow(tr("&Signature:"), m_signature);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

Identity *IdentityWizard::createIdentity(QWidget *parent)
{
    // The dialog lives on the stack, so its fields stay readable after exec returns.
    IdentityWizard wizard(parent);
    if (wizard.exec() != QDialog::Accepted)
        return nullptr;
    // Asked before the constructor runs, so the new identity cannot itself count as the existing
    // primary.
    const int flags = Identity::primary() ? 0 : int(Identity::Primary);
    auto *identity = new Identity(wizard.m_name->text(), wizard.m_address->text(),
                                  wizard.m_organisation->text(), QString(), QString(), flags, 0,
                                  0, QString(), QString(), 0);
    const QString signature = wizard.m_signature->toPlainText();
    if (!signature.isEmpty()) {
        const QString name = QStringLiteral("Default");
        // The default is set only after the signature was written, so it does not name one that
        // failed to store.
        if (identity->writeSignature(name, signature))
            identity->setDefaultSignature(name);
    }
    return identity;
}
