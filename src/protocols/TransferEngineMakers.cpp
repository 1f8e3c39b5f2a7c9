#include "protocols/TransferEngineMakers.h"

#include "accounts/Account.h"
#include "accounts/TransferEngines.h"
#include "protocols/Fetcher.h"
#include "protocols/imap/IMAPFetcher.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"

namespace {

// The end signals of an engine go to the account's slots for its use.
void connectEnds(Fetcher *engine, Account *account, EngineUse use)
{
    switch (use) {
    case EngineUse::Transfer:
        QObject::connect(engine, &Fetcher::fetchComplete, account, &Account::slotFetchComplete);
        QObject::connect(engine, &Fetcher::fetchError, account, &Account::slotFetchError);
        break;
    case EngineUse::GroupList:
        QObject::connect(engine, &Fetcher::fetchComplete, account,
                         [account](Fetcher *fetcher, bool) {
                             account->slotGroupListFetched(fetcher);
                         });
        QObject::connect(engine, &Fetcher::fetchError, account, &Account::slotFetchError);
        break;
    case EngineUse::Lasting:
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
        if (request.use == EngineUse::GroupList)
            return nullptr;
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

// Offline and online IMAP: transfers, folder listings and the lasting
// engine (folder commands and bodies of an online account, bodies of an
// offline one).
EngineMaker imapMaker()
{
    EngineMaker maker;
    maker.create = [](Account *account, const EngineRequest &request) -> Fetcher * {
        Group *target = request.use == EngineUse::Transfer && !account->isOnlineIMAP()
                ? request.group
                : nullptr;
        auto *engine = new IMAPFetcher(account, target);
        connectEnds(engine, account, request.use);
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
        case EngineUse::Lasting:
            // An online account's folder connection logs in at once and
            // stays; an offline account's body engine waits for a request.
            return !account || !account->isOnlineIMAP() || imap->fetchGroup(request.group, false);
        }
        return false;
    };
    maker.finish = [](Fetcher *engine) { static_cast<IMAPFetcher *>(engine)->finish(); };
    return maker;
}

} // namespace

void installTransferEngines()
{
    EngineOperations operations;
    operations.object = [](Fetcher *engine) -> QObject * { return engine; };
    operations.isFinished = [](Fetcher *engine) { return engine->isFinished(); };
    setEngineOperations(operations);
    setEngineMaker(Account::Pop3, pop3Maker());
    setEngineMaker(Account::OfflineImap, imapMaker());
    setEngineMaker(Account::OnlineImap, imapMaker());
}

void connectEngineEnds(Fetcher *engine, Account *account, EngineUse use)
{
    connectEnds(engine, account, use);
}
