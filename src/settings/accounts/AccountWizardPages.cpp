/*
 * Builds the wizard's pages, which collect the details of a new account and decide the route
 * through them. Simple answers travel as registered wizard fields, while the account type, the
 * port and the identity are stored in the owning AccountWizard by validatePage() when the user
 * presses Next. That order matters: the server page derives the port from the type stored earlier,
 * and the last page sums up what the others left. Mail accounts pass a page for the protocol, SMTP
 * one for the submission server, and news goes straight to the server page; the routes meet again
 * at the identity page.
 */
#include "settings/accounts/AccountWizardPages.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/ApplicationTitle.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "settings/accounts/AccountWizard.h"
#include "settings/accounts/ServerAddress.h"
#include "settings/identities/IdentityWizard.h"
#include "widgets/WizardPageLayout.h"
#include "widgets/ChooserFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The box must already have a layout, since the button is added to it here; callers create the
// QVBoxLayout first. Sharing the box as parent also makes the buttons exclusive, so checking one
// clears the others.
QRadioButton *radio(const QString &text, bool checked, QGroupBox *box)
{
    auto *button = new QRadioButton(text, box);
    button->setChecked(checked);
    box->layout()->addWidget(button);
    return button;
}

QLineEdit *passwordEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

AccountWizardStartPage::AccountWizardStartPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Introduction"));
    // The text is markup, so the program's title is escaped before it goes in; one arg() call
    // fills both places marked %1.
    wizardPageLayout(this,
               tr("<p>In order for %1 to retrieve or send your messages, you need to provide the "
                  "details of a server on which you have an account.  These details will usually "
                  "be given to you by your network adminstrator or Internet Service Provider "
                  "(ISP).</p><p>%1 allows you to set up multiple accounts allowing you to send "
                  "and receive messages from multiple sources.  If you wish to set up another "
                  "account after this one, simply rerun this wizard.</p><br>")
                       .arg(applicationTitle().toHtmlEscaped()));
}

AccountWizardTypePage::AccountWizardTypePage(int presetType, QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Account Type"));
    // The paragraph opened in the first piece is closed by the last one, so the three strings form
    // complete markup only when joined.
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>Please indicate whether this account will be used for receiving mail or "
                     "sending it.")
                          + tr("  Alternatively, you may indicate if the account is to be used "
                               "for the sending and posting of news.")
                          + u"</p><br>"_s);
    auto *box = new QGroupBox(tr("Account Type"), this);
    new QVBoxLayout(box);
    // One button stands for four account types here; the page for incoming mail tells them apart.
    const bool incoming = presetType == Account::OfflineImap || presetType == Account::Pop3
            || presetType == Account::OnlineImap || presetType == Account::BatchFile;
    m_incoming = radio(tr("&Receiving mail (POP3, IMAP or Batch file)"), incoming, box);
    m_smtp = radio(tr("&Sending mail (SMTP)"), presetType == Account::Smtp, box);
    m_news = radio(tr("Sending and receiving &news (NNTP Offline)"), presetType == Account::Nntp,
                   box);
    layout->addWidget(box);
    layout->addStretch(1);
    registerField(u"incomingmail"_s, m_incoming);
    registerField(u"smtp"_s, m_smtp);
}

// QWizard may ask for the next page repeatedly, for instance to update its buttons, so this only
// reads the radio buttons and leaves storing the type to validatePage(). News is the case that
// remains after the two tests, and it needs no further question about its kind.
int AccountWizardTypePage::nextId() const
{
    if (m_incoming->isChecked())
        return AccountWizard::MailTypePage;
    if (m_smtp->isChecked())
        return AccountWizard::SMTPTypePage;
    return AccountWizard::HostNamePage;
}

bool AccountWizardTypePage::validatePage()
{
    // Receiving mail stores nothing here, because that button does not name a single type.
    if (m_smtp->isChecked())
        static_cast<AccountWizard *>(wizard())->accountType = Account::Smtp;
    else if (m_news->isChecked())
        static_cast<AccountWizard *>(wizard())->accountType = Account::Nntp;
    return true;
}

AccountWizardMailTypePage::AccountWizardMailTypePage(int presetType, QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr("Incoming Mail Account Type"));
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>You now need to specify whether you will download mail using the POP3 "
                     "or IMAP protocols and store it on this machine (offline usage) or use the "
                     "IMAP protocol to access folders located on another machine (online "
                     "usage).  Alternatively you may choose to import mail from a file located "
                     "on this machine.</p><br>"));
    auto *box = new QGroupBox(tr("Incoming Mail Account Type"), this);
    new QVBoxLayout(box);
    m_pop3 = radio(tr("&POP3 (Offline)"), presetType == Account::Pop3, box);
    m_imapOffline = radio(tr("IMAP (&Offline, Inbox only)"), presetType == Account::OfflineImap,
                          box);
    m_imapOnline = radio(tr("&IMAP (Online, All folders)"), presetType == Account::OnlineImap,
                         box);
    m_batch = radio(tr("Batch &file (Local)"), presetType == Account::BatchFile, box);
    layout->addWidget(box);
    layout->addStretch(1);
    registerField(u"pop3"_s, m_pop3);
    registerField(u"imapoffline"_s, m_imapOffline);
    registerField(u"imaponline"_s, m_imapOnline);
    registerField(u"batchfile"_s, m_batch);
}

int AccountWizardMailTypePage::nextId() const
{
    // A batch file has no server, so its route leaves out the server and login pages.
    // runAccountWizard later uses the file's path as both the name and the host of the account.
    return m_batch->isChecked() ? AccountWizard::FileNamePage : AccountWizard::HostNamePage;
}

bool AccountWizardMailTypePage::validatePage()
{
    // A reference into the wizard, so the assignments below change the type that the server page
    // hands to Account::defaultPort and that the last page displays.
    int &type = static_cast<AccountWizard *>(wizard())->accountType;
    if (m_pop3->isChecked())
        type = Account::Pop3;
    else if (m_imapOnline->isChecked())
        type = Account::OnlineImap;
    else if (m_imapOffline->isChecked())
        type = Account::OfflineImap;
    else if (m_batch->isChecked())
        type = Account::BatchFile;
    return true;
}

AccountWizardSMTPTypePage::AccountWizardSMTPTypePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Outgoing Mail Server Type"));
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>Many ISPs now accept outgoing mail only on a dedicated submission server "
                     "which answers on port 587 rather than the more usual SMTP port of 25 used "
                     "for incoming mail.  Please indicate below whether you need to connect to "
                     "such a submission server.</p><br>"));
    auto *submission = new QCheckBox(tr("&This server specifically handles mail submissions"), this);
    layout->addWidget(submission);
    layout->addStretch(1);
    // This page does nothing with the answer itself; the server page reads it when it works out
    // the default port. On routes that skip this page the field still exists and reads false,
    // because the box starts unticked.
    registerField(u"submission"_s, submission);
}

int AccountWizardSMTPTypePage::nextId() const
{
    return AccountWizard::HostNamePage;
}

AccountWizardHostNamePage::AccountWizardHostNamePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Server Name"));
    const QString product = applicationTitle().toHtmlEscaped();
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>You must now identify the full host name of the server that %1 needs to "
                     "connect to in order to access your account, and also whether or not %1 "
                     "should use encryption when making the connection.</p><br>")
                          .arg(product));
    auto *grid = new QGridLayout;
    m_host = new QLineEdit(this);
    auto *label = new QLabel(tr("&Host name:"), this);
    label->setBuddy(m_host);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_host, 0, 1);
    grid->addWidget(new QLabel(QString(tr("For example:") + u" mail.example.com"_s), this), 1, 1);
    layout->addLayout(grid);
    // A new account never sends its password in clear unless the user
    // says so: encryption starts ticked, by STARTTLS on the usual ports.
    auto *ssl = new QCheckBox(tr("I need to use &SSL/TLS encryption when connecting to this server"),
                              this);
    ssl->setChecked(true);
    auto *startTls = new QCheckBox(
            tr("&Negotiate encryption after connection has been made (STARTTLS)"), this);
    startTls->setChecked(true);
    // Switching encryption off greys out the STARTTLS box but leaves its tick, so the starttls
    // field can read true while usessl is false. newAccountFlags therefore looks at starttls only
    // when usessl is set. Both boxes start ticked, which matches the enabled state before any
    // toggle.
    connect(ssl, &QCheckBox::toggled, startTls, &QWidget::setEnabled);
    layout->addWidget(ssl);
    layout->addWidget(startTls);
    layout->addStretch(1);
    // The asterisk makes the field mandatory, so Next stays disabled while it is empty. Whether
    // the text names a usable host and port is checked later, in validatePage().
    registerField(u"hostname*"_s, m_host);
    registerField(u"usessl"_s, ssl);
    registerField(u"starttls"_s, startTls);
}

int AccountWizardHostNamePage::nextId() const
{
    return AccountWizard::LoginDetailsPage;
}

bool AccountWizardHostNamePage::validatePage()
{
    // The field may hold a port after the host name. Returning false for either bad status keeps
    // the user on this page with the text untouched, and neither the wizard's port nor the field
    // is written until both checks have passed.
    const ServerAddress address = ServerAddress::parse(m_host->text());
    if (address.status == ServerAddress::Status::NoHost) {
        showMessage(1, tr("You have not entered a host name"), this);
        return false;
    }
    if (address.status == ServerAddress::Status::BadPort) {
        showMessage(1, tr("The port must be a whole number from 1 to 65535"), this);
        return false;
    }
    // A typed port wins over whatever the boxes say. Without one the port follows from the account
    // type and the three fields: POP3 with encryption ticked and STARTTLS cleared gives 995. The
    // result is kept apart from the host because runAccountWizard fills the account's host and
    // port from separate places.
    auto *owner = static_cast<AccountWizard *>(wizard());
    owner->port = address.hasPort()
            ? address.port
            : Account::defaultPort(owner->accountType, field(u"usessl"_s).toBool(),
                                   field(u"starttls"_s).toBool(),
                                   field(u"submission"_s).toBool());
    // The field keeps the host alone.
    setField(u"hostname"_s, address.host);
    return true;
}

AccountWizardLoginDetailsPage::AccountWizardLoginDetailsPage(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr("Login Details"));
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>If you have been provided with a user name and password for your account "
                     "then you may enter these details here.  If you do not need to log in to "
                     "access your account then you can skip this page.</p><br>"));
    m_needLogin = new QCheckBox(tr("I need to log in to this account"), this);
    layout->addWidget(m_needLogin);
    m_details = new QGroupBox(tr("Login Details"), this);
    auto *detailsLayout = new QVBoxLayout(m_details);
    auto *grid = new QGridLayout;
    m_user = new QLineEdit(m_details);
    m_password = passwordEdit(m_details);
    m_confirm = passwordEdit(m_details);
    // Label and field are paired in one table, so the loop gives each row its caption, its
    // keyboard buddy and its change signal in the same way.
    const QList<QPair<QString, QLineEdit *>> rows{{tr("&User name:"), m_user},
                                                  {tr("&Password:"), m_password},
                                                  {tr("Confir&m password:"), m_confirm}};
    for (int row = 0; row < rows.size(); ++row) {
        auto *label = new QLabel(rows.at(row).first, m_details);
        label->setBuddy(rows.at(row).second);
        grid->addWidget(label, row, 0);
        grid->addWidget(rows.at(row).second, row, 1);
        // QWizard looks at isComplete() again only when told to, so each edit in the three fields
        // must emit completeChanged for Next to follow the typing.
        connect(rows.at(row).second, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    }
    detailsLayout->addLayout(grid);
    m_prompt = new QCheckBox(tr("&Ask for login details whenever a fetch occurs"), m_details);
    detailsLayout->addWidget(m_prompt);
    // Matches the unticked box above: toggled is not emitted for a starting state, so the group
    // has to be disabled by hand.
    m_details->setEnabled(false);
    layout->addWidget(m_details);
    layout->addStretch(1);
    // The confirmation is not registered, since it serves only the comparison in isComplete() and
    // is not part of the account.
    registerField(u"username"_s, m_user);
    registerField(u"password"_s, m_password);
    registerField(u"promptlogin"_s, m_prompt);
    connect(m_needLogin, &QCheckBox::toggled, this,
            &AccountWizardLoginDetailsPage::needLoginToggled);
}

void AccountWizardLoginDetailsPage::needLoginToggled(bool on)
{
    m_details->setEnabled(on);
    // runAccountWizard reads these fields without asking whether a login is needed, so details
    // typed before the box was unticked would otherwise end up in the account. Ticking the box
    // again starts with empty fields.
    if (!on) {
        m_user->clear();
        m_password->clear();
        m_confirm->clear();
        m_prompt->setChecked(false);
    }
    // Needed even though the text fields report their own changes: ticking the box alters no text,
    // yet it can turn a complete page into an incomplete one.
    emit completeChanged();
}

bool AccountWizardLoginDetailsPage::isComplete() const
{
    // Without a login the page is always complete. With one, a user name is required and the two
    // passwords must agree: "abc" against "ab" blocks Next, while two empty passwords are equal
    // and therefore accepted.
    return !m_needLogin->isChecked()
            || (!m_user->text().isEmpty() && m_password->text() == m_confirm->text());
}

int AccountWizardLoginDetailsPage::nextId() const
{
    // The imaponline field belongs to a radio button on the page for incoming mail. Only online
    // IMAP has a folder listing to restrict, so the other choices go straight on to the identity.
    return field(u"imaponline"_s).toBool() ? AccountWizard::FolderLocationPage
                                            : AccountWizard::IdentityPage;
}

AccountWizardFolderLocationPage::AccountWizardFolderLocationPage(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr("Folder Location"));
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>If you know where your mail folders are stored on the server then you "
                     "can enter the path to them here in order to restrict the folder listing to "
                     "just those folders, keeping the list more manageable and speeding it up.  "
                     "It doesn't matter if you don't know, since %1 can download a full listing "
                     "from the server.</p><br>")
                          .arg(applicationTitle().toHtmlEscaped()));
    auto *grid = new QGridLayout;
    auto *hierarchy = new QLineEdit(this);
    auto *label = new QLabel(tr("&Restrict folder listing to hierarchy:"), this);
    label->setBuddy(hierarchy);
    grid->addWidget(label, 0, 0);
    grid->addWidget(hierarchy, 0, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    // runAccountWizard copies this into the account's folder hierarchy. The page can be left
    // empty, and routes that skip it leave the field empty as well.
    registerField(u"hierarchy"_s, hierarchy);
}

int AccountWizardFolderLocationPage::nextId() const
{
    return AccountWizard::IdentityPage;
}

AccountWizardFileNamePage::AccountWizardFileNamePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("File Name"));
    const QString product = applicationTitle().toHtmlEscaped();
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>You need to tell %1 where the batch file is stored so that mail can be "
                     "read from it.  Note that this file must be accessible to you and its "
                     "contents will be deleted once they have been imported into %1.</p><p>To "
                     "select a file, click the Change button below and browse to the location of "
                     "the batch file.  If the file doesn't exist yet, you will need to type the "
                     "name the file will have when it is present.</p><br>")
                          .arg(product));
    auto *row = new QHBoxLayout;
    // This field is not registered with the wizard. Its text is read through fileName(), which
    // AccountWizard::batchFileName() calls after fetching this page by its id, so the page must
    // stay registered as FileNamePage.
    m_file = new FileEdit(configString(Cfg::DefaultDirectory),
                          tr("Text Files (*.txt);;All Files (*.*)"), QString(), false, this);
    auto *label = new QLabel(tr("&File name:"), this);
    label->setBuddy(m_file);
    row->addWidget(label);
    row->addWidget(m_file, 1);
    layout->addLayout(row);
    layout->addStretch(1);
}

int AccountWizardFileNamePage::nextId() const
{
    return AccountWizard::IdentityPage;
}

QString AccountWizardFileNamePage::fileName() const
{
    return m_file->text();
}

AccountWizardIdentityPage::AccountWizardIdentityPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Default Identity"));
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>Which identity will you use most often with this account? The identity "
                     "you choose here will be the one that is used by default when you send a "
                     "message via this account, or reply to a message that was received by this "
                     "account.</p><br>"));
    auto *grid = new QGridLayout;
    m_identity = new IdentityEdit(true, this);
    m_identity->updateText();
    auto *label = new QLabel(tr("&Identity:"), this);
    label->setBuddy(m_identity);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_identity, 0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto *row = new QHBoxLayout;
    auto *create = new QPushButton(tr("C&reate New Identity..."), this);
    connect(create, &QPushButton::clicked, this, &AccountWizardIdentityPage::slotCreateIdentity);
    row->addStretch(1);
    row->addWidget(create);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}

void AccountWizardIdentityPage::slotCreateIdentity()
{
    // A null result leaves the earlier choice in place. A new identity is selected at once, and
    // updateText() must follow the assignment so that the field shows it.
    if (Identity *identity = runIdentityWizard(this)) {
        m_identity->identity = identity;
        m_identity->updateText();
    }
}

int AccountWizardIdentityPage::nextId() const
{
    return AccountWizard::FinishPage;
}

bool AccountWizardIdentityPage::validatePage()
{
    // The choice reaches the wizard only here, when Next is pressed. The last page and
    // runAccountWizard ask the wizard for the identity, not this field.
    static_cast<AccountWizard *>(wizard())->setIdentity(m_identity->identity);
    return true;
}

AccountWizardFinishPage::AccountWizardFinishPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Finish"));
    QVBoxLayout *layout = wizardPageLayout(
            this, tr("<p>You have now entered the main details for this account which are "
                     "summarised below.  If you wish to make any changes you may go back to the "
                     "previous pages of this wizard.  Otherwise, you may now proceed to the "
                     "account editor which will allow you to create the account using the "
                     "details you have entered, and optionally enter further details.</p><br>"));
    auto *grid = new QGridLayout;
    // The row numbers 0 to 4 are shared by these captions, m_values, initializePage() and the
    // range check in summary(). A new row has to be added to all of them.
    const QStringList captions{tr("Account type:"), tr("Host name:"), tr("Use encryption:"),
                               tr("User name:"), tr("Identity:")};
    for (int row = 0; row < captions.size(); ++row) {
        grid->addWidget(new QLabel(captions.at(row), this), row, 0);
        // Host, user and identity come from the user: shown as typed.
        m_values[row] = new QLabel(this);
        m_values[row]->setTextFormat(Qt::PlainText);
        grid->addWidget(m_values[row], row, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}

// QWizard calls this each time the page is reached with Next, so going back, changing an answer
// and returning refreshes the summary. Filling the labels in the constructor would be too early,
// as all pages are built before the user has entered anything.
void AccountWizardFinishPage::initializePage()
{
    auto *owner = static_cast<AccountWizard *>(wizard());
    const QString user = field(u"username"_s).toString();
    Identity *identity = owner->identity();
    m_values[0]->setText(Account::typeName(owner->accountType));
    m_values[1]->setText(field(u"hostname"_s).toString());
    m_values[2]->setText(field(u"usessl"_s).toBool() ? tr("Yes") : tr("No"));
    // An empty user name can stand for "no login", because the login page insists on a name when a
    // login is needed and clears it when not.
    m_values[3]->setText(user.isEmpty() ? tr("(not needed)") : user);
    m_values[4]->setText(identity ? identity->fromAddress() : tr("(none specified)"));
}

QString AccountWizardFinishPage::summary(int row) const
{
    // Rows outside 0 to 4 give an empty string instead of reading past the labels; summary(3) is
    // the user name line, summary(5) is empty.
    return row >= 0 && row < 5 ? m_values[row]->text() : QString();
}
