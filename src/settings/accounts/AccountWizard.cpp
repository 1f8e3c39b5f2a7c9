#include "settings/accounts/AccountWizard.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/OnlineState.h"
#include "settings/accounts/AccountWizardPages.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {
// A preset that names no kind of account starts as POP3, so no path
// through the pages can make an account without a type.
int knownType(int type)
{
    return type >= Account::OfflineImap && type <= Account::BatchFile ? type : Account::Pop3;
}
} // namespace

AccountWizard::AccountWizard(int presetType, QWidget *parent)
    : QWizard(parent), accountType(knownType(presetType)),
      port(Account::defaultPort(accountType, false, true, false))
{
    presetType = accountType;
    setWindowTitle(tr("New Account Wizard"));
    setPage(StartPage, new AccountWizardStartPage(this));
    setPage(TypePage, new AccountWizardTypePage(presetType, this));
    setPage(MailTypePage, new AccountWizardMailTypePage(presetType, this));
    setPage(SMTPTypePage, new AccountWizardSMTPTypePage(this));
    setPage(HostNamePage, new AccountWizardHostNamePage(this));
    setPage(LoginDetailsPage, new AccountWizardLoginDetailsPage(this));
    setPage(FolderLocationPage, new AccountWizardFolderLocationPage(this));
    setPage(FileNamePage, new AccountWizardFileNamePage(this));
    setPage(IdentityPage, new AccountWizardIdentityPage(this));
    setPage(FinishPage, new AccountWizardFinishPage(this));
    setStartId(StartPage);
}

Identity *AccountWizard::identity() const
{
    return Identity::find(m_identityId);
}

void AccountWizard::setIdentity(Identity *identity)
{
    m_identityId = identity ? identity->id() : 0;
}

QString AccountWizard::batchFileName() const
{
    return static_cast<AccountWizardFileNamePage *>(page(FileNamePage))->fileName();
}

void AccountWizard::accept()
{
    QWizard::accept();
}

namespace {

// The flags a new account starts with. TLS from the first byte when
// STARTTLS was left out, or on the port kept for it (993, 995, 563, 465)
// whether proposed or typed after the host name: a server there speaks
// TLS before anything else.
quint32 newAccountFlags(int type, int port, bool useSsl, bool startTls, bool promptLogin)
{
    quint32 flags = Account::DeleteFromServer;
    if (type == Account::OnlineImap)
        flags |= Account::HeadersOnly;
    if (useSsl && type != Account::BatchFile) {
        flags |= Account::Encrypt;
        if (!startTls || port == Account::defaultPort(type, true, false, false))
            flags |= Account::EncryptAtConnect;
    }
    if (promptLogin)
        flags |= Account::AskLoginOnce;
    return flags;
}

} // namespace

Account *runAccountWizard(int presetType, QWidget *parent)
{
    AccountWizard wizard(presetType, parent);
    if (wizard.exec() != QDialog::Accepted)
        return nullptr;
    const int type = wizard.accountType;
    const bool batch = type == Account::BatchFile;
    const QString host = batch ? wizard.batchFileName() : wizard.field(u"hostname"_s).toString();
    const bool promptLogin = wizard.field(u"promptlogin"_s).toBool();
    Identity *identity = wizard.identity();

    AccountSettings settings;
    settings.name = host;
    settings.type = type;
    settings.host = host;
    settings.port = wizard.port;
    settings.user = wizard.field(u"username"_s).toString();
    settings.password = wizard.field(u"password"_s).toString();
    settings.flags = newAccountFlags(type, wizard.port, wizard.field(u"usessl"_s).toBool(),
                                     wizard.field(u"starttls"_s).toBool(), promptLogin);
    settings.autoTransferSeconds = type == Account::OnlineImap ? 60 : 0;
    settings.connections = 1;
    settings.newGroupsDays = 1;
    settings.identityId = identity ? identity->id() : 0;
    settings.folderHierarchy = wizard.field(u"hierarchy"_s).toString();
    // Made with the ask-for-login flag already set, the password never
    // reaches the keyring; the details just entered serve this run.
    const QPointer<Account> account = new Account(settings);
    account->setLoginKnown(true);

    if (isOnline() && account->needsGroupList()) {
        // No transfer or list fetch of the new account starts while the
        // question is open.
        account->hold(true);
        const bool fetch = askQuestion(
                nullptr,
                QCoreApplication::translate("AccountManager",
                                            "Would you like to fetch a list of %1 from the "
                                            "account you have just added?")
                        .arg(account->isNews()
                                     ? QCoreApplication::translate("AccountManager", "newsgroups")
                                     : QCoreApplication::translate("AccountManager", "folders")),
                QCoreApplication::translate("AccountManager", "&Yes"),
                QCoreApplication::translate("AccountManager", "&No"), 1);
        if (!account)
            return nullptr;
        account->hold(false);
        if (fetch)
            account->fetchGroupList(true, true);
    }
    return account;
}
