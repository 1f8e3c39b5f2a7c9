/*
 * Builds the three-page dialog that edits one account, keeps its controls in step with the chosen
 * account type and writes the result back. The constructor loads the controls from the account,
 * and slotUpdateOptions then hides what does not fit the checked type button. Clicks on a type
 * button or an encryption box pass through slotTypeChanged, which rewrites the port before it
 * refreshes visibility. Apply has a fixed order: checkEntries reports errors, serverEntries
 * settles host and port, a question may drop stored transfer state, writeBack copies the controls
 * into the account, and Account::saveAll follows. m_account is a QPointer that turns null when the
 * account is destroyed, so it is tested again after steps during which that can happen.
 */
#include "settings/accounts/AccountEditor.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "app/ProductInfo.h"
#include "app/TextUtils.h"
#include "folders/GroupEdit.h"
#include "mainwindow/MainWindow.h"
#include "settings/accounts/ServerAddress.h"
#include "store/Group.h"
#include "store/GroupDeletion.h"
#include "widgets/ChooserFields.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGroupBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The type buttons of the "Account" page, in their order there.
struct TypeButton
{
    // Compared with Account::type() to pick the button checked at the start, and searched by
    // typeButton().
    int type;
    // Only marked for translation here; buildAccountPage passes it to tr() when it makes the
    // button.
    const char *text;
};
// The position in this table is also the index into m_typeButtons, because buildAccountPage
// appends one button per entry in this order. selectedType and slotTypeChanged use the buttons of
// all six types without a null test, so an entry must not be dropped while they still ask for its
// type.
constexpr TypeButton typeButtons[] = {
        {Account::Pop3, QT_TRANSLATE_NOOP("AccountEditor", "Mail, using &POP3 offline")},
        {Account::OfflineImap, QT_TRANSLATE_NOOP("AccountEditor", "Mail, using IMAP &offline")},
        {Account::OnlineImap, QT_TRANSLATE_NOOP("AccountEditor", "Mail, using &IMAP online")},
        {Account::Nntp, QT_TRANSLATE_NOOP("AccountEditor", "Ne&ws, using NNTP offline")},
        {Account::Smtp, QT_TRANSLATE_NOOP("AccountEditor", "Outgoing mail, using &SMTP")},
        {Account::BatchFile, QT_TRANSLATE_NOOP("AccountEditor", "Mail, from a &batch file")},
};

// The group types incoming mail may be stored in: folder, mailbox, inbox,
// sent mail, sent news, waste basket, drafts, junk and mailing list.
const QList<int> incomingGroupTypes{65, 2, 1, 25, 26, 33, 49, 74, 88};

// One row of a label and its control (the label its buddy), as a widget of
// its own so the row can be hidden as a whole.
QWidget *labelledRow(const QString &label, QWidget *control, QWidget *parent, int stretch = 1,
                     QWidget *after = nullptr)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(label, row);
    text->setBuddy(control);
    layout->addWidget(text);
    // The row becomes the parent of the control, whatever parent it was created with, so hiding or
    // deleting the row takes the control along.
    control->setParent(row);
    layout->addWidget(control, stretch);
    if (after) {
        after->setParent(row);
        layout->addWidget(after);
    }
    return row;
}

QLineEdit *passwordEdit(const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The last directory of the batch-file chooser, shared by every editor for
// the run; empty until the first "Change...".
QString &lastBatchDirectory()
{
    // Handed out by reference, so slotFileChangeClicked changes the shared value simply by
    // assigning to it.
    static QString directory;
    return directory;
}

} // namespace

AccountEditor::AccountEditor(Account *account, QWidget *parent)
    : kQTabDialog(parent), m_account(account)
{
    // showAccountEditor keeps no pointer to the dialog, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must be read before the pages are built: buildAdvancedPage uses it for the headers-only box,
    // and slotUpdateOptions for the leave-on-server box.
    m_uidlRefused = account->hasFlag(Account::UidlRefused);
    addTab(buildAccountPage(), tr("Account"));
    addTab(buildServerPage(), tr("Server"));
    addTab(buildAdvancedPage(), tr("Advanced"));
    setCancelButton();
    setApplyButton();
    setWindowTitle(tr("Account Properties"));
    connect(this, &kQTabDialog::applyButtonPressed, this, &AccountEditor::slotApplyButtonPressed);
    // slotApplyButtonPressed runs the same checks itself, so it does not depend on this hook
    // having run.
    setAcceptCheck([this] { return checkEntries(); });
    // Removed meanwhile (the manager's "Remove"): nothing is left to edit.
    connect(account, &QObject::destroyed, this, &QWidget::close);
    // Has to come last, since it touches controls from the "Server" and "Advanced" pages and reads
    // the type buttons of the first.
    slotUpdateOptions();
}

QWidget *AccountEditor::buildAccountPage()
{
    Account *account = m_account;
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    auto *nameBox = new kQGroupBox(tr("Account Name"), page);
    m_name = new QLineEdit(account->name(), nameBox);
    nameBox->addWidget(labelledRow(tr("&Name:"), m_name, nameBox));
    layout->addWidget(nameBox);

    auto *typeBox = new kQButtonGroupBox(true, tr("Account Type"), page);
    for (const TypeButton &entry : typeButtons) {
        auto *button = new QRadioButton(tr(entry.text), typeBox);
        button->setChecked(account->type() == entry.type);
        typeBox->addButton(button);
        // clicked is not emitted by setChecked, so loading the stored type does not run
        // slotTypeChanged and replace the stored port with a default. It also keeps that slot from
        // running before m_port exists.
        connect(button, &QAbstractButton::clicked, this, &AccountEditor::slotTypeChanged);
        m_typeButtons.append(button);
    }
    layout->addWidget(typeBox);

    auto *identityBox = new kQGroupBox(tr("Identity"), page);
    m_identity = new IdentityEdit(true, identityBox);
    // The identity is assigned straight to the member, so updateText has to follow to bring the
    // display in line.
    m_identity->identity = Identity::find(account->identityId());
    m_identity->updateText();
    identityBox->addWidget(labelledRow(tr("&Default identity:"), m_identity, identityBox));
    layout->addWidget(identityBox);
    layout->addStretch(1);
    return page;
}

QWidget *AccountEditor::buildServerPage()
{
    Account *account = m_account;
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    m_serverBox = new kQGroupBox(tr("Server Details"), page);
    auto *hostRow = new QWidget(m_serverBox);
    auto *hostLayout = new QHBoxLayout(hostRow);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_host = new QLineEdit(account->hostName(), hostRow);
    // A stored port of 0 is shown as an empty field, which serverEntries later turns into the
    // default port for server types.
    m_port = new QLineEdit(account->port() ? QString::number(account->port()) : QString(),
                           hostRow);
    auto *hostLabel = new QLabel(tr("&Host name:"), hostRow);
    hostLabel->setBuddy(m_host);
    auto *portLabel = new QLabel(tr("&Port:"), hostRow);
    portLabel->setBuddy(m_port);
    hostLayout->addWidget(hostLabel);
    hostLayout->addWidget(m_host, 4);
    hostLayout->addWidget(portLabel);
    hostLayout->addWidget(m_port, 1);
    m_serverBox->addWidget(hostRow);
    m_encrypt = new QCheckBox(tr("Encrypt communication with this server (&SSL/TLS)"), m_serverBox);
    m_encrypt->setChecked(account->hasFlag(Account::Encrypt));
    m_serverBox->addWidget(m_encrypt);
    m_startTls = new QCheckBox(tr("Allow encryption to be &negotiated before enabling (STARTTLS)"),
                               m_serverBox);
    // The box is the inverse of the flag: ticked means EncryptAtConnect is clear. writeBack
    // inverts it again.
    m_startTls->setChecked(!account->hasFlag(Account::EncryptAtConnect));
    m_serverBox->addWidget(m_startTls);
    // Either box can change the default port, so both share the slot of the type buttons. As with
    // those, only a click resets the port, not the setChecked calls above.
    connect(m_encrypt, &QAbstractButton::clicked, this, &AccountEditor::slotTypeChanged);
    connect(m_startTls, &QAbstractButton::clicked, this, &AccountEditor::slotTypeChanged);
    layout->addWidget(m_serverBox);

    m_loginBox = new kQGroupBox(tr("Login Details"), page);
    m_needLogin = new QCheckBox(tr("I need to &log in to this account"), m_loginBox);
    // This box has no flag of its own. It is derived from a stored user name or AskLoginOnce, so
    // an account with no user name that asks in each session still opens with the login fields
    // enabled.
    m_needLogin->setChecked(!account->userName().isEmpty()
                            || account->hasFlag(Account::AskLoginOnce));
    m_loginBox->addWidget(m_needLogin);
    auto *grid = new QWidget(m_loginBox);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_user = new QLineEdit(account->userName(), grid);
    m_password = passwordEdit(account->password(), grid);
    m_confirm = passwordEdit(account->password(), grid);
    const QList<QPair<QString, QLineEdit *>> rows{{tr("&User name:"), m_user},
                                                  {tr("Pass&word:"), m_password},
                                                  {tr("&Confirm password:"), m_confirm}};
    for (int row = 0; row < rows.size(); ++row) {
        auto *label = new QLabel(rows.at(row).first, grid);
        label->setBuddy(rows.at(row).second);
        gridLayout->addWidget(label, row, 0);
        gridLayout->addWidget(rows.at(row).second, row, 1);
    }
    m_loginBox->addWidget(grid);
    m_apop = new QCheckBox(tr("&Encrypt login details if the server supports it"), m_loginBox);
    m_apop->setChecked(account->hasFlag(Account::EncryptedLogin));
    m_loginBox->addWidget(m_apop);
    m_askLogin = new QCheckBox(tr("&Don't save login details between sessions"), m_loginBox);
    m_askLogin->setChecked(account->hasFlag(Account::AskLoginOnce));
    m_loginBox->addWidget(m_askLogin);
    // Called by hand because the signal is connected only afterwards. When the box is clear this
    // empties the login fields, so m_shownPassword is taken after it; otherwise that clearing
    // would look like a password change made by the user.
    slotNeedLoginToggled(m_needLogin->isChecked());
    m_shownPassword = m_password->text();
    // toggled, unlike clicked, also fires when code changes the box, so the fields follow in that
    // case too.
    connect(m_needLogin, &QAbstractButton::toggled, this, &AccountEditor::slotNeedLoginToggled);
    layout->addWidget(m_loginBox);

    m_fileBox = new kQGroupBox(tr("File Details"), page);
    m_file = new QLineEdit(account->batchFileName(), m_fileBox);
    auto *change = new QPushButton(tr("Change..."), m_fileBox);
    connect(change, &QPushButton::clicked, this, &AccountEditor::slotFileChangeClicked);
    m_fileBox->addWidget(labelledRow(tr("&File name:"), m_file, m_fileBox, 1, change));
    layout->addWidget(m_fileBox);

    auto *transferBox = new kQGroupBox(tr("Transfers"), page);
    auto *transferRow = new QWidget(transferBox);
    auto *transferLayout = new QHBoxLayout(transferRow);
    transferLayout->setContentsMargins(0, 0, 0, 0);
    // Zero or less means that automatic transfer is off; there is no separate flag.
    const int interval = account->autoTransferSeconds();
    m_autoTransfer = new QCheckBox(tr("&Automatically transfer messages every:"), transferRow);
    m_autoTransfer->setChecked(interval > 0);
    m_autoSeconds = new QSpinBox(transferRow);
    // The range must be set before the value: a new QSpinBox ends at 99 and would cut 300 down to
    // that. A stored interval of 3 shows as 5, and the next Apply stores 5.
    m_autoSeconds->setRange(5, 100000);
    m_autoSeconds->setSingleStep(5);
    // With automatic transfer off, 300 is only a suggestion in a disabled field; writeBack stores
    // 0 until the box is ticked.
    m_autoSeconds->setValue(interval > 0 ? interval : 300);
    m_autoSeconds->setEnabled(interval > 0);
    transferLayout->addWidget(m_autoTransfer);
    transferLayout->addWidget(m_autoSeconds);
    transferLayout->addWidget(new QLabel(tr("seconds"), transferRow));
    transferLayout->addStretch(1);
    transferBox->addWidget(transferRow);
    connect(m_autoTransfer, &QAbstractButton::clicked, this,
            &AccountEditor::slotAutoTransferClicked);
    layout->addWidget(transferBox);
    layout->addStretch(1);
    return page;
}

QWidget *AccountEditor::buildAdvancedPage()
{
    Account *account = m_account;
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *box = new kQGroupBox(tr("Advanced Options"), page);
    // Each call adds its box to the group at once, so the order of the calls is the order on the
    // page.
    auto check = [box](const QString &text, bool on) {
        auto *button = new QCheckBox(text, box);
        button->setChecked(on);
        box->addWidget(button);
        return button;
    };
    const int type = account->type();
    // Shown inverted: ticked means DeleteFromServer is clear.
    m_leaveOnServer = check(tr("&Leave messages on server (where supported)"),
                            !account->hasFlag(Account::DeleteFromServer));
    // The headers-only flag counts as clear while the accounts file's
    // override is set and the server has not refused UIDL.
    m_headersOnly = check(tr("Only fetch message &headers; fetch bodies when asked"),
                          account->hasFlag(Account::HeadersOnly)
                                  && !(account->hasFlag(Account::CancelHeadersOnly)
                                       && !m_uidlRefused));
    m_defaultSend = check(tr("Make this your default &send account"),
                          account->hasFlag(Account::DefaultOfType));
    m_disabled = check(tr("&Don't allow this account to send or receive messages"),
                       account->hasFlag(Account::Disabled));
    m_log = check(tr("L&og all communication with the server"), account->hasFlag(Account::LogAll));
    // For other types, such as Nntp and Smtp, the junk box starts clear whatever the flag says. It
    // stays clear if the user then switches to a type that shows it, and writeBack stores a clear
    // box as NoJunkFiltering.
    const bool incoming = type == Account::OfflineImap || type == Account::Pop3
            || type == Account::OnlineImap || type == Account::BatchFile;
    m_junk = check(tr("Apply &junk filtering to mail from this account"),
                   incoming && !account->hasFlag(Account::NoJunkFiltering));

    // Sets the range before the value, so an out-of-range setting is clamped when loaded and
    // written back clamped by Apply. A stored connection count of 7 shows as 4.
    auto spin = [](int low, int high, int value, QWidget *parent) {
        auto *box = new QSpinBox(parent);
        box->setRange(low, high);
        box->setValue(value);
        return box;
    };
    m_connections = spin(1, 4, qMax(1, account->connections()), box);
    m_connectionsRow = labelledRow(tr("Limit simultaneous server &connections to:"), m_connections,
                                   box, 0);
    // The cast holds because labelledRow gives each row a QHBoxLayout. The control was added with
    // stretch 0, so this trailing stretch takes the spare width and keeps it beside its label.
    static_cast<QHBoxLayout *>(m_connectionsRow->layout())->addStretch(1);
    box->addWidget(m_connectionsRow);
    m_newGroups = spin(0, 1000, account->newGroupsDays(), box);
    // The "days" label is created without a parent; labelledRow gives it to the row, which then
    // owns it.
    m_newGroupsRow = labelledRow(tr("Check for &new groups every:"), m_newGroups, box, 0,
                                 new QLabel(tr("days")));
    static_cast<QHBoxLayout *>(m_newGroupsRow->layout())->addStretch(1);
    box->addWidget(m_newGroupsRow);
    m_hierarchy = new QLineEdit(account->folderHierarchy(), box);
    m_hierarchyRow = labelledRow(tr("L&imit folder listing to hierarchy:"), m_hierarchy, box);
    box->addWidget(m_hierarchyRow);
    m_chain = new AccountEdit(true, box);
    // Accounts are linked by id: the id is looked up here, and writeBack stores the id of the
    // chosen account, or 0 when there is none.
    m_chain->account = Account::find(account->chainedAccountId());
    m_chain->updateDisplay();
    box->addWidget(labelledRow(tr("Transfers &also trigger:"), m_chain, box));
    m_group = new GroupEdit(true, incomingGroupTypes, box, false);
    m_group->setGroup(Group::byId(account->incomingGroupId()));
    m_groupRow = labelledRow(tr("Default &group to store incoming mail:"), m_group, box);
    box->addWidget(m_groupRow);
    m_refetch = spin(0, 1000, account->refetchCount(), box);
    m_refetchRow = labelledRow(tr("&Refetch:"), m_refetch, box, 1,
                               new QLabel(tr("articles to catch any missing on last fetch")));
    box->addWidget(m_refetchRow);
    layout->addWidget(box, 1);

    auto *logRow = new QHBoxLayout;
    // The empty label takes all the stretch and so pushes the button to the right edge.
    logRow->addWidget(new QLabel(page), 1);
    auto *viewLog = new QPushButton(tr("&View Log"), page);
    connect(viewLog, &QPushButton::clicked, this, &AccountEditor::slotViewLog);
    logRow->addWidget(viewLog);
    layout->addLayout(logRow);
    return page;
}

// Finds the type in typeButtons and returns the button at the same index. The loop is bounded by
// the buttons made so far, so it never reads past m_typeButtons. A type without an entry, such as
// Account::NoType, gives null.
QRadioButton *AccountEditor::typeButton(int type) const
{
    for (qsizetype i = 0; i < m_typeButtons.size(); ++i) {
        if (typeButtons[i].type == type)
            return m_typeButtons.at(i);
    }
    return nullptr;
}

QWidget *AccountEditor::serverDetailsBox() const
{
    return m_serverBox;
}

QWidget *AccountEditor::loginDetailsBox() const
{
    return m_loginBox;
}

QWidget *AccountEditor::fileDetailsBox() const
{
    return m_fileBox;
}

// An unknown key gives null. The names are plain strings matched exactly, so a renamed key has to
// be changed at the callers too.
QWidget *AccountEditor::advancedRow(const QString &which) const
{
    if (which == u"connections")
        return m_connectionsRow;
    if (which == u"newgroups")
        return m_newGroupsRow;
    if (which == u"hierarchy")
        return m_hierarchyRow;
    if (which == u"group")
        return m_groupRow;
    if (which == u"refetch")
        return m_refetchRow;
    return nullptr;
}

int AccountEditor::selectedType() const
{
    // Apply's order; the buttons are exclusive, so at most one is checked.
    for (const int type : {Account::Smtp, Account::OnlineImap, Account::OfflineImap, Account::Nntp,
                           Account::Pop3, Account::BatchFile}) {
        if (typeButton(type)->isChecked())
            return type;
    }
    return Account::NoType;
}

// Works from the checked button, not from the account's stored type, so the pages follow a choice
// that has not been applied yet. It changes visibility and one enabled state but no values, so it
// can be called at any time once the pages exist.
void AccountEditor::slotUpdateOptions()
{
    const int type = selectedType();
    const bool pop3 = type == Account::Pop3;
    const bool offlineImap = type == Account::OfflineImap;
    const bool onlineImap = type == Account::OnlineImap;
    const bool news = type == Account::Nntp;
    const bool smtp = type == Account::Smtp;
    const bool batch = type == Account::BatchFile;
    m_leaveOnServer->setVisible((pop3 || offlineImap) && !m_uidlRefused);
    m_groupRow->setVisible(pop3 || offlineImap);
    m_junk->setVisible(pop3 || offlineImap || batch);
    m_apop->setVisible(pop3);
    // The rows tested with "not" stay visible while no type is selected: all the flags are false
    // then, so headers-only, the log box and the server and login boxes show, while the
    // type-specific rows are hidden.
    m_headersOnly->setVisible(!smtp && !batch);
    m_log->setVisible(!batch);
    m_serverBox->setVisible(!batch);
    m_loginBox->setVisible(!batch);
    m_fileBox->setVisible(batch);
    m_defaultSend->setVisible(news || smtp);
    m_connectionsRow->setVisible(news);
    m_refetchRow->setVisible(news);
    m_newGroupsRow->setVisible(news || onlineImap);
    m_hierarchyRow->setVisible(onlineImap);
    // POP3 too: a server's POP3S port expects TLS at connect, which only
    // this box (unticked) asks for on another port.
    m_startTls->setVisible(pop3 || news || smtp || onlineImap || offlineImap);
    // Disabling leaves the tick as it is, so writeBack stores EncryptAtConnect from it even while
    // encryption is off.
    m_startTls->setEnabled(m_encrypt->isChecked());
}

// Replaces whatever port was typed with the default for the new combination, so a custom port has
// to be entered after the type and encryption are chosen. Both IMAP types share the OnlineImap
// default.
void AccountEditor::slotTypeChanged()
{
    int portType = Account::NoType;
    if (typeButton(Account::Smtp)->isChecked())
        portType = Account::Smtp;
    else if (typeButton(Account::Nntp)->isChecked())
        portType = Account::Nntp;
    else if (typeButton(Account::Pop3)->isChecked())
        portType = Account::Pop3;
    else if (typeButton(Account::OfflineImap)->isChecked()
             || typeButton(Account::OnlineImap)->isChecked())
        portType = Account::OnlineImap;
    // Reached for a batch file as well as for no selection, since the chain above has no branch
    // for BatchFile.
    if (portType == Account::NoType)
        m_port->clear();
    else
        m_port->setText(QString::number(Account::defaultPort(
                portType, m_encrypt->isChecked(), m_startTls->isChecked(), false)));
    slotUpdateOptions();
}

void AccountEditor::slotNeedLoginToggled(bool on)
{
    for (QWidget *field : {static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password),
                           static_cast<QWidget *>(m_confirm), static_cast<QWidget *>(m_askLogin)})
        field->setEnabled(on);
    // Unticking discards the login instead of just greying it out, and ticking again brings back
    // empty fields. If the password was "abc" when the editor opened, Apply then sees "" against
    // "abc" in m_shownPassword and stores the empty password.
    if (!on) {
        m_user->clear();
        m_password->clear();
        m_confirm->clear();
        m_askLogin->setChecked(false);
    }
}

void AccountEditor::slotAutoTransferClicked()
{
    m_autoSeconds->setEnabled(m_autoTransfer->isChecked());
}

void AccountEditor::slotFileChangeClicked()
{
    // A reference to the shared string: the assignments below set the starting directory for the
    // next chooser in any editor.
    QString &directory = lastBatchDirectory();
    if (directory.isEmpty())
        directory = defaultDirectory();
    const QString path = getOpenFileName(directory, tr("Text Files (*.txt);;All Files (*.*)"),
                                         this, nullptr, tr("Select File"));
    // Cancelling keeps the file name and the remembered directory as they were.
    if (path.isEmpty())
        return;
    directory = directoryPart(path);
    m_file->setText(path);
}

void AccountEditor::slotViewLog()
{
    if (m_account)
        m_account->showLog(mainWindow);
}

void AccountEditor::refuse(const QString &text)
{
    showMessage(1, text, this);
}

// Turns the raw fields into the values to store. For a batch file the host slot carries the file
// name. For a server, the outputs are left untouched when the result is false. The failure
// conditions match those of checkEntries, which shows the messages; a stricter test added here
// alone would make Apply stop without a word.
bool AccountEditor::serverEntries(int type, QString *host, int *port) const
{
    if (type == Account::BatchFile) {
        *host = m_file->text();
        // A negative result marks an unusable entry. It becomes 0 here, as the port does not
        // decide whether a batch file is accepted.
        const int typed = ServerAddress::parsePort(m_port->text());
        *port = qMax(0, typed);
        return !host->isEmpty();
    }
    // The host field may carry its own port. With port 8119 given there and 119 in the port field,
    // the result is 8119; with neither, it is the default for the type and the two encryption
    // boxes.
    const ServerAddress address = ServerAddress::parse(m_host->text());
    const int typed = ServerAddress::parsePort(m_port->text());
    if (address.status != ServerAddress::Status::Ok || typed < 0)
        return false;
    *host = address.host;
    // A port given with the host wins; an empty field takes the default.
    *port = address.hasPort() ? address.port
            : typed > 0       ? typed
                              : Account::defaultPort(type, m_encrypt->isChecked(),
                                                     m_startTls->isChecked(), false);
    return true;
}

// Stops at the first failure, so the user sees one message at a time, and changes nothing in the
// account or the fields.
bool AccountEditor::checkEntries()
{
    const int type = selectedType();
    if (type == Account::NoType) {
        refuse(tr("You have not selected an account type"));
        return false;
    }
    if (m_password->text() != m_confirm->text()) {
        refuse(tr("The passwords you have entered do not match"));
        return false;
    }
    if (type != Account::BatchFile) {
        const ServerAddress address = ServerAddress::parse(m_host->text());
        if (address.status == ServerAddress::Status::NoHost) {
            refuse(tr("You have not entered a host name"));
            return false;
        }
        // Covers both places a port can come from. The port field is checked even when the host
        // brings its own port, so a bad entry there still refuses.
        if (address.status == ServerAddress::Status::BadPort
            || ServerAddress::parsePort(m_port->text()) < 0) {
            refuse(tr("The port must be a whole number from 1 to 65535"));
            return false;
        }
    } else if (m_file->text().isEmpty()) {
        refuse(tr("You have not entered a file name"));
        return false;
    }
    return true;
}

void AccountEditor::slotApplyButtonPressed()
{
    if (!m_account || !checkEntries())
        return;
    // Everything up to writeBack works on these local values, so the account keeps its old type
    // and host until then.
    const int newType = selectedType();
    QString host;
    int port = 0;
    if (!serverEntries(newType, &host, &port))
        return;

    const int oldType = m_account->type();
    // Asked only when the old type is one of these three. A POP3 account given a new host gets the
    // question, one given just a new port or name does not, and a change away from OfflineImap or
    // Smtp passes silently.
    if ((host != m_account->hostName() || newType != oldType)
        && (oldType == Account::Pop3 || oldType == Account::Nntp
            || oldType == Account::OnlineImap)) {
        const QString product = productName();
        const bool forget = askQuestion(
                this,
                tr("<p>You have changed the host name and/or account type.  The information %1 "
                   "has stored regarding which messages have been fetched may now be "
                   "inapplicable.  Would you like to remove this information?</p>")
                        .arg(product),
                tr("&Yes"), tr("&No"), 1);
        // The question ran an event loop: the account may be gone.
        if (!m_account)
            return;
        if (forget)
            m_account->forgetTransferState(false);
        // Does not depend on the answer above. Moving an online IMAP account to another host keeps
        // its groups; changing it to another type removes them. This has to come before writeBack,
        // while the account still has its old type.
        if (oldType == Account::OnlineImap && newType != Account::OnlineImap)
            deleteGroupsOfAccount(m_account);
        if (!m_account)
            return;
    }
    // Comes after the clean-up above, which thereby still sees the account with its old host and
    // type.
    writeBack(newType, host, port);
    // What the user confirmed is on the disk now, not at the next periodic
    // save a crash could forestall.
    (void)Account::saveAll(false);
}

// Needs a live account, which the caller has just tested for, and values that serverEntries
// accepted.
void AccountEditor::writeBack(int newType, const QString &host, int port)
{
    Account *account = m_account;
    const QString name = m_name->text();
    // An empty name falls back to the file name or the host. The name field itself is left empty,
    // so a later Apply with another host renames the account again.
    account->setName(!name.isEmpty() ? name : newType == Account::BatchFile ? m_file->text() : host);
    account->setType(newType);
    account->setUserName(m_user->text());
    // The flag first: a password asked for in each run must not pass
    // through the keyring on its way in.
    account->setFlag(Account::AskLoginOnce, m_askLogin->isChecked());
    if (m_password->text() != m_shownPassword) {
        account->setPassword(m_password->text());
        // Remembered so that a second Apply in the same dialog compares with the password just
        // stored.
        m_shownPassword = m_password->text();
    }
    account->setIdentityId(m_identity->identity ? m_identity->identity->id() : 0);
    account->setChainedAccountId(m_chain->account ? m_chain->account->id() : 0);
    Group *group = m_group->group();
    // For the group, as for the identity and the chained account above, 0 stands for no choice.
    account->setIncomingGroupId(group ? group->id() : 0);
    account->setHost(host);
    account->setPort(port);
    // Stores 0 for off, the value buildServerPage reads back as an unticked box.
    account->setAutoTransferSeconds(m_autoTransfer->isChecked() ? m_autoSeconds->value() : 0);
    account->setConnections(m_connections->value());
    account->setFlag(Account::DefaultOfType, m_defaultSend->isChecked());
    // Inverted like EncryptAtConnect and NoJunkFiltering below; these three must mirror the way
    // the pages loaded them.
    account->setFlag(Account::DeleteFromServer, !m_leaveOnServer->isChecked());
    // Stores the effective value the box showed. With HeadersOnly and CancelHeadersOnly both set
    // and UIDL not refused, the box opens clear, and an Apply without further edits clears
    // HeadersOnly.
    account->setFlag(Account::HeadersOnly, m_headersOnly->isChecked());
    account->setFlag(Account::Disabled, m_disabled->isChecked());
    account->setFlag(Account::LogAll, m_log->isChecked());
    account->setNewGroupsDays(m_newGroups->value());
    account->setRefetchCount(m_refetch->value());
    account->setFolderHierarchy(m_hierarchy->text());
    account->setFlag(Account::Encrypt, m_encrypt->isChecked());
    account->setFlag(Account::EncryptAtConnect, !m_startTls->isChecked());
    account->setFlag(Account::NoJunkFiltering, !m_junk->isChecked());
    account->setFlag(Account::EncryptedLogin, m_apop->isChecked());
    // The fields now show what is stored.
    if (newType != Account::BatchFile) {
        // A port typed with the host moves to the port field, and an empty port field shows the
        // default that was taken. Skipped for a batch file, whose host value is a file name.
        m_host->setText(host);
        m_port->setText(QString::number(port));
    }
    // Emitted after the last setter, so that receivers find the complete new settings rather than
    // half of them.
    emit account->accountUpdated(account);
}

void showAccountEditor(Account *account, QWidget *parent)
{
    if (!account)
        return;
    // Not stored anywhere: the dialog deletes itself on close, and show() returns at once without
    // waiting for it.
    auto *editor = new AccountEditor(account, parent);
    editor->show();
}
