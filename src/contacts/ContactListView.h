#pragma once

#include <QList>

class Contact;
class MailingList;

// What every open contact tree (the address book window, each address
// picker) is told when an entry or a mailing list changes. The address
// book's data code announces through the static operations; the trees
// derive from this interface, register themselves when built and leave
// when destroyed. With no tree open every notice does nothing, so the data
// code works without any window.
class ContactListView
{
public:
    ContactListView();
    virtual ~ContactListView();
    ContactListView(const ContactListView &) = delete;
    ContactListView &operator=(const ContactListView &) = delete;

    // The announcements; each reaches the registered trees in the order
    // they were built, synchronously, while the entry or list is still
    // valid (a removal is announced before the object is freed).
    static void contactAdded(Contact *contact);
    static void contactChanged(Contact *contact);
    static void contactRemoved(Contact *contact);
    // folder is null for a root.
    static void contactMoved(Contact *contact, Contact *folder);
    static void addMailingList(MailingList *list);
    static void updateMailingList(MailingList *list);
    static void removeMailingList(MailingList *list);

    // The live trees, in the order they were built.
    static QList<ContactListView *> contactListViews();

protected:
    friend struct ContactListViewAccess;
    // What one tree does with each notice; a tree with no row concerned
    // does nothing.
    virtual void onContactAdded(Contact *contact) { (void)contact; }
    virtual void onContactChanged(Contact *contact) { (void)contact; }
    virtual void onContactRemoved(Contact *contact) { (void)contact; }
    virtual void onContactMoved(Contact *contact, Contact *folder)
    {
        (void)contact;
        (void)folder;
    }
    virtual void onMailingListAdded(MailingList *list) { (void)list; }
    virtual void onMailingListUpdated(MailingList *list) { (void)list; }
    virtual void onMailingListRemoved(MailingList *list) { (void)list; }
};

// Routes the mailing lists' announcements to the contact trees; the
// start-up runs it once.
void installContactTreeMailingListNotices();
