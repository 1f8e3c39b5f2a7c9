#pragma once

#include <QList>
#include <QString>

class Group;

// What the windows follow of the store: status and progress of long
// operations, arrivals to announce, articles whose rows change or go, and
// groups the store creates. The windows subscribe at start-up, tests with
// recorders; the store only tells whoever listens. An observer registers
// itself for the whole of its life.
class StoreObserver
{
public:
    StoreObserver();
    virtual ~StoreObserver();
    StoreObserver(const StoreObserver &) = delete;
    StoreObserver &operator=(const StoreObserver &) = delete;

    // A status text for the main window: temporary and permanent as for
    // its status line.
    virtual void statusChanged(const QString &text, bool temporary, bool permanent)
    {
        Q_UNUSED(text);
        Q_UNUSED(temporary);
        Q_UNUSED(permanent);
    }
    // The progress of a long store operation (exports).
    virtual void progressChanged(int value) { Q_UNUSED(value); }
    // A newly stored unread message of a group that announces arrivals.
    virtual void messageArrived(Group *group, int article, const QString &from,
                                const QString &subject)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
        Q_UNUSED(from);
        Q_UNUSED(subject);
    }
    // article 0: the group as a whole (its status line) changed; otherwise
    // that article's rows are to be repainted.
    virtual void articleChanged(Group *group, int article)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
    }
    // The article left the group: its rows go.
    virtual void articleRemoved(Group *group, int article)
    {
        Q_UNUSED(group);
        Q_UNUSED(article);
    }
    // The store has just created the group.
    virtual void groupCreated(Group *group) { Q_UNUSED(group); }

    // Every observer subscribed now, in the order they subscribed.
    static const QList<StoreObserver *> &observers();

    // Tell every observer; one that unsubscribes meanwhile is skipped.
    static void notifyStatus(const QString &text, bool temporary = false, bool permanent = false);
    static void notifyProgress(int value);
    static void notifyArrival(Group *group, int article, const QString &from,
                              const QString &subject);
    static void notifyArticleChanged(Group *group, int article);
    static void notifyArticleRemoved(Group *group, int article);
    static void notifyGroupCreated(Group *group);
};
