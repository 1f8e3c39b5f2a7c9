#include "accounts/MailingListObserver.h"

#include <QList>

namespace {

QList<MailingListObserver *> &observers()
{
    // Never destroyed: an observer that lives in static storage itself
    // leaves the list in its destructor, which may run after this
    // function's statics are gone.
    static auto *list = new QList<MailingListObserver *>;
    return *list;
}

template<typename Call>
void tellObservers(Call call)
{
    const QList<MailingListObserver *> copy = observers();
    for (MailingListObserver *observer : copy) {
        if (observers().contains(observer))
            call(observer);
    }
}

} // namespace

MailingListObserver::~MailingListObserver()
{
    removeMailingListObserver(this);
}

void addMailingListObserver(MailingListObserver *observer)
{
    if (observer && !observers().contains(observer))
        observers().append(observer);
}

void removeMailingListObserver(MailingListObserver *observer)
{
    observers().removeAll(observer);
}

void announceMailingListAdded(MailingList *list)
{
    tellObservers([list](MailingListObserver *o) { o->mailingListAdded(list); });
}

void announceMailingListUpdated(MailingList *list)
{
    tellObservers([list](MailingListObserver *o) { o->mailingListUpdated(list); });
}

void announceMailingListRemoved(MailingList *list)
{
    tellObservers([list](MailingListObserver *o) { o->mailingListRemoved(list); });
}
