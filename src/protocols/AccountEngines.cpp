// The engines an account keeps for on-demand work. These members of Account
// live with the protocol engines because the engines build on the accounts:
// the accounts folder never includes an engine's header.

#include "accounts/Account.h"
#include "protocols/imap/IMAPFetcher.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "store/ImapFolderConnection.h"

// --- Engines on demand ----------------------------------------------------

POPFetcher *Account::popFetcher() const
{
    return m_popFetcher.data();
}

NNTPFetcher *Account::articleFetcher() const
{
    return m_articleFetcher.data();
}

IMAPFetcher *Account::onlineFetcher(Group *group, bool, int) const
{
    // No folder connection for a disabled account, nor for a group that
    // waits for its repair.
    if (isDisabled() || (group && group->hasFlag(Group::NeedsRepair)))
        return nullptr;
    return m_onlineFetcher.data();
}

void Account::setPopFetcher(POPFetcher *fetcher)
{
    m_popFetcher = fetcher;
}

void Account::setArticleFetcher(NNTPFetcher *fetcher)
{
    m_articleFetcher = fetcher;
}

void Account::setOnlineFetcher(IMAPFetcher *fetcher)
{
    m_onlineFetcher = fetcher;
    provideFolderConnections();
}

void Account::provideFolderConnections()
{
    ImapFolderConnection::setProvider(
            [](Account *account, Group *group, bool select) -> ImapFolderConnection * {
                if (!account->isOnlineIMAP())
                    return nullptr;
                if (!account->onlineFetcher(group, select, 0))
                    account->makeLastingFetcher(false);
                IMAPFetcher *engine = account->onlineFetcher(group, select, 0);
                if (!engine)
                    return nullptr;
                if (select && group)
                    engine->fetchGroup(group, false);
                return engine->folderConnection();
            });
}

