/*
 * Keeps one window in step with the program's accounts and turns its buttons and context menu into
 * work on them. Rows come from the constructor's pass over the existing accounts and later from
 * accountManagerAccountAdded, and leave through accountManagerAccountDeleted, so the slots that
 * add or remove accounts do not touch the rows themselves. Editing and removing work on account
 * ids taken from the current tab's selection and looked up again before use. The free functions
 * reach the window through openAccountManager, and the two notifications do nothing while it is
 * empty.
 */
#include "settings/accounts/AccountManager.h"

#include "accounts/Account.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "settings/accounts/AccountEditor.h"
#include "settings/accounts/AccountListItem.h"
#include "settings/accounts/AccountWizard.h"
#include "widgets/RemovalWalk.h"
#include "widgets/TovrelListView.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

namespace {

QPointer<AccountManager> openAccountManager;

// DisabledConfirmations: remove accounts without asking.
constexpr int noRemoveAccountQuestion = 0x20;

enum AccountMenuId { AccountMenuEnabled = 1, AccountMenuProperties = 2, AccountMenuRemove = 3 };

// The tab of an account's kind; -1 for type 0, which is listed nowhere.
int tabOf(const Account *account)
{
    // The results are indexes into m_lists. Types without a case of their own, such as POP3 and
    // the batch file, fall to the incoming mail tab, and -1 makes list() return null, so
    // addAccount skips the account.
    switch (account->type()) {
    case Account::Smtp:
        return 1;
    case Account::Nntp:
        return 2;
    case Account::NoType:
        return -1;
    default:
        return 0;
    }
}

} // namespace

AccountManager::AccountManager(QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(tr("Accounts"));
    m_tabs = new QTabWidget(this);
    m_buttons = ManagerLayout::build(this, m_tabs, tr("&Add"), tr("&Remove"), tr("&Properties"));
    const QString titles[3] = {tr("Incoming mail"), tr("Outgoing mail"), tr("News")};
    for (int tab = 0; tab < 3; ++tab) {
        TovrelListView *list = ManagerLayout::makeList(m_tabs, {tr("Account Name"), tr("Type")},
                                                       {200, 150});
        list->sortByColumn(0, true);
        m_tabs->addTab(list, titles[tab]);
        m_lists[tab] = list;
        connect(list, &QTreeWidget::itemDoubleClicked, this, &AccountManager::slotEditAccount);
        connect(list, &QTreeWidget::itemSelectionChanged, this,
                &AccountManager::slotSelectionChanged);
        // The position from the signal is dropped because slotShowMenu opens the menu at the mouse
        // cursor.
        connect(list, &kQTreeWidget::contextMenuRequested, this,
                [this](QTreeWidgetItem *item, const QPoint &) { slotShowMenu(item); });
    }
    // The buttons depend on the selection of the visible tab, so changing tabs must refresh them
    // just as a new selection does.
    connect(m_tabs, &QTabWidget::currentChanged, this, &AccountManager::slotSelectionChanged);
    connect(m_buttons.add, &QPushButton::clicked, this, &AccountManager::slotAddAccount);
    connect(m_buttons.remove, &QPushButton::clicked, this, &AccountManager::slotRemoveAccount);
    connect(m_buttons.properties, &QPushButton::clicked, this, &AccountManager::slotEditAccount);

    for (Account *account : Account::accounts(false))
        addAccount(account);
    slotSelectionChanged();
}

AccountManager::~AccountManager()
{
    // The constructor is public, so this window need not be the registered one. Clearing the
    // pointer here, before the base destructors run, keeps notifications from reaching a window
    // that is half destroyed.
    if (openAccountManager == this)
        openAccountManager = nullptr;
}

TovrelListView *AccountManager::list(int tab) const
{
    return tab >= 0 && tab < 3 ? m_lists[tab] : nullptr;
}

TovrelListView *AccountManager::currentList() const
{
    return list(m_tabs->currentIndex());
}

void AccountManager::addAccount(Account *account)
{
    TovrelListView *target = list(tabOf(account));
    if (!target)
        return;
    new AccountListItem(target, account);
    // The row had no name while it was inserted: place it now.
    target->sort();
}

void AccountManager::removeAccount(const Account *account)
{
    for (TovrelListView *view : m_lists) {
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            auto *row = static_cast<AccountListItem *>(view->topLevelItem(i));
            // The row's guarded pointer must still refer to the account, so this has to run before
            // the account's QObject base is destroyed. After that the pointer reads null and the
            // row would not be found.
            if (row->account() == account) {
                delete row;
                slotSelectionChanged();
                return;
            }
        }
    }
}

QList<int> AccountManager::selectedAccountIds() const
{
    QList<int> ids;
    for (QTreeWidgetItem *item : currentList()->selectedItemsInOrder()) {
        // The cast relies on the lists holding nothing but AccountListItem rows, the kind
        // addAccount creates. A row whose account is already gone is left out.
        if (Account *account = static_cast<AccountListItem *>(item)->account())
            ids.append(account->id());
    }
    return ids;
}

void AccountManager::slotSelectionChanged()
{
    ManagerLayout::followSelection(m_buttons, currentList() ? currentList()->selectedCount() : 0);
}

void AccountManager::slotAddAccount()
{
    // A created account reaches the list through accountManagerAccountAdded.
    (void)runAccountWizard(Account::Pop3, this);
}

void AccountManager::slotEditAccount()
{
    for (int id : selectedAccountIds()) {
        // The ids were collected once, before the first editor was shown; an account that has
        // disappeared since then is skipped.
        if (Account *account = Account::find(id))
            showAccountEditor(account, this);
    }
}

void AccountManager::slotRemoveAccount()
{
    const QList<int> ids = selectedAccountIds();
    RemovalWalk walk(this, noRemoveAccountQuestion, tr("&Remove"), tr("&Don't Remove"));
    // Both callbacks refer to the local ids list by reference, which holds because the walk runs
    // to its end inside this method. The index counts through ids, not through rows, so rows that
    // vanish during the walk do not shift it.
    walk.find = [&ids](qsizetype index) -> std::optional<RemovalWalk::Record> {
        const Account *account = Account::find(ids.at(index));
        if (!account)
            return std::nullopt;
        RemovalWalk::Record record;
        record.question = tr("Please confirm that you wish to remove the account '%1'.")
                                  .arg(account->name());
        // A filter that still refers to the account is reported by name in the blocker text.
        if (const Filter *filter = filterReferencingAccount(account))
            record.blocker = tr("Account '%1' is referenced by filter '%2' and cannot be deleted")
                                     .arg(account->name(), filter->name());
        return record;
    };
    walk.remove = [&ids](qsizetype index) {
        // Its row leaves through accountManagerAccountDeleted.
        Account::find(ids.at(index))->remove();
    };
    walk.run(ids.size());
}

void AccountManager::slotShowMenu(QTreeWidgetItem *item)
{
    if (!item)
        return;
    auto *row = static_cast<AccountListItem *>(item);
    QPointer<Account> account = row->account();
    if (!account)
        return;
    QTreeWidget *view = item->treeWidget();
    // The menu's Remove and Properties call the same slots as the buttons, and those work on the
    // selection. Selecting just this row first limits them to the account that was clicked, even
    // if several rows were selected before.
    view->clearSelection();
    item->setSelected(true);
    view->setCurrentItem(item);

    kQPopupMenu menu(this);
    auto *enabled = new QAction(tr("&Enabled"), &menu);
    enabled->setCheckable(true);
    enabled->setChecked(!account->isDisabled());
    menu.addAction(enabled, AccountMenuEnabled);
    menu.addSeparator();
    menu.addAction(new QAction(tr("&Remove"), &menu), AccountMenuRemove);
    menu.addAction(new QAction(tr("&Properties"), &menu), AccountMenuProperties);
    const int chosen = menu.exec(QCursor::pos());
    // The menu's event loop may have let the account go.
    if (!account)
        return;
    switch (chosen) {
    case AccountMenuEnabled:
        // Switching off also aborts the account's running transfers.
        account->setFlag(Account::Disabled, !account->isDisabled());
        for (TovrelListView *each : m_lists)
            each->viewport()->update();
        break;
    case AccountMenuProperties:
        slotEditAccount();
        break;
    case AccountMenuRemove:
        slotRemoveAccount();
        break;
    default:
        break;
    }
}

void showAccountManager(QWidget *parent)
{
    if (!openAccountManager)
        openAccountManager = new AccountManager(parent);
    ManagerLayout::showAgain(openAccountManager);
}

AccountManager *accountManagerWindow()
{
    return openAccountManager;
}

void accountManagerAccountAdded(Account *account)
{
    if (openAccountManager)
        openAccountManager->addAccount(account);
}

void accountManagerAccountDeleted(Account *account)
{
    if (openAccountManager)
        openAccountManager->removeAccount(account);
}
