/*
 * Keeps the list of live contact trees and delivers each notice to them. A tree enters the list in
 * the base constructor and leaves it in the base destructor. The static operations wrap their
 * arguments in a lambda, which announce() runs for one tree after another before it returns.
 * Mailing-list changes take the same path once the forwarder is installed as an observer.
 */
#include "contacts/ContactListView.h"

#include "accounts/MailingListObserver.h"

namespace {

QList<ContactListView *> &registry()
{
    // Built on first use, so a tree constructed during static initialisation still finds a list to
    // join.
    static QList<ContactListView *> views;
    return views;
}

// Walks a copy of the registry: a tree that closes while it handles a
// notice (or opens another) must not disturb the walk, and a tree removed
// during it is skipped instead of reached after its destruction.
template<typename Notice>
void announce(Notice notice)
{
    const QList<ContactListView *> views = registry();
    for (ContactListView *view : views) {
        // Only the pointer value is compared, so a tree already destroyed is not dereferenced. A
        // tree opened during the walk is missing from the copy and does not get this notice.
        if (registry().contains(view))
            notice(view);
    }
}

class MailingListForwarder : public MailingListObserver
{
public:
    void mailingListAdded(MailingList *list) override { ContactListView::addMailingList(list); }
    void mailingListUpdated(MailingList *list) override
    {
        ContactListView::updateMailingList(list);
    }
    void mailingListRemoved(MailingList *list) override
    {
        ContactListView::removeMailingList(list);
    }
};

} // namespace

// Every notice goes through a trampoline so that the protected handlers
// stay out of the public interface.
struct ContactListViewAccess
{
    static void added(ContactListView *v, Contact *c) { v->onContactAdded(c); }
    static void changed(ContactListView *v, Contact *c) { v->onContactChanged(c); }
    static void removed(ContactListView *v, Contact *c) { v->onContactRemoved(c); }
    static void moved(ContactListView *v, Contact *c, Contact *f) { v->onContactMoved(c, f); }
    static void listAdded(ContactListView *v, MailingList *l) { v->onMailingListAdded(l); }
    static void listUpdated(ContactListView *v, MailingList *l) { v->onMailingListUpdated(l); }
    static void listRemoved(ContactListView *v, MailingList *l) { v->onMailingListRemoved(l); }
};

ContactListView::ContactListView()
{
    // The tree is listed before the derived constructor's body runs, so a notice sent from that
    // body already reaches it.
    registry().append(this);
}

ContactListView::~ContactListView()
{
    registry().removeAll(this);
}

QList<ContactListView *> ContactListView::contactListViews()
{
    // The caller gets its own list, which later openings and closings don't alter; its pointers
    // last only as long as the trees.
    return registry();
}

void ContactListView::contactAdded(Contact *contact)
{
    announce([contact](ContactListView *v) { ContactListViewAccess::added(v, contact); });
}

void ContactListView::contactChanged(Contact *contact)
{
    announce([contact](ContactListView *v) { ContactListViewAccess::changed(v, contact); });
}

void ContactListView::contactRemoved(Contact *contact)
{
    announce([contact](ContactListView *v) { ContactListViewAccess::removed(v, contact); });
}

void ContactListView::contactMoved(Contact *contact, Contact *folder)
{
    announce([contact, folder](ContactListView *v) {
        ContactListViewAccess::moved(v, contact, folder);
    });
}

void ContactListView::addMailingList(MailingList *list)
{
    announce([list](ContactListView *v) { ContactListViewAccess::listAdded(v, list); });
}

void ContactListView::updateMailingList(MailingList *list)
{
    announce([list](ContactListView *v) { ContactListViewAccess::listUpdated(v, list); });
}

void ContactListView::removeMailingList(MailingList *list)
{
    announce([list](ContactListView *v) { ContactListViewAccess::listRemoved(v, list); });
}

void installContactTreeMailingListNotices()
{
    // Static, so the address handed to the observer list stays valid after this function returns.
    static MailingListForwarder forwarder;
    addMailingListObserver(&forwarder);
}
