/*
 * Shows one form for an account's type, server, port and login, used by a modal wizard that
 * creates an account and by a non-modal editor that changes one. The form never writes to an
 * account itself: runAccountWizard and showAccountEditor read it through its getters once it is
 * accepted. While the port field holds a default, it follows the type and the encryption box, and
 * m_portType remembers which type that default belongs to.
 */
#include "settings/AccountForm.h"

#include "accounts/Account.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

AccountForm::AccountForm(Account *account, int presetType, QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(account ? account->name() : tr("New Account Wizard"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_type = new QComboBox(this);
    for (int type = Account::OfflineImap; type <= Account::BatchFile; ++type)
        m_type->addItem(Account::typeName(type), type);
    const int type = account ? account->type() : presetType;
    // findData returns -1 for a type that is not in the list; qMax turns that into the first
    // entry.
    m_type->setCurrentIndex(qMax(0, m_type->findData(type)));
    // The type of an existing account is fixed, which is why slotTypeChanged is connected only for
    // a new one.
    m_type->setEnabled(!account);
    m_name = new QLineEdit(account ? account->name() : QString(), this);
    m_host = new QLineEdit(account ? account->settings().host : QString(), this);
    m_port = new QSpinBox(this);
    m_port->setRange(0, 65535);
    m_user = new QLineEdit(account ? account->userName() : QString(), this);
    m_password = new QLineEdit(account ? account->password() : QString(), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_encrypt = new QCheckBox(tr("&Encrypt the connection"), this);
    m_encrypt->setChecked(account && account->hasFlag(Account::Encrypt));
    form->addRow(tr("Account &type:"), m_type);
    form->addRow(tr("Account &name:"), m_name);
    form->addRow(tr("&Server:"), m_host);
    form->addRow(tr("P&ort:"), m_port);
    form->addRow(tr("&User name:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    form->addRow(QString(), m_encrypt);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (account) {
        m_port->setValue(account->port());
    } else {
        m_port->setValue(Account::defaultPort(type, encrypt(), false, false));
        connect(m_type, &QComboBox::currentIndexChanged, this, &AccountForm::slotTypeChanged);
    }
    // When the combo box reports a change it already holds the new type, so the old one has to be
    // kept here for the comparison in slotTypeChanged.
    m_portType = type;
    connect(m_encrypt, &QCheckBox::toggled, this, &AccountForm::slotEncryptToggled);
}

bool AccountForm::isDefaultPort(int type, bool encryption) const
{
    const int port = m_port->value();
    // Port 0 counts as not filled in, so the next change of type or encryption replaces it with a
    // default.
    return port == 0 || port == Account::defaultPort(type, encryption, false, false);
}

// A port the user typed is theirs: only one that is still the default the
// form filled in follows the type and the encryption.
void AccountForm::slotTypeChanged()
{
    // The test uses the old type, the new value the current one. If the old default is 993 and the
    // new one 563, a field showing 993 becomes 563, while a typed 1993 stays.
    if (isDefaultPort(m_portType, encrypt()))
        m_port->setValue(Account::defaultPort(type(), encrypt(), false, false));
    // Recorded even when the port was kept, so that the next change compares with the right type.
    m_portType = type();
}

void AccountForm::slotEncryptToggled(bool on)
{
    // The box has already changed when this runs, so the port is compared with the default for the
    // opposite state, !on.
    if (isDefaultPort(type(), !on))
        m_port->setValue(Account::defaultPort(type(), on, false, false));
}

int AccountForm::type() const
{
    return m_type->currentData().toInt();
}

QString AccountForm::name() const
{
    return m_name->text();
}

QString AccountForm::host() const
{
    return m_host->text();
}

int AccountForm::port() const
{
    return m_port->value();
}

QString AccountForm::userName() const
{
    return m_user->text();
}

QString AccountForm::password() const
{
    return m_password->text();
}

bool AccountForm::encrypt() const
{
    return m_encrypt->isChecked();
}

Account *runAccountWizard(int presetType, QWidget *parent)
{
    AccountForm form(nullptr, presetType, parent);
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    // DeleteFromServer is set for each new account, whatever its type; the form has no field for
    // it.
    quint32 flags = Account::DeleteFromServer;
    if (form.type() == Account::OnlineImap)
        flags |= Account::HeadersOnly;
    if (form.encrypt()) {
        flags |= Account::Encrypt;
        // The form offers POP3 encryption from the first byte only; the
        // others start TLS at once on the port kept for that (993, 563,
        // 465), and with STARTTLS on any other.
        if (form.type() == Account::Pop3
            || form.port() == Account::defaultPort(form.type(), true, false, false))
            flags |= Account::EncryptAtConnect;
    }
    AccountSettings settings;
    settings.name = form.name();
    settings.type = form.type();
    settings.host = form.host();
    settings.port = form.port();
    settings.user = form.userName();
    settings.password = form.password();
    settings.flags = flags;
    return new Account(settings);
}

void showAccountEditor(Account *account, QWidget *parent)
{
    if (!account)
        return;
    auto *form = new AccountForm(account, account->type(), parent);
    // The editor outlives this function, so it deletes itself when closed.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The editor is not modal, so the account can be deleted while it is open. The pointer is then
    // null, and OK changes nothing.
    QPointer<Account> edited(account);
    QObject::connect(form, &QDialog::accepted, form, [form, edited] {
        if (!edited)
            return;
        edited->setName(form->name());
        edited->setHost(form->host());
        edited->setPort(form->port());
        edited->setUserName(form->userName());
        // An unchanged password is not set again when only other fields were edited.
        if (form->password() != edited->password())
            edited->setPassword(form->password());
        edited->setFlag(Account::Encrypt, form->encrypt());
        // Emitted last, so that listeners find all the new values in place.
        emit edited->accountUpdated(edited);
    });
    form->show();
}
