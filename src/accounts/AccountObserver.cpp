/*
 * Keeps the list of live observers and passes each account event to them in the order they were
 * created. Constructor and destructor do the subscribing, and the notify functions share one loop
 * that tolerates changes to the list during a call.
 */
#include "accounts/AccountObserver.h"

namespace {
QList<AccountObserver *> &accountObserverList()
{
    static QList<AccountObserver *> list;
    return list;
}

template<typename Call>
void tellAccountObservers(Call call)
{
    // A copy: an observer may unsubscribe (a window close) while it is told.
    const QList<AccountObserver *> now = accountObserverList();
    for (AccountObserver *observer : now) {
        // The copy may hold a pointer to an observer destroyed by an earlier call, so its address
        // is looked up in the live list before it is used. An observer added meanwhile is first
        // told of the next event.
        if (accountObserverList().contains(observer))
            call(observer);
    }
}
} // namespace

AccountObserver::AccountObserver()
{
    accountObserverList().append(this);
}

AccountObserver::~AccountObserver()
{
    accountObserverList().removeAll(this);
}

const QList<AccountObserver *> &AccountObserver::observers()
{
    return accountObserverList();
}

void AccountObserver::notifyAccountCreated(Account *account)
{
    tellAccountObservers([&](AccountObserver *o) { o->accountCreated(account); });
}

void AccountObserver::notifyTransferCounts(int running, int incomingMail)
{
    tellAccountObservers([&](AccountObserver *o) { o->transferCountsChanged(running, incomingMail); });
}

void AccountObserver::notifyTransferStatus(Account *account, const QString &text)
{
    tellAccountObservers([&](AccountObserver *o) { o->transferStatus(account, text); });
}

void AccountObserver::notifyTransferFailed(Account *account, const QString &sentence)
{
    tellAccountObservers([&](AccountObserver *o) { o->transferFailed(account, sentence); });
}
