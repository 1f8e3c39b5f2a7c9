/*
 * Keeps one process-wide list of observers, which the constructor and destructor maintain, and
 * passes each store event to it synchronously in subscription order. The static notify functions
 * differ only in the virtual method they hand to the shared loop.
 */
#include "store/StoreObserver.h"

namespace {
QList<StoreObserver *> &subscribed()
{
    // Created on first use, inside the first observer's constructor, so it outlives even observers
    // with static storage.
    static QList<StoreObserver *> list;
    return list;
}

template<typename Call>
void tellAll(Call call)
{
    // A copy: an observer may unsubscribe (a window close) while it is told.
    const QList<StoreObserver *> now = subscribed();
    for (StoreObserver *observer : now) {
        // Looks in the live list before each call: if A's handler deletes B, the copy still holds
        // B's pointer, which is compared but not dereferenced.
        if (subscribed().contains(observer))
            call(observer);
    }
}
} // namespace

StoreObserver::StoreObserver()
{
    subscribed().append(this);
}

StoreObserver::~StoreObserver()
{
    subscribed().removeAll(this);
}

const QList<StoreObserver *> &StoreObserver::observers()
{
    return subscribed();
}

void StoreObserver::notifyStatus(const QString &text, bool temporary, bool permanent)
{
    tellAll([&](StoreObserver *o) { o->statusChanged(text, temporary, permanent); });
}

void StoreObserver::notifyProgress(int value)
{
    tellAll([&](StoreObserver *o) { o->progressChanged(value); });
}

void StoreObserver::notifyArrival(Group *group, int article, const QString &from,
                                  const QString &subject)
{
    tellAll([&](StoreObserver *o) { o->messageArrived(group, article, from, subject); });
}

void StoreObserver::notifyArticleChanged(Group *group, int article)
{
    tellAll([&](StoreObserver *o) { o->articleChanged(group, article); });
}

void StoreObserver::notifyArticleRemoved(Group *group, int article)
{
    tellAll([&](StoreObserver *o) { o->articleRemoved(group, article); });
}

void StoreObserver::notifyGroupCreated(Group *group)
{
    tellAll([&](StoreObserver *o) { o->groupCreated(group); });
}
