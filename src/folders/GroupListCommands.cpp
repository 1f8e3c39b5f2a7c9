#include "folders/GroupList.h"

#include "accounts/Account.h"
#include "accounts/MailingList.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/OnlineState.h"
#include "app/TextUtils.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "folders/FolderMaintenance.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupEditor.h"
#include "folders/GroupListItem.h"
#include "folders/GroupPicker.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"
#include "store/ImapFolderConnection.h"
#include "store/StoreMaintenance.h"
#include "widgets/MsgBox.h"
#include "widgets/kQPopupMenu.h"

#include <QCursor>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

namespace {

enum MenuId {
    SearchId = 1,
    CreateId = 2,
    RenameId = 3,
    SubscriptionId = 4,
    EmptyWasteBasketId = 5,
    UnsubscribeId = 6,
    DeleteId = 7,
    PropertiesId = 8,
    MarkReadId = 9,
    SynchroniseId = 10,
    OnlineId = 11,
    OpenWindowId = 12,
    OpenTabId = 13,
};

// Confirmation bits of DisabledConfirmations.
constexpr int NoDeleteQuestion = 0x2;
constexpr int NoMarkReadQuestion = 0x4;
constexpr int NoUnsubscribeQuestion = 0x10;

bool isOnlineImapAccount(const Account *account)
{
    return account && account->isOnlineIMAP();
}

// An IMAP group, or the row of an online IMAP account.
bool isImapRow(const GroupListItem *item)
{
    if (!item)
        return false;
    if (const Group *group = item->group())
        return group->isImap();
    return item->kind() == GroupListItem::AccountRow && isOnlineImapAccount(item->account());
}

// The primary main window, as far as the folder tree needs it.
FolderTreeHost *primaryHost()
{
    return FolderTreeHost::primary();
}

// Asks one question of a walk over the selection: the collected state says
// whether to ask at all. A ticked "Don't ask me this again" turns the
// question off for good (in the options) and for the rest of the walk.
class Confirmation
{
public:
    Confirmation(int bit, const QString &question, const QString &yes, const QString &no)
        : m_bit(bit), m_question(question), m_yes(yes), m_no(no),
          m_asking(!(configInt(Cfg::DisabledConfirmations) & bit))
    {
    }

    // True when the group named name is to be acted on.
    bool confirm(QWidget *parent, const QString &name)
    {
        if (!m_asking)
            return true;
        bool checked = false;
        const int answer = MsgBox::ask3(parent, m_question.arg(name), m_yes,
                                        GroupList::tr("&All Selected"), m_no,
                                        GroupList::tr("Don't ask me this again"), &checked, 3);
        if (checked) {
            setConfigInt(Cfg::DisabledConfirmations,
                         configInt(Cfg::DisabledConfirmations) | m_bit);
            m_asking = false;
        }
        if (answer == 2)
            m_asking = false;
        return answer == 1 || answer == 2;
    }

private:
    int m_bit;
    QString m_question;
    QString m_yes;
    QString m_no;
    bool m_asking;
};

} // namespace

void GroupList::slotShowMenu(QTreeWidgetItem *item)
{
    if (m_pickerMode)
        return;
    GroupListItem *clicked = groupListRow(item);
    if (clicked && !clicked->isSelected())
        clicked->setSelected(true);

    const QList<QTreeWidgetItem *> selected = selectedItemsInOrder();
    const int count = int(selected.size());
    bool anyGroup = false;
    bool anyList = false;
    bool anyImap = false;
    bool anyNewsgroup = false;
    bool anyFolder = false;
    for (QTreeWidgetItem *entry : selected) {
        const Group *group = groupListRow(entry)->group();
        anyImap = anyImap || isImapRow(groupListRow(entry));
        if (!group)
            continue;
        anyGroup = true;
        anyList = anyList || group->isMailingList(false);
        anyNewsgroup = anyNewsgroup || group->isNewsgroup();
        anyFolder = anyFolder || group->isFolder();
    }
    const bool clickedImap = isImapRow(clicked);
    Account *clickedAccount = (clicked && clicked->kind() == GroupListItem::AccountRow
                               && isOnlineImapAccount(clicked->account()))
            ? clicked->account()
            : nullptr;
    Group *clickedGroup = clicked ? clicked->group() : nullptr;
    const bool clickedContains = clickedGroup && clickedGroup->canContainFolders();
    const bool clickedContainer = clicked
            && (clicked->kind() == GroupListItem::NewsgroupsRow
                || clicked->kind() == GroupListItem::MailingListsRow);
    const bool hasPane = m_host && m_host->hasMessagePane();
    const bool imapSubscription = count == 1 && clickedImap;

    kQPopupMenu menu(this);
    menu.insertItem(tr("Open &Group as Window"), OpenWindowId);
    menu.setItemEnabled(OpenWindowId, count == 1 && anyGroup);
    menu.insertItem(tr("Open Group as &Tab"), OpenTabId);
    menu.setItemEnabled(OpenTabId, hasPane && count == 1 && anyGroup);
    menu.addSeparator();
    menu.insertItem(tr("&Search Messages..."), SearchId);
    menu.setItemEnabled(SearchId, anyGroup);
    menu.insertItem(tr("&Create Folder..."), CreateId);
    menu.insertItem(tr("&Rename Folder..."), RenameId);
    menu.setItemEnabled(RenameId, count == 1 && clickedContains);
    menu.addSeparator();
    menu.insertItem(imapSubscription ? tr("IMAP Folder Su&bscription...")
                                     : tr("Newsgroup Su&bscription..."),
                    SubscriptionId);
    menu.insertItem(tr("S&ynchronise"), SynchroniseId);
    menu.setItemEnabled(SynchroniseId, anyImap && !anyGroup);
    menu.insertItem(tr("&Online"), OnlineId);
    QAction *online = menu.actionForId(OnlineId);
    online->setCheckable(true);
    menu.setItemEnabled(OnlineId, anyImap && !anyGroup);
    menu.setItemChecked(OnlineId, !(clickedAccount && clickedAccount->isDisabled()));
    menu.addSeparator();
    menu.insertItem(tr("&Empty Waste Basket"), EmptyWasteBasketId);
    menu.insertItem(tr("&Unsubscribe"), UnsubscribeId);
    menu.setItemEnabled(UnsubscribeId, anyImap || anyNewsgroup || anyList);
    menu.insertItem(tr("&Delete Folder"), DeleteId);
    menu.setItemEnabled(DeleteId, anyFolder);
    menu.insertItem(tr("&Mark All Messages as Read"), MarkReadId);
    menu.setItemEnabled(MarkReadId, anyGroup);
    menu.addSeparator();
    menu.insertItem(tr("&Properties..."), PropertiesId);
    menu.setItemEnabled(PropertiesId,
                        (count > 0 && clickedImap) || anyGroup || clickedContainer);

    const int choice = runMenu(menu);
    // The rows may have changed while the menu was open.
    QPointer<Group> chosenGroup = clickedGroup;
    QPointer<Account> chosenAccount = clickedAccount;
    switch (choice) {
    case OpenWindowId:
    case OpenTabId: {
        QList<Group *> groups;
        selectedGroups(groups);
        for (Group *group : std::as_const(groups)) {
            if (choice == OpenTabId && hasPane && m_host) {
                if (!m_host->findGroupViewer(group))
                    m_host->openGroupViewer(group);
            } else {
                openGroupWindow(group);
            }
        }
        break;
    }
    case SearchId:
        if (const auto &show = FolderTreeHost::windows().showSearch)
            show(chosenGroup, this);
        break;
    case CreateId:
        createFolder(chosenGroup, clicked ? clicked->account() : nullptr);
        break;
    case RenameId:
        renameSelected();
        break;
    case SubscriptionId:
        if (imapSubscription)
            showImapSubscription();
        else if (const auto &show = FolderTreeHost::windows().showSubscriptionWindow)
            show(nullptr, this);
        break;
    case SynchroniseId:
        synchroniseSelected();
        break;
    case OnlineId:
        if (chosenAccount)
            chosenAccount->setFlag(Account::Disabled, !online->isChecked());
        break;
    case EmptyWasteBasketId:
        if (FolderTreeHost *primary = primaryHost())
            primary->emptyWasteBasket();
        break;
    case UnsubscribeId:
        unsubscribeSelected();
        break;
    case DeleteId:
        deleteSelected();
        break;
    case MarkReadId:
        markSelectedRead();
        break;
    case PropertiesId:
        showProperties();
        break;
    default:
        break;
    }
}

int GroupList::runMenu(kQPopupMenu &menu)
{
    if (const auto &runner = menuRunner())
        return runner(menu);
    return menu.exec(QCursor::pos());
}

std::function<int(kQPopupMenu &menu)> &GroupList::menuRunner()
{
    static std::function<int(kQPopupMenu &)> runner;
    return runner;
}

void GroupList::createFolder(Group *parent, Account *account)
{
    if (!parent && !account) {
        if (GroupListItem *first = firstSelectedItem()) {
            parent = first->group();
            account = first->account();
        }
    }
    Group *preselected = parent;
    if (!preselected && account)
        preselected = account->incomingGroup();
    QList<Group *> preselection;
    if (preselected)
        preselection.append(preselected);
    auto *dialog = new GroupPicker(preselection, true, true, this, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &GroupPicker::groupSelected, this, &GroupList::slotCreateFolder);
    dialog->show();
}

void GroupList::slotCreateFolder(const QString &name, Group *parent, Account *account)
{
    if (name.isEmpty())
        return;
    if (isOnlineImapAccount(account)) {
        if (!isOnline() || account->isDisabled())
            return;
        QString path = name;
        if (parent && parent->isImap() && parent->accountId() == account->id())
            path = parent->name() + account->hierarchyDelimiter() + name;
        ImapFolderConnection *connection = ImapFolderConnection::of(account, nullptr, false);
        if (!connection || !connection->createFolder(path))
            return;
        revealFolder(nullptr, path, false);
        return;
    }
    auto *group = new Group(name, Group::FolderType, parent);
    revealFolder(group, QString(), false);
}

void GroupList::renameSelected()
{
    // Group ids: a dialog lets events through, and a group may go meanwhile.
    QList<int> ids;
    const QList<QTreeWidgetItem *> selected = selectedItemsInOrder();
    for (QTreeWidgetItem *entry : selected) {
        if (const Group *group = groupListRow(entry)->group(); group && group->canContainFolders())
            ids.append(group->id());
    }
    for (int id : std::as_const(ids)) {
        Group *group = Group::byId(id);
        if (!group)
            continue;
        const QString answer = QInputDialog::getText(this, tr("Rename Folder"), tr("Rename to"),
                                                     QLineEdit::Normal,
                                                     group->displayName(true, false));
        group = Group::byId(id);
        if (answer.isEmpty() || !group)
            continue;
        if (!renameGroup(group, answer))
            return;
    }
}

void GroupList::deleteSelected()
{
    Confirmation confirmation(NoDeleteQuestion,
                              tr("Please confirm that you wish to delete the folder '%1'."),
                              tr("&Delete"), tr("Do&n't Delete"));
    QList<QPointer<Group>> doomed;
    QList<Group *> groups;
    selectedGroups(groups);
    QList<QPointer<Group>> guarded(groups.begin(), groups.end());
    for (const QPointer<Group> &group : std::as_const(guarded)) {
        if (!group)
            continue;
        const QString name = group->displayName(!m_ownTypes, false);
        if (const Filter *filter = filterReferencingGroup(group)) {
            showInformation(tr("Group '%1' is referenced by filter '%2' and cannot be deleted")
                                    .arg(name, filter->name()),
                            this);
            return;
        }
        const int type = group->effectiveType(m_ownTypes);
        if (type != Group::FolderType && type != Group::ImapFolderType
            && type != Group::MailboxType)
            continue;
        if (confirmation.confirm(this, name))
            doomed.append(group);
    }
    for (const QPointer<Group> &group : std::as_const(doomed)) {
        if (group)
            (void)Group::deleteGroup(group, true, false);
    }
}

void GroupList::unsubscribeSelected()
{
    Confirmation confirmation(NoUnsubscribeQuestion,
                              tr("Please confirm that you wish to unsubscribe from group '%1'."),
                              tr("&Unsubscribe"), tr("&Don't Unsubscribe"));
    QList<Group *> groups;
    selectedGroups(groups);
    QList<QPointer<Group>> chosen;
    for (Group *group : std::as_const(groups)) {
        const bool imap = group->isImap() && group->account();
        if (!imap && group->effectiveType(m_ownTypes) != Group::NewsgroupType
            && !group->isMailingList(false))
            continue;
        if (confirmation.confirm(this, group->displayName(!m_ownTypes, false)))
            chosen.append(group);
    }
    bool imapGone = false;
    for (const QPointer<Group> &group : std::as_const(chosen)) {
        if (!group)
            continue;
        if (group->isMailingList(false)) {
            if (const MailingList *list = MailingList::findByGroup(group))
                (void)list->unsubscribe();
            continue;
        }
        const bool imap = group->isImap() && group->account();
        imapGone = imapGone || group->isImap();
        (void)Group::deleteGroup(group, false, imap);
    }
    if (imapGone)
        reparentImapFolders(true);
}

void GroupList::markSelectedRead()
{
    Confirmation confirmation(
            NoMarkReadQuestion,
            tr("Please confirm that you wish to mark all messages as read in group '%1'."),
            tr("&Mark Read"), tr("&Don't Mark Read"));
    QList<Group *> groups;
    selectedGroups(groups);
    QList<QPointer<Group>> chosen;
    for (Group *group : std::as_const(groups)) {
        if (group->hasFlag(Group::Placeholder))
            continue;
        if (confirmation.confirm(this, group->displayName(!m_ownTypes, false)))
            chosen.append(group);
    }
    for (const QPointer<Group> &group : std::as_const(chosen)) {
        if (group)
            (void)group->markAllRead(false);
    }
}

void GroupList::exportSelected()
{
    static QString directory;
    if (directory.isEmpty())
        directory = defaultDirectory();
    QList<Group *> selected;
    selectedGroups(selected);
    QList<QPointer<Group>> groups;
    for (Group *group : std::as_const(selected)) {
        if (!group->hasFlag(Group::Placeholder))
            groups.append(group);
    }
    if (groups.isEmpty())
        return;
    const QString suggested = groups.size() >= 2 ? tr("messages")
                                                 : groups.first()->displayName(true, false);
    const QString path = askSaveFileName(directory + QLatin1Char('/') + suggested,
                                         tr("Text Files (*.txt);;All Files (*.*)"), this,
                                         tr("Export Groups"));
    if (path.isEmpty())
        return;
    directory = directoryPart(path);
    const auto &askFormat = FolderTreeHost::windows().exportFormat;
    const int format = askFormat ? askFormat(this) : 0;
    if (format == 0)
        return;
    FolderTreeHost *primary = primaryHost();
    if (primary) {
        qint64 total = 0;
        for (const QPointer<Group> &group : std::as_const(groups))
            total += group ? group->messageCount() : 0;
        primary->setProgressMaximum(int(qMin<qint64>(total, INT_MAX)));
    }
    // The first folder written replaces what the file held, whichever
    // folders were passed over before it; the others are appended.
    int counter = 0;
    bool written = false;
    for (const QPointer<Group> &group : std::as_const(groups)) {
        if (!group)
            continue;
        if (!group->exportBatch(path, written, counter, format))
            break;
        written = true;
    }
    if (primary)
        primary->resetProgress();
}

void GroupList::repairSelected(bool undelete)
{
    QList<Group *> selected;
    selectedGroups(selected);
    QList<Group *> local;
    for (Group *group : std::as_const(selected)) {
        if (group->hasFlag(Group::Placeholder))
            continue;
        if (group->isImap())
            group->setFlag(Group::NeedsRepair, true);
        else
            local.append(group);
    }
    if (!local.isEmpty())
        repairGroups(local, undelete, this);
    (void)checkGroupConsistency();
}

void GroupList::synchroniseSelected()
{
    const QList<QTreeWidgetItem *> selected = selectedItemsInOrder();
    QList<QPointer<Account>> accounts;
    for (QTreeWidgetItem *entry : selected) {
        if (!groupListRow(entry)->group() && isOnlineImapAccount(groupListRow(entry)->account()))
            accounts.append(groupListRow(entry)->account());
    }
    for (const QPointer<Account> &account : std::as_const(accounts)) {
        if (account)
            account->transfer(true, true);
    }
}

void GroupList::showImapSubscription()
{
    const auto &show = FolderTreeHost::windows().showSubscriptionWindow;
    Account *remembered = nullptr;
    for (QTreeWidgetItem *entry = topLevelItemCount() ? topLevelItem(0) : nullptr; entry;
         entry = nextItem(entry)) {
        GroupListItem *item = groupListRow(entry);
        if (item->kind() == GroupListItem::AccountRow && isOnlineImapAccount(item->account()))
            remembered = item->account();
        if (!item->isSelected())
            continue;
        Account *account = item->group() ? item->group()->account() : item->account();
        if (isOnlineImapAccount(account)) {
            if (show)
                show(account, this);
            return;
        }
    }
    if (remembered && show)
        show(remembered, this);
}

void GroupList::showProperties()
{
    const QList<QTreeWidgetItem *> selected = selectedItemsInOrder();
    if (selected.size() == 1) {
        const GroupListItem *only = groupListRow(selected.first());
        if (only->kind() == GroupListItem::NewsgroupsRow) {
            if (const auto &show = FolderTreeHost::windows().showSubscriptionWindow)
                show(nullptr, this);
            return;
        }
        if (only->kind() == GroupListItem::MailingListsRow) {
            if (const auto &show = FolderTreeHost::windows().showListManager)
                show(this);
            return;
        }
    }
    QList<Group *> groups;
    selectedGroups(groups);
    if (groups.size() >= 2) {
        (new GroupEditor(groups, this))->show();
        return;
    }
    for (QTreeWidgetItem *entry : selected) {
        GroupListItem *item = groupListRow(entry);
        if (Group *group = item->group()) {
            if (group->isMailingList(false)) {
                if (const auto &show = FolderTreeHost::windows().showListEditorForGroup)
                    show(group, this);
            } else {
                GroupEditor::editGroup(group, this);
            }
        } else if (item->kind() == GroupListItem::AccountRow && item->account()) {
            if (const auto &show = FolderTreeHost::windows().showAccountEditor)
                show(item->account(), this);
        }
    }
}
