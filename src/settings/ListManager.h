#pragma once

#include "accounts/MailingListObserver.h"
#include "widgets/ManagerLayout.h"
#include "widgets/kQDialog.h"

class MailingList;
class QPushButton;
class TovrelListView;

// The single "Mailing Lists" window: every mailing list with its posting
// address; "&Add" runs the mailing-list wizard, "&Remove" removes the
// selected lists (with their filters and their own folders), "&Properties"
// opens an editor per selected list, "&Subscribe" and "&Unsubscribe" send
// each selected list its request. It is deleted when closed; while open it
// follows the lists made, changed and removed anywhere in the program.
class ListManager : public kQDialog, private MailingListObserver
{
    Q_OBJECT
public:
    explicit ListManager(QWidget *parent = nullptr);
    ~ListManager() override;

    TovrelListView *list() const { return m_list; }
    QPushButton *addButton() const { return m_buttons.add; }
    QPushButton *removeButton() const { return m_buttons.remove; }
    QPushButton *propertiesButton() const { return m_buttons.properties; }
    QPushButton *subscribeButton() const { return m_buttons.more.value(0); }
    QPushButton *unsubscribeButton() const { return m_buttons.more.value(1); }

    void addList(MailingList *list);
    // Redraws the row of the list.
    void updateList(const MailingList *list);
    // Deletes the row of the list.
    void removeList(const MailingList *list);

public slots:
    void slotAddList();
    void slotEditList();
    void slotRemoveList();
    void slotSubscribe();
    void slotUnsubscribe();
    void slotSelectionChanged();

private:
    void mailingListAdded(MailingList *list) override;
    void mailingListUpdated(MailingList *list) override;
    void mailingListRemoved(MailingList *list) override;

    // The selected rows' lists as ids in row order: editors, requests and
    // removals may change the lists under the walk.
    QList<int> selectedListIds() const;

    TovrelListView *m_list = nullptr;
    ManagerLayout::Buttons m_buttons;
};

// Shows the window, building it with that parent when none is open. An open
// window is shown again, not raised.
void showListManager(QWidget *parent);
// The open window, or null.
ListManager *listManagerWindow();
// What the open window hears of the lists (nothing while it is closed): a
// new list gets its row, a changed one is redrawn, a destroyed one's row goes.
void listManagerListAdded(MailingList *list);
void listManagerListUpdated(MailingList *list);
void listManagerListDeleted(MailingList *list);
