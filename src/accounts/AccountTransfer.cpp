// Transfer control: turning requests to send or receive into running
// engines, limiting how many accounts transfer at once, queueing what must
// wait, chaining, the batch-file import and the group lists. The engines are
// made through the hooks of accounts/TransferEngines.h.

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "accounts/AccountObserver.h"
#include "accounts/AccountRegistry.h"
#include "accounts/TransferEngines.h"
#include "accounts/TransferWindows.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/OnlineState.h"
#include "app/QuitState.h"
#include "app/Warnings.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

QList<Account::QueuedTransfer> &queue()
{
    static QList<Account::QueuedTransfer> transfers;
    return transfers;
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool limitReached()
{
    const int limit = configInt(Cfg::FetchConcurrency);
    return limit != 0 && Account::activeAccountCount() >= limit;
}

// Appends a request unless the same one (account and both flags) waits.
void enqueue(Account *account, bool send, bool receive)
{
    const QList<Account::QueuedTransfer> &transfers = queue();
    for (auto it = transfers.crbegin(); it != transfers.crend(); ++it) {
        if (it->account == account && it->send == send && it->receive == receive)
            return;
    }
    queue().append({account, send, receive});
}

void runQueue()
{
    // A request that meets the limit again goes back to the end, so each
    // record is looked at once per run.
    for (qsizetype left = queue().size(); left > 0 && !queue().isEmpty(); --left) {
        if (limitReached())
            return;
        const Account::QueuedTransfer next = queue().takeFirst();
        if (next.account)
            next.account->transfer(next.send, next.receive);
    }
}

QList<Group *> groupsToVisit()
{
    return allGroups(false);
}

// The accounts as guarded pointers: a transfer may end (and an account be
// removed) inside the call made for an earlier one.
QList<QPointer<Account>> guardedAccounts()
{
    QList<QPointer<Account>> list;
    for (Account *account : Account::accounts())
        list.append(account);
    return list;
}

} // namespace

// --- Starting ---------------------------------------------------------------

void Account::transfer(bool send, bool receive)
{
    // Each account runs once per call: a chain that leads back to an account
    // already started (an SMTP account with nothing to send chained to
    // itself ends within its own start) would otherwise start over and over.
    QList<Account *> started;
    QPointer<Account> account = this;
    if (!UnattendedScope::isActive())
        m_automaticTransfersHeld = false;
    while (account && !started.contains(account.data())) {
        started.append(account.data());
        if (!account->transferOne(send, receive))
            return;
        account = find(account->chainedAccountId());
        send = receive = true;
    }
}

// One account's share of transfer(); true when its chain goes on.
bool Account::transferOne(bool send, bool receive)
{
    if (isHeld() || exitPending || m_errorReportDepth != 0 || isDisabled())
        return false;
    if (limitReached()) {
        if (type() == BatchFile || isOnline())
            enqueue(this, send, receive);
        return false;
    }
    if (type() == BatchFile) {
        importBatchFile(receive);
        return false;
    }
    if (!isOnline())
        return false;

    if (m_runningCount > 0) {
        Fetcher *lasting = lastingFetcher();
        const EngineOperations &ops = engineOperations();
        switch (type()) {
        case Pop3:
        case Nntp:
            // An idle body or article engine says goodbye so the transfer
            // can have the connection; a busy one keeps it.
            if (!lasting || !ops.isFinished || !ops.isFinished(lasting))
                return false;
            if (const auto &finish = engineMaker(type()).finish)
                finish(lasting);
            break;
        case OnlineImap:
            if (!lasting || m_runningCount != 1)
                return false;
            break;
        default:
            return false;
        }
    }

    if (m_passwordPending && logsIn()) {
        // The keyring has not answered yet: a login now would go out without
        // the password, and asking the user would ask for what the keyring
        // may still give. The transfer starts once it has answered.
        whenPasswordLoaded(AfterPassword::Transfer, send, receive);
        return false;
    }

    m_lastTransferTime = now();
    markCatalogueChanged();
    m_lastErrorText.clear();

    if (!isLoginReady() && UnattendedScope::isActive()) {
        // A timer step or an engine's socket slot: the login dialog would
        // run a nested event loop inside it. Ask from the event loop.
        deferTransfer(send, receive);
        return false;
    }
    if (!ensureLogin())
        return false;

    const QPointer<Account> self = this;
    switch (type()) {
    case OfflineImap:
    case Pop3:
        startEngine(int(EngineUse::Transfer), incomingGroup(), nullptr, true, false, 0);
        break;
    case Nntp: {
        setPendingGroups(groupsToVisit());
        const int engines = receive ? qMax(1, connections()) : 1;
        for (int i = 0; i < engines && self; ++i)
            startEngine(int(EngineUse::Transfer), nullptr,
                        i == 0 && send ? Group::outbox() : nullptr, receive, false, 0);
        break;
    }
    case OnlineImap:
        setPendingGroups(groupsToVisit());
        startEngine(int(EngineUse::Transfer), nullptr, nullptr, true, false, 0);
        break;
    case Smtp:
        startEngine(int(EngineUse::Transfer), Group::outbox(), nullptr, true, false, 0);
        break;
    default:
        return false;
    }
    return !self.isNull();
}

void Account::deferTransfer(bool send, bool receive)
{
    if (m_transferDeferred)
        return;
    m_transferDeferred = true;
    QTimer::singleShot(0, this, [this, send, receive] {
        m_transferDeferred = false;
        transfer(send, receive);
    });
}

bool Account::startEngine(int use, Group *group, Group *owner, bool receive, bool full,
                          quint64 since)
{
    const EngineMaker &maker = engineMaker(type());
    if (!maker.create || !engineOperations().object)
        return false;
    EngineRequest request;
    request.use = EngineUse(use);
    request.group = group;
    request.owner = owner;
    request.receive = receive;
    request.full = full;
    request.since = since;

    m_runningCount = qMax(0, m_runningCount) + 1;
    updateTransferCounts();
    const QPointer<Account> self = this;
    Fetcher *engine = maker.create(this, request);
    bool started = false;
    if (engine) {
        QPointer<QObject> object = engineOperations().object(engine);
        if (request.use == EngineUse::Lasting) {
            m_lastingObject = object;
            m_lastingFetcher = engine;
        }
        // Before it starts: a connection refused at once ends it inside.
        if (request.use == EngineUse::GroupList)
            m_groupListObject = object;
        started = maker.start && maker.start(engine, request);
        if (!started && object) {
            // It emitted nothing and is not used again; its row goes with it.
            QObject::disconnect(object, nullptr, nullptr, nullptr);
            object->deleteLater();
            if (self && m_lastingObject == object)
                m_lastingObject = nullptr;
        }
    }
    if (!started && self) {
        adjustRunningCount(-1);
        updateTransferCounts();
    }
    return started;
}

int Account::transferEngineCount() const
{
    return qMax(0, m_runningCount - (lastingFetcher() ? 1 : 0));
}

// --- Ending -----------------------------------------------------------------

void Account::transferEnded(bool startQueued)
{
    adjustRunningCount(-1);
    updateTransferCounts();
    if (startQueued)
        runQueue();
}

void Account::endEngine(Fetcher *engine)
{
    if (!engine || !engineOperations().object)
        return;
    if (QObject *object = engineOperations().object(engine)) {
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        object->deleteLater();
        if (m_lastingObject == object)
            m_lastingObject = nullptr;
    }
}

bool Account::groupListEnded(Fetcher *engine)
{
    if (!engine || !m_groupListPending || !engineOperations().object
        || engineOperations().object(engine) != m_groupListObject.data())
        return false;
    m_groupListObject = nullptr;
    m_groupListPending = false;
    if (m_groupListFull && isNews()) {
        m_groupListFull = false;
        QFile::remove(newNewsgroupsFile());
    }
    if (m_createInboxAfterList) {
        m_createInboxAfterList = false;
        if (isOnlineIMAP())
            createInboxFolder();
    }
    return true;
}

void Account::notifyGroupListFetched()
{
    // A news account's list shows in the one newsgroup window of all news
    // accounts; an IMAP account's in its own folder windows.
    if (const auto &refresh = accountDialogs().refreshSubscriptionWindow)
        refresh(isNews() ? nullptr : this);
}

bool Account::finishEngine(Fetcher *engine)
{
    const QPointer<Account> self = this;
    // Asked before the engine is let go: its object is how it is known.
    const bool list = groupListEnded(engine);
    endEngine(engine);
    transferEnded(true);
    if (!self)
        return false; // a queued transfer removed the account
    if (list)
        notifyGroupListFetched();
    return self != nullptr;
}

void Account::slotFetchComplete(Fetcher *engine, bool again)
{
    // Nothing opens a box from here: it runs inside an engine's socket slot.
    const UnattendedScope unattended;
    if (finishEngine(engine) && again)
        transfer(true, true);
}

void Account::slotFetchError(Fetcher *engine, AccountFetchReason reason, const QString &text,
                             bool fatal)
{
    const UnattendedScope unattended;
    const QPointer<Account> self = this;
    ++m_errorReportDepth;
    bool list = false;
    if (fatal) {
        list = groupListEnded(engine);
        endEngine(engine);
        transferEnded(false);
    }
    m_lastErrorText = text;
    reportError(reason, text);
    --m_errorReportDepth;
    // The queue runs once the report is done: a queued request of this
    // account would be refused (and dropped) while its report runs.
    if (fatal)
        runQueue();
    // A failed listing ends the wait of the subscription windows as a
    // finished one does: they show the lists they have and take input again.
    if (list && self)
        notifyGroupListFetched();
}

void Account::slotGroupListFetched(Fetcher *engine)
{
    const UnattendedScope unattended;
    (void)finishEngine(engine);
}

void Account::slotCloseFetcher(Fetcher *engine)
{
    const UnattendedScope unattended;
    endEngine(engine);
    transferEnded(true);
}

void Account::slotCloseFetcherError(Fetcher *engine, AccountFetchReason reason,
                                    const QString &msg, bool fatal)
{
    const UnattendedScope unattended;
    const QPointer<Account> self = this;
    if (fatal) {
        endEngine(engine);
        transferEnded(true);
        if (!self)
            return;
    }
    reportError(reason, msg);
}

// --- Login ------------------------------------------------------------------

bool Account::askLogin()
{
    const auto &ask = accountDialogs().askLogin;
    if (m_loginAsked)
        return false;
    QString user;
    QString password;
    bool remember = false;
    const QPointer<Account> self = this;
    m_loginAsked = true;
    const bool answered = ask && ask(this, user, password, remember);
    if (!self)
        return false;
    m_loginAsked = false;
    if (!answered)
        return false;
    if (!user.isEmpty())
        setUserName(user);
    if (!password.isEmpty())
        setPassword(password);
    // Remembered from now on: the keyring takes the password (setFlag).
    if (remember && hasFlag(AskLoginOnce))
        setFlag(AskLoginOnce, false);
    return true;
}

bool Account::ensureLogin()
{
    if (isLoginReady())
        return true;
    // An answer that still leaves the password empty counts as cancelled:
    // the server could only refuse the login.
    if (!askLogin() || isPasswordMissing())
        return false;
    m_loginKnown = true;
    return true;
}

void Account::whenPasswordLoaded(AfterPassword step, bool send, bool receive)
{
    if (step == AfterPassword::Transfer) {
        // Two requests while waiting make one transfer with both kinds.
        const bool waiting = (m_afterPassword & int(AfterPassword::Transfer)) != 0;
        m_afterPasswordSend = send || (waiting && m_afterPasswordSend);
        m_afterPasswordReceive = receive || (waiting && m_afterPasswordReceive);
    }
    const bool connected = m_afterPassword != 0;
    m_afterPassword |= int(step);
    if (connected)
        return;
    connect(
            this, &Account::passwordLoaded, this,
            [this] {
                // From the event loop: the keyring's answer may come inside
                // a socket slot, where no login dialog may open.
                QTimer::singleShot(0, this, [this] {
                    const int steps = std::exchange(m_afterPassword, 0);
                    const QPointer<Account> self = this;
                    if (steps & int(AfterPassword::FolderPresence))
                        checkFolderPresence();
                    if (self && (steps & int(AfterPassword::Transfer)))
                        transfer(m_afterPasswordSend, m_afterPasswordReceive);
                });
            },
            Qt::SingleShotConnection);
}

Group *Account::incomingGroup() const
{
    switch (type()) {
    case OfflineImap:
    case Pop3:
    case BatchFile:
        if (Group *group = Group::byId(incomingGroupId()))
            return group;
        return Group::inbox();
    case OnlineImap:
        return Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType,
                                   const_cast<Account *>(this), false, false);
    default:
        return nullptr;
    }
}

// --- Batch files ------------------------------------------------------------

QString Account::nextBatchFileName()
{
    QString directory = QStringLiteral("Batches");
    if (!configFilePath(directory, true))
        return QString();
    for (int number = 1;; ++number) {
        const QString path = directory + QLatin1Char('/') + QString::number(number);
        if (!QFileInfo::exists(path))
            return path;
    }
}

void Account::importBatchFile(bool receive)
{
    if (!isBatch() || !receive)
        return;
    m_lastTransferTime = now();
    markCatalogueChanged();

    const QString spool = batchFileName();
    const QFileInfo info(spool);
    if (spool.isEmpty() || !info.exists() || info.size() == 0)
        return;
    const QString copy = nextBatchFileName();
    if (copy.isEmpty())
        return;
    // A delivery agent may be appending right now: the file is read and
    // emptied only under its locks, and emptied in place (never renamed
    // away) so a delivery that waits for the lock appends to the spool, not
    // to the copy that was already read.
    if (!lockFile(spool))
        return;
    const bool taken = moveLockedFileContent(spool, copy);
    unlockFile(spool);
    if (!taken)
        return;
    if (!QFileInfo::exists(copy))
        return; // the spool was empty after all

    const auto &read = transferWindows().readBatchFile;
    if (!read || !read(copy, incomingGroup(), true, false, this))
        return; // the numbered copy stays for the user
    if (!configBool(Cfg::KeepMailBatches) && !QFile::remove(copy))
        accountWarning(QCoreApplication::translate("Account", "Unable to delete batch file"));
}

// --- Group lists ------------------------------------------------------------

void Account::setPendingGroups(const QList<Group *> &groups)
{
    m_pendingGroups.clear();
    m_pendingGroups.reserve(groups.size());
    for (Group *group : groups)
        m_pendingGroups.append(group);
}

Group *Account::nextGroupToFetch()
{
    while (!m_pendingGroups.isEmpty()) {
        Group *group = m_pendingGroups.takeFirst();
        if (!group)
            continue;
        if (isNews()) {
            if (group->type() == Group::NewsgroupType
                && !group->hasFlag(Group::StopFetching | Group::Placeholder))
                return group;
        } else if (isOnlineIMAP()) {
            if (group->isImap() && group->accountId() == id()
                && !group->hasFlag(Group::StopFetching | Group::Placeholder | Group::NeedsRepair))
                return group;
        }
    }
    return nullptr;
}

Account::GroupListStart Account::fetchGroupList(bool full, bool createInbox)
{
    if (exitPending)
        return GroupListStart::Quitting;
    if (isHeld())
        return GroupListStart::Held;
    if (m_groupListPending && m_groupListObject)
        return GroupListStart::Running;
    // An engine that went without a word leaves no listing running.
    m_groupListPending = false;
    if (!isOnline())
        return GroupListStart::Offline;
    if (isDisabled())
        return GroupListStart::Disabled;
    if (m_errorReportDepth != 0)
        return GroupListStart::Busy;
    // The keyring has not answered yet: a login now would go out without
    // the password (the next request finds it answered).
    if (m_passwordPending && logsIn())
        return GroupListStart::Busy;
    // A timer's check may not open the login dialog; it waits until the
    // login is known.
    if (!isLoginReady() && UnattendedScope::isActive())
        return GroupListStart::LoginCancelled;
    if (type() != OfflineImap && type() != OnlineImap && type() != Nntp)
        return GroupListStart::NoEngine;
    if (m_runningCount > 0)
        emit abortFetch();
    const quint64 previous = groupListTime();
    m_s.groupListTime = quint64(now());
    markCatalogueChanged();
    const QPointer<Account> self = this;
    if (!ensureLogin())
        return GroupListStart::LoginCancelled;
    // The login dialog's event loop may have let the account go, or
    // started a listing of it.
    if (!self)
        return GroupListStart::NoEngine;
    if (m_groupListPending)
        return GroupListStart::Running;
    m_createInboxAfterList = createInbox;
    m_groupListPending = true;
    m_groupListFull = full;
    if (!startEngine(int(EngineUse::GroupList), nullptr, nullptr, true, full || previous == 0,
                     full ? 0 : previous)) {
        if (self && m_groupListPending) {
            m_groupListPending = false;
            m_groupListFull = false;
            m_createInboxAfterList = false;
            m_groupListObject = nullptr;
        }
        return GroupListStart::NoEngine;
    }
    markCatalogueChanged();
    return GroupListStart::Started;
}

Account::GroupListStart Account::resetGroupList(bool refetch)
{
    // The user's interval of the new-groups check stays: a refetch replaces
    // the list, it does not turn the check off. The refetch sets the time
    // of the listing again, so no check follows it at once.
    m_s.groupListTime = 0;
    markCatalogueChanged();
    return refetch ? fetchGroupList(true, false) : GroupListStart::NoEngine;
}

QList<Account::GroupListOutcome> Account::resetGroupLists(int type)
{
    QList<GroupListOutcome> outcomes;
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (!account || account->type() != type)
            continue;
        const int id = account->id();
        outcomes.append({id, account->resetGroupList(true)});
    }
    return outcomes;
}

void Account::deleteNewGroupsFiles(int type)
{
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (account->type() != type)
            continue;
        const QString path = account->newNewsgroupsFile();
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            accountWarning(
                    QCoreApplication::translate("Account", "Unable to delete new groups file"));
            return;
        }
    }
}

void Account::checkNewGroups(bool force)
{
    const qint64 time = now();
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (!account)
            continue;
        if (!force
            && (account->isDisabled() || account->runningCount() > 0
                || account->newGroupsDays() == 0
                || time - qint64(account->groupListTime())
                        <= qint64(account->newGroupsDays()) * 86400))
            continue;
        account->fetchGroupList(false, false);
    }
}

bool Account::createInboxFolder()
{
    QStringList names;
    if (!readGroupList(names, false, false))
        return false;
    for (const QString &name : std::as_const(names)) {
        if (name.toLower() != QLatin1String("inbox"))
            continue;
        if (!Group::findOrCreate(name, Group::ImapFolderType, this, true, false))
            return false;
    }
    return true;
}

// --- Lasting engines ----------------------------------------------------------

Fetcher *Account::makeLastingFetcher(bool askForLogin)
{
    if (!isOnline() || isDisabled())
        return nullptr;
    if (Fetcher *lasting = lastingFetcher())
        return lasting;
    // No login without the password: while the keyring has not answered
    // nothing starts; a missing one is asked for only where asking is
    // allowed.
    if (m_passwordPending && logsIn())
        return nullptr;
    if (askForLogin && !isLoginReady()) {
        if (UnattendedScope::isActive() || !ensureLogin())
            return nullptr;
    } else if (isPasswordMissing() || (!m_loginKnown && logsIn())) {
        // A login the server refused is not sent again until the user has
        // answered the prompt the next transfer shows.
        return nullptr;
    }
    // A body engine of a POP3 account would share the mailbox with a
    // running transfer: it waits until that ends.
    if (type() == Pop3 && m_runningCount > 0)
        return nullptr;
    startEngine(int(EngineUse::Lasting), nullptr, nullptr, true, false, 0);
    return lastingFetcher();
}

void Account::checkFolderPresence()
{
    if (!isOnlineIMAP() || !isOnline() || isDisabled())
        return;
    // At start-up the keyring is still being read: the check waits for it
    // rather than ask the user for a password the keyring may hold.
    if (m_passwordPending) {
        whenPasswordLoaded(AfterPassword::FolderPresence);
        return;
    }
    makeLastingFetcher(true);
}

void Account::checkAllFolderPresence()
{
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (account && account->isOnlineIMAP())
            account->checkFolderPresence();
    }
}

// --- Over all accounts --------------------------------------------------------

void Account::autoTransfer(bool all)
{
    // The timer's call runs inside a timer step: nothing may open a box.
    std::optional<UnattendedScope> unattended;
    if (!all)
        unattended.emplace();
    const qint64 time = now();
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (!account)
            continue;
        const int interval = account->autoTransferSeconds();
        if (!all && account->automaticTransfersHeld())
            continue;
        if (all || (interval != 0 && time - account->lastTransferTime() > interval))
            account->transfer(true, true);
    }
}

namespace {
template<typename Pick>
void transferEach(bool send, bool receive, Pick pick)
{
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (account && pick(account.data()))
            account->transfer(send, receive);
    }
}
} // namespace

void Account::fetchAllMail()
{
    transferEach(true, true, [](Account *a) { return a->isMail(); });
}

void Account::fetchAllNews()
{
    transferEach(true, true, [](Account *a) { return a->isNews(); });
}

void Account::sendAll()
{
    transferEach(true, false, [](Account *a) { return a->isSMTP() || a->isNews(); });
}

void Account::receiveAll()
{
    transferEach(false, true, [](Account *a) { return a->isIncomingMail() || a->isNews(); });
}

void Account::abortAll()
{
    for (const QPointer<Account> &account : guardedAccounts()) {
        if (account)
            emit account->abortFetch();
    }
}

int Account::activeAccountCount()
{
    int count = 0;
    for (const Account *account : AccountRegistry::instance().accounts) {
        if (account->transferEngineCount() > 0)
            ++count;
    }
    return count;
}

void Account::updateTransferCounts()
{
    int running = 0;
    int incoming = 0;
    for (const Account *account : AccountRegistry::instance().accounts) {
        running += account->runningCount();
        const int type = account->type();
        if (type == OfflineImap || type == Pop3 || type == BatchFile)
            incoming += account->runningCount();
    }
    AccountObserver::notifyTransferCounts(running, incoming);
}

QList<Account::QueuedTransfer> Account::transferQueue()
{
    return queue();
}

void Account::clearTransferQueue()
{
    queue().clear();
}
