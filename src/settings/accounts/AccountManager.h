#pragma once

#include "widgets/ManagerLayout.h"
#include "widgets/kQDialog.h"

class Account;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;
class TovrelListView;

// The single "Accounts" window: every account on the tab of its kind
// ("Incoming mail", "Outgoing mail", "News"; type 0 nowhere), with "&Add"
// running the new-account wizard, "&Remove", "&Properties" opening the
// account's editor, and a context menu that also switches an account on or
// off. It is deleted when closed; while open it follows the accounts made
// and destroyed anywhere in the program.
class AccountManager : public kQDialog
{
    Q_OBJECT
public:
    explicit AccountManager(QWidget *parent = nullptr);
    ~AccountManager() override;

    // The list of a tab: 0 incoming mail, 1 outgoing mail, 2 news.
    TovrelListView *list(int tab) const;
    QTabWidget *tabs() const { return m_tabs; }
    QPushButton *removeButton() const { return m_buttons.remove; }
    QPushButton *propertiesButton() const { return m_buttons.properties; }

    // A row for the account on the tab of its type; nothing for type 0.
    void addAccount(Account *account);
    // Deletes the account's row, whichever list holds it.
    void removeAccount(const Account *account);

public slots:
    void slotAddAccount();
    void slotEditAccount();
    void slotRemoveAccount();
    void slotShowMenu(QTreeWidgetItem *item);
    void slotSelectionChanged();

private:
    TovrelListView *currentList() const;
    // The accounts of the current list's selected rows, as ids in list
    // order: editors and removals may change the list under the walk.
    QList<int> selectedAccountIds() const;

    QTabWidget *m_tabs = nullptr;
    TovrelListView *m_lists[3] = {};
    ManagerLayout::Buttons m_buttons;
};

// Shows the window, building it with that parent when none is open. An open
// window is shown again, not raised.
void showAccountManager(QWidget *parent = nullptr);
// The open window, or null.
AccountManager *accountManagerWindow();
// The account layer's notifications: the open window adds the new account's
// row, or drops the row of an account being destroyed.
void accountManagerAccountAdded(Account *account);
void accountManagerAccountDeleted(Account *account);
