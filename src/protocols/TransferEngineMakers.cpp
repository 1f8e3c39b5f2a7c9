/*
 * Supplies, for each account type, the functions that make, start and finish its engine, and hands
 * them over for use through a plain Fetcher pointer. A create function builds the concrete
 * fetcher, connects its end signals and, for some lasting engines, registers it with the account.
 * Start and finish then cast that pointer back without a check, so an engine must go only to the
 * functions of the maker that built it, with the use it was made for. The maker functions keep no
 * state: what they need comes from the engine, the account and the request.
 */
#include "protocols/TransferEngineMakers.h"

#include "accounts/Account.h"
#include "accounts/TransferEngines.h"
#include "protocols/Fetcher.h"
#include "protocols/imap/IMAPFetcher.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "protocols/pop3/POPFetcher.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"

namespace {

// The end signals of an engine go to the account's slots for its use.
void connectEnds(Fetcher *engine, Account *account, EngineUse use)
{
    // Runs inside create, before start, so an engine that fails as soon as it starts already has
    // its error slot connected.
    switch (use) {
    case EngineUse::Transfer:
        QObject::connect(engine, &Fetcher::fetchComplete, account, &Account::slotFetchComplete);
        QObject::connect(engine, &Fetcher::fetchError, account, &Account::slotFetchError);
        break;
    case EngineUse::GroupList:
        // The account is also the context object, so the connection ends with it and the lambda
        // never uses a captured pointer to a deleted account.
        QObject::connect(engine, &Fetcher::fetchComplete, account,
                         [account](Fetcher *fetcher, bool) {
                             account->slotGroupListFetched(fetcher);
                         });
        QObject::connect(engine, &Fetcher::fetchError, account, &Account::slotFetchError);
        break;
    case EngineUse::Lasting:
        // The bool, which tells a transfer whether more is waiting, is dropped here: a lasting
        // engine is closed either way.
        QObject::connect(engine, &Fetcher::fetchComplete, account,
                         [account](Fetcher *fetcher, bool) { account->slotCloseFetcher(fetcher); });
        QObject::connect(engine, &Fetcher::fetchError, account,
                         &Account::slotCloseFetcherError);
        break;
    }
}

EngineMaker pop3Maker()
{
    EngineMaker maker;
    maker.create = [](Account *account, const EngineRequest &request) -> Fetcher * {
        // Null means this account type has no such use; it must not reach start, which would call
        // through it.
        if (request.use == EngineUse::GroupList)
            return nullptr;
        // The group is passed on for a transfer only; a lasting engine gets null even when the
        // request names one.
        auto *engine = new POPFetcher(account, request.use == EngineUse::Transfer
                                                       ? static_cast<QObject *>(request.group)
                                                       : nullptr);
        connectEnds(engine, account, request.use);
        if (request.use == EngineUse::Lasting)
            account->setPopFetcher(engine);
        return engine;
    };
    maker.start = [](Fetcher *engine, const EngineRequest &request) {
        // A body engine connects with its first request.
        return request.use == EngineUse::Lasting || static_cast<POPFetcher *>(engine)->start();
    };
    maker.finish = [](Fetcher *engine) { static_cast<POPFetcher *>(engine)->finish(); };
    return maker;
}

// An SMTP account's engine sends its outbox entries; it has no listing and
// no lasting connection.
EngineMaker smtpMaker()
{
    EngineMaker maker;
    maker.create = [](Account *account, const EngineRequest &request) -> Fetcher * {
        if (request.use != EngineUse::Transfer)
            return nullptr;
        auto *engine = new SMTPSender(account, request.group);
        connectEnds(engine, account, request.use);
        return engine;
    };
    maker.start = [](Fetcher *engine, const EngineRequest &) {
        return static_cast<SMTPSender *>(engine)->startTransfer();
    };
    // Does nothing, so finish can be called on an SMTP engine like on any other.
    maker.finish = [](Fetcher *) { };
    return maker;
}

EngineMaker nntpMaker()
{
    EngineMaker maker;
    // Serves every use. A transfer with receive false builds the engine with its owner and false;
    // a group listing from the same request gets null and true.
    maker.create = [](Account *account, const EngineRequest &request) -> Fetcher * {
        // Only a transfer posts, and only the engine given the outbox.
        auto *engine = new NNTPFetcher(account,
                                       request.use == EngineUse::Transfer ? request.owner : nullptr,
                                       request.use == EngineUse::Transfer ? request.receive : true);
        connectEnds(engine, account, request.use);
        if (request.use == EngineUse::Lasting)
            account->setArticleFetcher(engine);
        return engine;
    };
    maker.start = [](Fetcher *fetcher, const EngineRequest &request) {
        auto *engine = static_cast<NNTPFetcher *>(fetcher);
        switch (request.use) {
        case EngineUse::Transfer:
            return engine->startTransfer();
        case EngineUse::GroupList: {
            // Read from the engine at start, since the account may have gone after create; the
            // listing then fails with false.
            Account *account = engine->account();
            if (!account)
                return false;
            // A full list replaces "Newsgroups"; new groups are appended to
            // "NewNewsgroups".
            return request.full ? engine->listNewsgroups(account->newsgroupsFile(), 0)
                                : engine->listNewsgroups(account->newNewsgroupsFile(),
                                                         qint64(request.since));
        }
        case EngineUse::Lasting:
            // It connects with its first request.
            return true;
        }
        // Reached only by a value outside the named uses.
        return false;
    };
    maker.finish = [](Fetcher *engine) { static_cast<NNTPFetcher *>(engine)->finish(); };
    return maker;
}

// Offline and online IMAP: transfers, folder listings and the lasting
// engine (folder commands and bodies of an online account, bodies of an
// offline one).
EngineMaker imapMaker()
{
    EngineMaker maker;
    maker.create = [](Account *account, const EngineRequest &request) -> Fetcher * {
        // Only an offline transfer is tied to a folder at creation: with an online account the
        // same request gives a null target.
        Group *target = request.use == EngineUse::Transfer && !account->isOnlineIMAP()
                ? request.group
                : nullptr;
        auto *engine = new IMAPFetcher(account, target);
        connectEnds(engine, account, request.use);
        // An offline account's lasting engine is not registered here, so the caller has to keep
        // the returned pointer.
        if (request.use == EngineUse::Lasting && account->isOnlineIMAP())
            account->setOnlineFetcher(engine);
        return engine;
    };
    maker.start = [](Fetcher *engine, const EngineRequest &request) {
        auto *imap = static_cast<IMAPFetcher *>(engine);
        Account *account = imap->account();
        switch (request.use) {
        case EngineUse::Transfer:
            return imap->start();
        case EngineUse::GroupList:
            return account && imap->listFolders(account->foldersFile());
        // Only an online account gets as far as fetchGroup, whose result then decides whether the
        // start succeeded.
        case EngineUse::Lasting:
            // An online account's folder connection logs in at once and
            // stays; an offline account's body engine waits for a request.
            return !account || !account->isOnlineIMAP() || imap->fetchGroup(request.group, false);
        }
        return false;
    };
    // IMAPFetcher::finish sends LOGOUT only from the idle state and does nothing in any other.
    maker.finish = [](Fetcher *engine) { static_cast<IMAPFetcher *>(engine)->finish(); };
    return maker;
}

} // namespace

void installTransferEngines()
{
    EngineOperations operations;
    // The conversion to QObject needs the full definition of Fetcher, which is included here.
    operations.object = [](Fetcher *engine) -> QObject * { return engine; };
    operations.isFinished = [](Fetcher *engine) { return engine->isFinished(); };
    setEngineOperations(operations);
    setEngineMaker(Account::Pop3, pop3Maker());
    setEngineMaker(Account::Smtp, smtpMaker());
    setEngineMaker(Account::Nntp, nntpMaker());
    // One maker serves both IMAP types because its functions ask the account itself whether it is
    // online.
    setEngineMaker(Account::OfflineImap, imapMaker());
    setEngineMaker(Account::OnlineImap, imapMaker());
}

void connectEngineEnds(Fetcher *engine, Account *account, EngineUse use)
{
    // The shared function has internal linkage, so other sources reach the same wiring through
    // this wrapper.
    connectEnds(engine, account, use);
}
