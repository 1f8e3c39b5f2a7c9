// The commands of a main window. Almost all forward to another part of the
// program: the accounts' transfer control, the tools' windows, the folder
// tree, the current tab's message list or the message pane.
#include "mainwindow/MainWindow.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "appui/LogViewer.h"
#include "app/OnlineState.h"
#include "app/ProductInfo.h"
#include "app/SystemUtils.h"
#include "appui/TovrelInfo.h"
#include "app/UpdateCheck.h"
#include "composer/Templates.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupEditor.h"
#include "folders/GroupList.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/HistoryViewer.h"
#include "folders/MessageColumns.h"
#include "mainwindow/MainWindowTools.h"
#include "message/Message.h"
#include "transferui/FetcherControl.h"
#include "store/GroupDeletion.h"
#include "store/GroupTidy.h"
#include "store/MessageIdDatabase.h"
#include "store/Group.h"
#include "viewer/MsgViewer.h"
#include "viewer/URLManager.h"
#include "widgets/AccountMenus.h"
#include "widgets/MsgBox.h"
#include "widgets/kQPopupMenu.h"

#include <QActionGroup>
#include <algorithm>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

// --- Transfers ----------------------------------------------------------------

void MainWindow::slotToolsFetch()
{
    if (configBool(Cfg::OpenStatusOnClick))
        FetcherControl::showWindow(true);
    Account::autoTransfer(true);
}

void MainWindow::slotToolsFetchMail()
{
    Account::fetchAllMail();
}

void MainWindow::slotToolsFetchNews()
{
    Account::fetchAllNews();
}

void MainWindow::slotToolsSend()
{
    Account::sendAll();
}

void MainWindow::slotToolsRecv()
{
    Account::receiveAll();
}

void MainWindow::slotAboutToShowTransferAccountMenu()
{
    AccountMenus::buildAccountMenu(m_transferAccountMenu, 0, false, this, false);
}

void MainWindow::slotTransferAccountSelected(int id)
{
    if (Account *account = id ? Account::find(id) : nullptr)
        account->transfer(true, true);
}

void MainWindow::slotAboutToShowTransferLogMenu()
{
    AccountMenus::buildLogMenu(m_transferLogMenu, this);
}

void MainWindow::slotTransferLogSelected(int id)
{
    if (Account *account = id ? Account::find(id) : nullptr)
        account->showLog(this);
}

void MainWindow::slotShowFetcherStatus()
{
    FetcherControl::showWindow(false);
}

void MainWindow::slotShowGlobalLog()
{
    showGlobalLog(this);
}

void MainWindow::slotWorkOffline(bool on)
{
    setOnline(!on);
    refreshOnlineState(false);
}

// --- Tools ----------------------------------------------------------------------
namespace {

// Runs the installed opener of a tool window, if any.
void openTool(MainWindowTools::Opener MainWindowTools::*tool, QWidget *parent)
{
    if (const auto &open = MainWindowTools::installed().*tool)
        open(parent);
}

} // namespace

// The URL window does not exist yet; its command does nothing until it does.

void MainWindow::slotToolsAccounts() { openTool(&MainWindowTools::accounts, this); }
void MainWindow::slotToolsNewAccount() { openTool(&MainWindowTools::newAccount, this); }
void MainWindow::slotToolsIdentities() { openTool(&MainWindowTools::identities, this); }
void MainWindow::slotToolsNewIdentity() { openTool(&MainWindowTools::newIdentity, this); }
void MainWindow::slotToolsMailingLists() { openTool(&MainWindowTools::mailingLists, this); }
void MainWindow::slotSubscription()
{
    if (const auto &show = FolderTreeHost::windows().showSubscriptionWindow)
        show(nullptr, this);
}
void MainWindow::slotOptions() { openTool(&MainWindowTools::options, this); }
void MainWindow::slotToolsFilters() { openTool(&MainWindowTools::filters, this); }
void MainWindow::slotToolsJunk() { openTool(&MainWindowTools::junk, this); }
void MainWindow::slotToolsAddressBook() { openTool(&MainWindowTools::addressBook, this); }
void MainWindow::slotViewCalendar() { openTool(&MainWindowTools::calendar, this); }
void MainWindow::slotShowTemplates() { openTool(&MainWindowTools::templates, this); }
void MainWindow::slotDeferredURLs() { showUrlManager(this); }

void MainWindow::slotShowKeyring() { openTool(&MainWindowTools::keyring, this); }

void MainWindow::slotShowHistory()
{
    HistoryViewer::showHistory(this);
}

void MainWindow::slotHelpAbout()
{
    showAboutBox(this);
}

void MainWindow::slotCheckUpdates()
{
    checkForUpdates(true);
}

void MainWindow::slotUserManual()
{
    const QString path = installDirectoryPath(QStringLiteral("Manual.pdf"));
    if (path.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showWarning(tr("Unable to open manual"));
}

// --- Database maintenance -------------------------------------------------------

void MainWindow::slotToolsTidy()
{
    (void)runDailyTidy(true);
}

void MainWindow::slotScanGroups()
{
    (void)scanForLostGroups();
}

void MainWindow::slotRebuildIDIndex()
{
    (void)rebuildMessageIdIndex();
}

void MainWindow::slotRepairGroups()
{
    if (m_tree)
        m_tree->repairSelected(false);
}

void MainWindow::slotRepairUndeleteGroups()
{
    if (m_tree)
        m_tree->repairSelected(true);
}

void MainWindow::slotEmptyWasteBasket()
{
    Group *waste = Group::wasteBasket();
    if (!waste)
        return;
    QMessageBox box(QMessageBox::Information, productName(),
                    tr("Please confirm that you want to\nempty the waste basket."),
                    QMessageBox::NoButton, this);
    QPushButton *empty = box.addButton(tr("&Empty Waste Basket"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == empty)
        (void)Group::deleteGroup(waste, false, false);
}

// --- Which pane a command goes to ----------------------------------------------

GroupViewer *MainWindow::currentList() const
{
    return pageList(currentPage());
}

bool MainWindow::paneHasFocus() const
{
    return m_viewer && (m_viewer->hasFocus() || m_viewer->isAncestorOf(focusWidget()));
}

MainWindow::MessageTarget MainWindow::messageTarget() const
{
    const GroupViewer *list = currentList();
    const int selected = list ? list->selectedCount() : 0;
    if (m_viewer && m_viewer->shows() && (paneHasFocus() || selected == 0))
        return MessageTarget::Pane;
    return selected > 0 ? MessageTarget::List : MessageTarget::None;
}

GroupViewer *MainWindow::targetList() const
{
    return messageTarget() == MessageTarget::List ? currentList() : nullptr;
}

GroupViewer *MainWindow::feedingList() const
{
    if (!m_viewer || !m_viewer->shows() || !m_viewer->group())
        return nullptr;
    GroupViewer *list = currentList();
    return list && list->group() == m_viewer->group() ? list : nullptr;
}

// --- Folder commands ----------------------------------------------------------

void MainWindow::slotCreateFolder()
{
    if (m_tree)
        m_tree->createFolder();
}

void MainWindow::slotRenameFolder()
{
    if (m_tree && m_tree->hasFocus())
        m_tree->renameSelected();
}

void MainWindow::slotDeleteFolder()
{
    if (m_tree && m_tree->hasFocus())
        m_tree->deleteSelected();
}

void MainWindow::slotEditGroupProperties()
{
    if (m_tree)
        m_tree->showProperties();
}

void MainWindow::slotIMAPFolders()
{
    const QList<Account *> accounts = Account::accounts(true);
    const auto imap = std::find_if(accounts.cbegin(), accounts.cend(), [](const Account *account) {
        return account->type() == Account::OnlineImap;
    });
    // Nothing could open: say why rather than stay silent.
    if (imap == accounts.cend()) {
        showInformation(tr("There are no online IMAP accounts set up whose folders could be "
                           "subscribed to"),
                        this);
        return;
    }
    // The tree picks the account of its selection; a window without one
    // takes the first account.
    if (m_tree)
        m_tree->showImapSubscription();
    else if (const auto &show = FolderTreeHost::windows().showSubscriptionWindow)
        show(*imap, this);
}

void MainWindow::slotToggleListMode()
{
    if (m_tree)
        m_tree->toggleAllGroups();
}

void MainWindow::slotCatchup()
{
    if (m_tree && m_tree->hasFocus() && m_tree->selectedCount(false, false, false) > 0) {
        m_tree->markSelectedRead();
        return;
    }
    if (GroupViewer *list = currentList())
        list->markAllRead();
}

void MainWindow::slotExport()
{
    if (m_tree && m_tree->hasFocus()) {
        m_tree->exportSelected();
        return;
    }
    // The shown message, when the pane is the target, is saved as the
    // list would export one selected message.
    if (GroupViewer *list = targetList())
        list->exportSelected();
    else if (MsgViewer *viewer = targetViewer())
        (void)viewer->save();
}

// --- The current list ---------------------------------------------------------

void MainWindow::slotToggleGroupMode()
{
    if (GroupViewer *list = currentList())
        list->toggleShowAll();
}

void MainWindow::slotChangeGrouping(QAction *action)
{
    GroupViewer *list = currentList();
    if (!list || !action)
        return;
    // The menu's entries in the order of the grouping kinds.
    static const char *const names[] = {"NoGrouping",       "GroupIntoThreads", "GroupByDate",
                                        "GroupBySender",    "GroupByRecipient", "GroupByNewsgroup",
                                        "GroupByAccount",   "GroupByGroup"};
    for (int kind = 0; kind < int(std::size(names)); ++kind) {
        if (action->objectName() == QLatin1String(names[kind])) {
            list->reload(kind);
            return;
        }
    }
}

void MainWindow::slotToggleThreading()
{
    GroupViewer *list = currentList();
    if (list && m_toggleThreading)
        list->setThreaded(m_toggleThreading->isChecked());
}

void MainWindow::slotToggleExpandThreads()
{
    if (GroupViewer *list = currentList())
        list->toggleExpandAll();
}

void MainWindow::slotRefresh()
{
    if (GroupViewer *list = currentList())
        list->refresh();
}

void MainWindow::slotExpunge()
{
    if (GroupViewer *list = currentList())
        list->expunge();
}

void MainWindow::slotSelectColumns()
{
    GroupViewer *list = currentList();
    if (list && list->group())
        GroupEditor::editGroupColumns(list->group(), this);
}

void MainWindow::slotSaveColumnSettings()
{
    if (GroupViewer *list = currentList())
        list->saveColumnSettings();
}

void MainWindow::slotResetColumnSettings()
{
    if (GroupViewer *list = currentList())
        list->resetColumnSettings();
}

void MainWindow::slotResetColour()
{
    if (GroupViewer *list = targetList())
        list->resetSelectedColour();
    else if (MsgViewer *viewer = targetViewer(); viewer && viewer->isStored())
        (void)viewer->group()->setMessageColour(viewer->article(), 0);
}

void MainWindow::slotUUDecode()
{
    if (GroupViewer *list = currentList())
        list->uuDecodeSelected();
}

void MainWindow::slotYDecode()
{
    if (GroupViewer *list = currentList())
        list->yDecodeSelected();
}

void MainWindow::slotAboutToShowSendAccountMenu()
{
    GroupViewer *list = currentList();
    Message message;
    if (!m_sendAccountMenu || !list || !list->selectedMessage(message))
        return;
    AccountMenus::buildAccountMenu(m_sendAccountMenu, message.isNews() ? 3 : 5, false, this,
                                   false);
}

// Queued messages go out through the account recorded with them; only the
// outbox holds such messages.
void MainWindow::slotSendAccountSelected(int id)
{
    Account *account = id ? Account::find(id) : nullptr;
    GroupViewer *list = currentList();
    if (!account || !list || !list->group() || !list->group()->isOutbox())
        return;
    const QList<MessageRef> messages = list->selectedMessages();
    for (const MessageRef &message : messages) {
        if (!message.group || !message.group->setMessageAccount(message.articleNumber, account->id()))
            break;
    }
}

// --- Messages -----------------------------------------------------------------
// Each goes to the viewer or the current list as messageTarget() decides.
// The derivation and kill commands wait for their dialogs.

// Replies, forwards and resends start from the selected messages of the
// list, or from the message the pane shows when the pane is the target.
void MainWindow::composeFromTarget(int mode)
{
    if (GroupViewer *list = targetList()) {
        list->composeForSelected(mode);
        return;
    }
    if (MsgViewer *viewer = targetViewer())
        viewer->respond(mode);
}

void MainWindow::slotReply() { composeFromTarget(7); }
void MainWindow::slotReplyAll() { composeFromTarget(8); }
void MainWindow::slotFollowup() { composeFromTarget(9); }
void MainWindow::slotFollowupCC() { composeFromTarget(10); }
void MainWindow::slotForward() { composeFromTarget(11); }
void MainWindow::slotForwardAttachment()
{
    if (GroupViewer *list = targetList())
        list->forwardSelectedAsAttachments();
    else if (MsgViewer *viewer = targetViewer())
        viewer->respond(12);
}
void MainWindow::slotResendMail() { composeFromTarget(13); }
void MainWindow::slotResendNews() { composeFromTarget(15); }
void MainWindow::slotBounce()
{
    if (GroupViewer *list = targetList())
        list->bounceSelected();
    else if (MsgViewer *viewer = targetViewer())
        viewer->bounceMessage();
}

void MainWindow::slotDeleteMessage()
{
    if (GroupViewer *list = targetList())
        list->deleteSelected(true, true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->deleteMessage(false, true);
}

void MainWindow::slotPermanentDelete()
{
    if (GroupViewer *list = targetList())
        list->deleteSelected(true, false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->deleteMessage(false, false);
}

void MainWindow::slotUndeleteMessage()
{
    if (GroupViewer *list = targetList())
        list->deleteSelected(false, true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->deleteMessage(true, true);
}

void MainWindow::slotMarkRead()
{
    if (GroupViewer *list = targetList())
        list->setSelectedRead(true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setRead(true);
}

void MainWindow::slotMarkUnread()
{
    if (GroupViewer *list = targetList())
        list->setSelectedRead(false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setRead(false);
}

void MainWindow::slotMarkReplied()
{
    if (GroupViewer *list = targetList())
        list->setSelectedReplied(true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setReplied(true);
}

void MainWindow::slotMarkUnreplied()
{
    if (GroupViewer *list = targetList())
        list->setSelectedReplied(false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setReplied(false);
}

void MainWindow::slotMarkFlagged()
{
    if (GroupViewer *list = targetList())
        list->setSelectedFlagged(true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setFlagged(true);
}

void MainWindow::slotMarkUnflagged()
{
    if (GroupViewer *list = targetList())
        list->setSelectedFlagged(false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setFlagged(false);
}

void MainWindow::slotMarkLocked()
{
    if (GroupViewer *list = targetList())
        list->setSelectedLocked(true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setLocked(true);
}

void MainWindow::slotMarkUnlocked()
{
    if (GroupViewer *list = targetList())
        list->setSelectedLocked(false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setLocked(false);
}

void MainWindow::slotLockUnread()
{
    if (GroupViewer *list = targetList())
        list->lockSelectedUnread();
    else if (MsgViewer *viewer = targetViewer())
        viewer->lockUnread();
}

void MainWindow::slotMarkJunk()
{
    if (GroupViewer *list = targetList())
        list->setSelectedJunk(true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setJunk(true);
}

void MainWindow::slotMarkNotJunk()
{
    if (GroupViewer *list = targetList())
        list->setSelectedJunk(false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->setJunk(false);
}

void MainWindow::slotToggleMarkRead()
{
    if (GroupViewer *list = targetList())
        list->toggleSelectedRead();
    else if (MsgViewer *viewer = targetViewer())
        viewer->toggleRead();
}

void MainWindow::slotToggleMarkFlag()
{
    if (GroupViewer *list = targetList())
        list->toggleSelectedFlagged();
    else if (MsgViewer *viewer = targetViewer())
        viewer->toggleFlagged();
}

void MainWindow::slotToggleLocked()
{
    if (GroupViewer *list = targetList())
        list->toggleSelectedLocked();
    else if (MsgViewer *viewer = targetViewer())
        viewer->toggleLocked();
}

void MainWindow::slotFetchBody()
{
    if (MsgViewer *viewer = targetViewer())
        viewer->requestBody();
}
void MainWindow::slotSpamCorrect()
{
    if (GroupViewer *list = targetList())
        list->correctJunk();
    else if (MsgViewer *viewer = targetViewer())
        viewer->correctJunk();
}

void MainWindow::slotSpamLearn()
{
    if (GroupViewer *list = targetList())
        list->trainSelected(true);
    else if (MsgViewer *viewer = targetViewer())
        viewer->trainJunk(true);
}

void MainWindow::slotSpamUnlearn()
{
    if (GroupViewer *list = targetList())
        list->trainSelected(false);
    else if (MsgViewer *viewer = targetViewer())
        viewer->trainJunk(false);
}

void MainWindow::slotSpamScore()
{
    if (GroupViewer *list = targetList())
        list->showJunkProbability();
    else if (MsgViewer *viewer = targetViewer())
        viewer->showJunkScore();
}

// The derive and kill commands act on the list's selection, else on the
// message the viewer shows.
void MainWindow::slotDeriveFilter()
{
    if (GroupViewer *list = targetList())
        list->deriveFilter();
    else if (messageTarget() == MessageTarget::Pane)
        m_viewer->deriveFilter();
}

void MainWindow::slotDeriveList()
{
    if (GroupViewer *list = targetList())
        list->deriveList();
    else if (messageTarget() == MessageTarget::Pane)
        m_viewer->deriveList();
}

void MainWindow::slotDeriveContact()
{
    if (GroupViewer *list = targetList())
        list->deriveContact();
    else if (messageTarget() == MessageTarget::Pane)
        m_viewer->deriveContact();
}

void MainWindow::slotDeriveSender()
{
    if (GroupViewer *list = targetList())
        list->approveSender();
    else if (messageTarget() == MessageTarget::Pane)
        m_viewer->approveSender();
}

void MainWindow::killFromTarget(const QString &headerName, bool addressOnly)
{
    if (messageTarget() == MessageTarget::Pane)
        m_viewer->killByHeader(headerName, addressOnly);
}

void MainWindow::slotKillSender()
{
    if (GroupViewer *list = targetList())
        list->killSender();
    else
        killFromTarget(QStringLiteral("From"), true);
}

void MainWindow::slotKillSubject()
{
    if (GroupViewer *list = targetList())
        list->killSubject();
    else
        killFromTarget(QStringLiteral("Subject"), false);
}

void MainWindow::slotKillDescendants()
{
    if (GroupViewer *list = targetList())
        list->killDescendants();
    else if (messageTarget() == MessageTarget::Pane)
        m_viewer->killDescendants();
}

namespace {
// "No templates defined" only says so; the respond entries need the
// program's way of answering with a template.
void enableTemplateEntries(QMenu *menu, bool usable)
{
    const bool any = !templateNames().isEmpty();
    for (QAction *entry : menu->actions())
        entry->setEnabled(any && usable);
}
} // namespace

void MainWindow::slotAboutToShowSendTemplateMenu()
{
    templatesMenu(m_sendTemplateMenu, this);
    enableTemplateEntries(m_sendTemplateMenu, true);
}

void MainWindow::slotAboutToShowRespondTemplateMenu()
{
    templatesMenu(m_respondTemplateMenu, this);
    enableTemplateEntries(m_respondTemplateMenu, bool(MsgViewer::templateResponder()));
}

// The list answers each selected message, one window each; the pane its
// message.
void MainWindow::slotRespondTemplateSelected(QAction *action)
{
    if (!action)
        return;
    const QString name = action->text();
    if (GroupViewer *list = targetList()) {
        const auto &responder = MsgViewer::templateResponder();
        if (!responder)
            return;
        for (const MessageRef &message : list->selectedMessages()) {
            if (!message.group)
                continue;
            responder(name,
                      Message(message.group->messageData(message.articleNumber, false),
                              message.group, message.articleNumber),
                      list);
        }
    } else if (MsgViewer *viewer = targetViewer()) {
        viewer->respondWithTemplate(name);
    }
}

// --- The message pane ---------------------------------------------------------
// The viewer's own commands. A viewer that no list feeds (a message shown
// from elsewhere) is fed by the current list when that list shows its group.

void MainWindow::navigate(void (*step)(MsgViewer *))
{
    if (!m_viewer)
        return;
    if (!m_viewer->canNavigate()) {
        GroupViewer *list = feedingList();
        if (!list)
            return;
        m_viewer->setGroupViewer(list);
    }
    step(m_viewer);
}

MsgViewer *MainWindow::targetViewer() const
{
    return messageTarget() == MessageTarget::Pane ? m_viewer : nullptr;
}

MsgViewer *MainWindow::shownViewer() const
{
    return m_viewer && m_viewer->shows() ? m_viewer : nullptr;
}

void MainWindow::setViewerChecks(bool sourceMode, bool editing)
{
    if (QAction *source = action(QStringLiteral("ViewSource")))
        source->setChecked(sourceMode);
    if (QAction *edit = action(QStringLiteral("EditMessage")); edit && edit->isCheckable())
        edit->setChecked(editing);
}

void MainWindow::slotViewSource()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->toggleSourceView();
}
void MainWindow::slotEditMessage()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->editMessage();
    else if (m_viewer)
        setViewerChecks(m_viewer->isSourceMode(), m_viewer->isEditing());
}
void MainWindow::slotCancelMessage()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->cancelMessage();
}
void MainWindow::slotSupersedeMessage()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->supersedeMessage();
}
void MainWindow::slotLaunchURL()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->launchUrl();
}
void MainWindow::slotRot13()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->rot13();
}
void MainWindow::slotViewImages()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->showImages();
}
// The list's selection is saved through its export (one message to a file,
// several to a batch file).
void MainWindow::slotFileSave()
{
    // An edit in place is saved back into the store, wherever the focus is.
    if (MsgViewer *viewer = shownViewer(); viewer && viewer->isEditing()) {
        (void)viewer->saveEdit();
        return;
    }
    if (GroupViewer *list = targetList())
        list->exportSelected();
    else if (MsgViewer *viewer = shownViewer())
        (void)viewer->save();
}
void MainWindow::slotPrint()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->print();
}
void MainWindow::slotPrintPreview()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->printPreview();
}
void MainWindow::slotFindText()
{
    if (MsgViewer *viewer = shownViewer())
        (void)viewer->find(false);
}
void MainWindow::slotFindAgain()
{
    if (MsgViewer *viewer = shownViewer())
        (void)viewer->find(true);
}
void MainWindow::slotReplace()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->replace();
}
void MainWindow::slotVerifySig()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->verifySignature();
}
void MainWindow::slotWrapText()
{
    if (MsgViewer *viewer = shownViewer())
        viewer->rewrapParagraph();
}
void MainWindow::slotPreviousMessage()
{
    navigate([](MsgViewer *viewer) { viewer->previousMessage(); });
}

void MainWindow::slotNextMessage()
{
    navigate([](MsgViewer *viewer) { viewer->nextMessage(false, false, true); });
}

void MainWindow::slotNextUnreadMessage()
{
    navigate([](MsgViewer *viewer) { viewer->nextMessage(false, true, true); });
}

void MainWindow::slotPreviousThread()
{
    navigate([](MsgViewer *viewer) { viewer->previousThread(); });
}

void MainWindow::slotNextThread()
{
    navigate([](MsgViewer *viewer) { viewer->nextThread(false); });
}

void MainWindow::slotSkipThread()
{
    navigate([](MsgViewer *viewer) { viewer->nextThread(true); });
}


// --- Selection and clipboard ----------------------------------------------------

void MainWindow::slotSelectAll()
{
    GroupViewer *list = currentList();
    if (m_tree && m_tree->hasFocus())
        m_tree->selectAll();
    else if (list && (list->hasFocus() || list->isAncestorOf(focusWidget())))
        list->list()->selectAll();
    else if (paneHasFocus())
        m_viewer->selectAll();
}

void MainWindow::slotClearSelection()
{
    GroupViewer *list = currentList();
    if (m_tree && m_tree->hasFocus())
        m_tree->clearSelection();
    else if (list && (list->hasFocus() || list->isAncestorOf(focusWidget())))
        list->list()->clearSelection();
    else if (paneHasFocus())
        m_viewer->clearSelection();
}

// The list never cuts: only the pane does, while it edits a message.
void MainWindow::slotEditCut()
{
    if (m_viewer && m_viewer->shows() && m_viewer->canCut())
        m_viewer->cut();
}

void MainWindow::slotEditCopy()
{
    if (GroupViewer *list = currentList(); list && list->canCopy())
        list->copyToClipboard();
    else if (m_viewer && m_viewer->canCopy())
        m_viewer->copy();
}

// The pane takes a paste only while its message is edited in place.
void MainWindow::slotEditPaste()
{
    if (m_viewer && m_viewer->canPaste())
        m_viewer->paste();
    else if (GroupViewer *list = currentList(); list && list->canPaste())
        list->paste();
}
void MainWindow::slotSearch()
{
    const auto &show = FolderTreeHost::windows().showSearch;
    if (!show)
        return;
    Group *group = nullptr;
    GroupViewer *list = currentList();
    if (messageTarget() == MessageTarget::Pane && m_viewer->group())
        group = m_viewer->group();
    else if (list && list->group() && list->selectedCount() > 0)
        group = list->group();
    else if (m_tree) {
        QList<Group *> groups;
        m_tree->selectedGroups(groups);
        if (!groups.isEmpty())
            group = groups.first();
    }
    show(group, this);
}
