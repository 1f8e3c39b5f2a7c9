#pragma once

class MailingList;

// Who hears of mailing lists coming and going: the open contact trees show
// them, and they live in a higher layer than the lists. Observers register
// once and are told in the order they registered; an observer removed
// during a notice is not reached afterwards.
class MailingListObserver
{
public:
    virtual ~MailingListObserver();
    // A list built with a newly issued id (a loaded list is not announced).
    virtual void mailingListAdded(MailingList *list) { (void)list; }
    // A list changed by its editor.
    virtual void mailingListUpdated(MailingList *list) { (void)list; }
    // A list about to be destroyed, still whole.
    virtual void mailingListRemoved(MailingList *list) { (void)list; }
};

// Takes no ownership; adding an observer twice registers it once.
void addMailingListObserver(MailingListObserver *observer);
void removeMailingListObserver(MailingListObserver *observer);

void announceMailingListAdded(MailingList *list);
void announceMailingListUpdated(MailingList *list);
void announceMailingListRemoved(MailingList *list);
