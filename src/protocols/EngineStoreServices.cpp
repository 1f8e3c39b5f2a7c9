/*
 * Answers the store's request for a message body by passing it to the POP3 or news engine the
 * account already has; no engine is created here. The installer places the handler in the store's
 * service table, and the engine's messageFetched signal later reaches the group's slot.
 */
#include "protocols/EngineStoreServices.h"

#include "accounts/Account.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "store/StoreServices.h"

namespace {

bool requestEngineBody(Account *account, Group *group, int article, quint32 remoteId)
{
    switch (account->type()) {
    case Account::Pop3: {
        // The POP3 engine is asked by UIDL, so the stored id is mapped first; an unknown UIDL is
        // refused before any signal is connected.
        const QString uidl = account->uidlFromFile(remoteId);
        POPFetcher *fetcher = account->popFetcher();
        if (uidl.isEmpty() || !fetcher)
            return false;
        // One connection only, however often the body is asked for.
        QObject::disconnect(fetcher, &POPFetcher::messageFetched, group,
                            &Group::slotMessageFetched);
        QObject::connect(fetcher, &POPFetcher::messageFetched, group, &Group::slotMessageFetched);
        return fetcher->requestBody(group, article, uidl);
    }
    case Account::Nntp: {
        NNTPFetcher *fetcher = account->articleFetcher();
        if (!fetcher)
            return false;
        QObject::disconnect(fetcher, &NNTPFetcher::messageFetched, group,
                            &Group::slotMessageFetched);
        QObject::connect(fetcher, &NNTPFetcher::messageFetched, group,
                         &Group::slotMessageFetched);
        // Note the argument order: the remote id comes before the local article number.
        return fetcher->fetchArticle(group, remoteId, article);
    }
    default:
        return false;
    }
}

} // namespace

void installEngineStoreServices()
{
    StoreServices services = storeServices();
    services.requestBody = requestEngineBody;
    setStoreServices(services);
}
