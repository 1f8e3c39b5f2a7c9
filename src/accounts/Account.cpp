#include "accounts/Account.h"

#include "accounts/AccountDialogs.h"
#include "accounts/AccountObserver.h"
#include "accounts/AccountRegistry.h"
#include "accounts/Identity.h"
#include "accounts/MergedNewsgroupLists.h"
#include "accounts/PasswordStore.h"
#include "app/ConfigDirectory.h"
#include "app/LogFile.h"
#include "store/Group.h"
#include "store/ImapFolderConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

Account::Account(const QString &name, int type, const QString &host, int port, const QString &user,
                 const QString &password, quint32 flags, int autoTransferSeconds, quint32 lastUid,
                 int connections, quint64 groupListTime, int newGroupsDays, int identityId,
                 quint32 validity, const QString &folderHierarchy, const QString &delimiter,
                 int chainedAccountId, int incomingGroupId, int refetchCount, int id)
    : Account(AccountSettings{name, host, user, password, type, port, lastUid, validity,
                              autoTransferSeconds, newGroupsDays, id, flags, connections,
                              groupListTime, identityId, chainedAccountId, folderHierarchy,
                              delimiter, incomingGroupId, refetchCount})
{ }

Account::Account(const AccountSettings &settings) : m_s(settings)
{
    // A NUL cannot stand in a text file; the setters refuse it, and a
    // caller of the constructor loses it here.
    for (QString *text : {&m_s.name, &m_s.host, &m_s.user, &m_s.folderHierarchy, &m_s.delimiter})
        text->remove(QChar(0));
    registerAccount(settings.id == 0);
}

Account::Account(int id, int type, QObject *parent) : QObject(parent)
{
    m_s.id = id;
    m_s.type = type;
    registerAccount(id == 0);
}

void Account::registerAccount(bool saveNow)
{
    AccountRegistry &registry = AccountRegistry::instance();
    if (m_s.id == 0)
        m_s.id = ++registry.lastIssuedId;
    registry.accounts.append(this);
    registry.changed = true;

    // The first default of its kind wins; a later one loses the flag.
    if (hasFlag(DefaultOfType) && (isSMTP() || isNews())) {
        Account *&current = isSMTP() ? registry.defaultSend : registry.defaultNews;
        if (!current)
            current = this;
        else
            m_s.flags &= ~quint32(DefaultOfType);
    }
    m_loginKnown = !hasFlag(AskLoginOnce);

    if (hasFlag(AskLoginOnce)) {
        // The details are asked for in each run and kept for that run
        // only: an entry left from before the flag was set goes.
        if (registry.loading)
            deletePasswordFromKeyring();
    } else if (!m_s.password.isEmpty()) {
        storePasswordInKeyring();
    } else if (registry.loading) {
        readPasswordFromKeyring(); // an empty field: the keyring holds it
    }

    if (saveNow) {
        // The merged newsgroup lists take in the new server's groups.
        if (isNews())
            MergedNewsgroupLists::forget();
        saveAll();
    }
    if (const auto &added = accountDialogs().accountManagerAccountAdded)
        added(this);
    AccountObserver::notifyAccountCreated(this);
}

Account::~Account()
{
    if (const auto &deleted = accountDialogs().accountManagerAccountDeleted)
        deleted(this);
    // Its engines would otherwise run on with nobody to end and delete
    // them; the hold keeps their ends from starting anything for it.
    m_holds = 1 << 20;
    if (m_runningCount > 0)
        emit abortFetch();
    emit accountDeleted(this);
    // The "Errors" row and the remembered errors go with the account.
    delete m_errorRow.data();
    m_transferErrors.clear();
    AccountRegistry &registry = AccountRegistry::instance();
    registry.accounts.removeAll(this);
    if (registry.defaultSend == this)
        registry.defaultSend = nullptr;
    if (registry.defaultNews == this)
        registry.defaultNews = nullptr;
    closeLog();
}

void Account::remove()
{
    // Its groups would otherwise stay in the merged lists: a deleted list
    // file makes no merged file stale.
    if (isNews())
        MergedNewsgroupLists::forget();
    forgetTransferState(true);
    QString directory = QStringLiteral("Accounts/%1").arg(m_s.id);
    if (configFilePath(directory, true))
        QDir().rmdir(directory); // only when empty
    // The entry goes with the account; nobody waits for the answer.
    PasswordStore::current().deletePassword(passwordKey(), nullptr,
                                            [](PasswordStore::Result) { });
    delete this;
    markCatalogueChanged();
    saveAll();
}

QString Account::typeName(int type)
{
    switch (type) {
    case OfflineImap:
        return QCoreApplication::translate("Account", "Mail (Offline IMAP)");
    case Pop3:
        return QCoreApplication::translate("Account", "Mail (POP3)");
    case Nntp:
        return QCoreApplication::translate("Account", "News (NNTP)");
    case OnlineImap:
        return QCoreApplication::translate("Account", "Mail (Online IMAP)");
    case Smtp:
        return QCoreApplication::translate("Account", "Outgoing mail (SMTP)");
    case BatchFile:
        return QCoreApplication::translate("Account", "Mail (Batch File)");
    default:
        return QStringLiteral("None");
    }
}

QString Account::iconName(bool disabledVariant) const
{
    switch (m_s.type) {
    case OfflineImap:
    case Pop3:
    case OnlineImap:
    case BatchFile:
        return disabledVariant ? QStringLiteral("disabledinbox") : QStringLiteral("mbox");
    case Smtp:
        return disabledVariant ? QStringLiteral("disabledoutbox") : QStringLiteral("outbox");
    case Nntp:
        return disabledVariant ? QStringLiteral("disablednewspaper")
                               : QStringLiteral("newsgroup");
    default:
        return QString();
    }
}

int Account::defaultPort(int type, bool encryption, bool startTls, bool submission)
{
    const bool atConnect = encryption && !startTls;
    switch (type) {
    case OfflineImap:
    case OnlineImap:
        return atConnect ? 993 : 143;
    case Pop3:
        // POP3 with encryption always encrypts from the start.
        return encryption ? 995 : 110;
    case Nntp:
        return atConnect ? 563 : 119;
    case Smtp:
        return atConnect ? 465 : (submission ? 587 : 25);
    default:
        return 0;
    }
}

Identity *Account::identity() const
{
    return Identity::find(m_s.identityId);
}

bool Account::setText(QString &field, const QString &value)
{
    if (value.contains(QChar(0)))
        return false;
    field = value;
    markCatalogueChanged();
    return true;
}

bool Account::setName(const QString &name)
{
    return setText(m_s.name, name);
}

bool Account::setHost(const QString &host)
{
    const bool otherServer = isNews() && host != m_s.host;
    if (!setText(m_s.host, host))
        return false;
    if (otherServer)
        MergedNewsgroupLists::forget(); // the old server's groups go
    return true;
}

bool Account::setUserName(const QString &user)
{
    return setText(m_s.user, user);
}

bool Account::setFolderHierarchy(const QString &hierarchy)
{
    return setText(m_s.folderHierarchy, hierarchy);
}

bool Account::setDelimiter(const QString &delimiter)
{
    return setText(m_s.delimiter, delimiter);
}

void Account::setType(int type)
{
    const bool news = isNews() || type == Nntp;
    const bool changed = type != m_s.type;
    setNumber(m_s.type, type);
    if (news && changed)
        MergedNewsgroupLists::forget();
}

void Account::setPort(int port)
{
    // Another port of the same host may be another server.
    const bool otherServer = isNews() && port != m_s.port;
    if (port != m_s.port)
        m_automaticTransfersHeld = false;
    setNumber(m_s.port, port);
    if (otherServer)
        MergedNewsgroupLists::forget();
}

void Account::setLastUid(quint32 uid)
{
    setNumber(m_s.lastUid, uid);
}

void Account::setValidity(quint32 validity)
{
    setNumber(m_s.validity, validity);
}

void Account::setAutoTransferSeconds(int seconds)
{
    setNumber(m_s.autoTransferSeconds, seconds);
}

void Account::setNewGroupsDays(int days)
{
    setNumber(m_s.newGroupsDays, days);
}

void Account::setConnections(int connections)
{
    setNumber(m_s.connections, connections);
}

void Account::setGroupListTime(quint64 time)
{
    setNumber(m_s.groupListTime, time);
}

void Account::setIdentityId(int id)
{
    setNumber(m_s.identityId, id);
}

void Account::setChainedAccountId(int id)
{
    setNumber(m_s.chainedAccountId, id);
}

void Account::setIncomingGroupId(int id)
{
    setNumber(m_s.incomingGroupId, id);
}

void Account::setRefetchCount(int count)
{
    setNumber(m_s.refetchCount, count);
}

void Account::setFlags(quint32 flags)
{
    if (flags != m_s.flags)
        m_automaticTransfersHeld = false;
    setNumber(m_s.flags, flags);
}

void Account::setFlag(quint32 flag, bool on)
{
    AccountRegistry &registry = AccountRegistry::instance();
    if (flag == DefaultOfType && (isSMTP() || isNews())) {
        Account *&current = isSMTP() ? registry.defaultSend : registry.defaultNews;
        if (on && current != this) {
            if (Account *former = current)
                former->setFlag(DefaultOfType, false);
            current = this;
        } else if (!on && current == this) {
            current = nullptr;
        }
    } else if (flag == Disabled && on && m_runningCount > 0) {
        emit abortFetch();
    } else if (flag == LogAll && !on) {
        closeLog();
    }
    const bool wasOn = hasFlag(flag);
    if (on != wasOn)
        m_automaticTransfersHeld = false;
    if (on)
        m_s.flags |= flag;
    else
        m_s.flags &= ~flag;
    markCatalogueChanged();
    if (flag == AskLoginOnce && on != wasOn) {
        // Asked for in each run: the password lives in memory only. Kept
        // between runs again: the keyring takes the one now known.
        if (on)
            deletePasswordFromKeyring();
        else if (!m_s.password.isEmpty())
            storePasswordInKeyring();
    }
}

// --- Password -------------------------------------------------------------

QString Account::passwordKey() const
{
    return QStringLiteral("account-%1").arg(m_s.id);
}

void Account::setPassword(const QString &password)
{
    m_s.password = password;
    const bool wasPending = m_passwordPending;
    m_passwordPending = false;
    // Details asked for in each run never reach the keyring.
    if (password.isEmpty() || hasFlag(AskLoginOnce))
        deletePasswordFromKeyring();
    else
        storePasswordInKeyring();
    // The keyring's late answer to the read will be ignored; whatever waits
    // for the password may go on now.
    if (wasPending)
        emit passwordLoaded(this);
}

bool Account::isPasswordMissing() const
{
    return !m_passwordPending && m_s.password.isEmpty() && logsIn();
}

bool Account::logsIn() const
{
    switch (m_s.type) {
    case OfflineImap:
    case Pop3:
    case OnlineImap:
        return true; // these always log in
    case Nntp:
    case Smtp:
        return !m_s.user.isEmpty(); // no user name: no login at all
    default:
        return false;
    }
}

void Account::storePasswordInKeyring()
{
    const int generation = ++m_passwordGeneration;
    m_passwordSaving = true;
    PasswordStore::current().writePassword(
            passwordKey(), m_s.password, this, [this, generation](PasswordStore::Result result) {
                if (generation != m_passwordGeneration)
                    return; // a newer password is on its way
                m_passwordSaving = false;
                m_passwordStored = result == PasswordStore::Result::Ok;
                emit passwordSaved(this, m_passwordStored);
            });
}

void Account::deletePasswordFromKeyring()
{
    // A write still under way must not answer after the delete.
    ++m_passwordGeneration;
    m_passwordSaving = false;
    PasswordStore::current().deletePassword(passwordKey(), this, [](PasswordStore::Result) { });
}

void Account::readPasswordFromKeyring()
{
    m_passwordPending = true;
    const int generation = ++m_passwordGeneration;
    PasswordStore::current().readPassword(
            passwordKey(), this,
            [this, generation](PasswordStore::Result result, const QString &password) {
                // A password set while the keyring was asked wins.
                if (generation != m_passwordGeneration)
                    return;
                m_passwordPending = false;
                if (result == PasswordStore::Result::Ok)
                    m_s.password = password;
                emit passwordLoaded(this);
            });
}


