// The commands of a main window. Almost all forward to another part of the
// program: the accounts' transfer control, the tools' windows, the folder
// tree, the current tab's message list or the message pane.
#include "mainwindow/MainWindow.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/LogViewer.h"
#include "app/OnlineState.h"
#include "app/ProductInfo.h"
#include "app/SystemUtils.h"
#include "app/TovrelInfo.h"
#include "app/UpdateCheck.h"
#include "composer/Templates.h"
#include "folders/GroupList.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindowTools.h"
#include "mainwindow/MessagePane.h"
#include "protocols/FetcherControl.h"
#include "store/GroupDeletion.h"
#include "store/GroupTidy.h"
#include "store/MessageIdDatabase.h"
#include "store/Group.h"
#include "widgets/AccountMenus.h"
#include "widgets/MsgBox.h"
#include "widgets/kQPopupMenu.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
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
// The managers not listed here have no window in this program yet; their
// commands do nothing until they do.

void MainWindow::slotToolsAccounts() { }
void MainWindow::slotToolsNewAccount() { }
void MainWindow::slotToolsIdentities() { }

void MainWindow::slotToolsNewIdentity()
{
    if (const auto &open = MainWindowTools::installed().newIdentity)
        open(this);
}

void MainWindow::slotToolsMailingLists() { }
void MainWindow::slotSubscription() { }

void MainWindow::slotOptions()
{
    if (const auto &open = MainWindowTools::installed().options)
        open(this);
}

void MainWindow::slotToolsFilters() { }
void MainWindow::slotToolsJunk() { }
void MainWindow::slotToolsAddressBook() { }
void MainWindow::slotViewCalendar() { }
void MainWindow::slotShowTemplates() { }
void MainWindow::slotDeferredURLs() { }

void MainWindow::slotShowKeyring()
{
    if (const auto &open = MainWindowTools::installed().keyring)
        open(this);
}

void MainWindow::slotShowHistory() { }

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

// --- Folder commands ----------------------------------------------------------
// The folder tree's own operations arrive with its widget.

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
    if (m_tree)
        m_tree->showImapSubscription();
}

void MainWindow::slotToggleListMode()
{
    if (m_tree)
        m_tree->toggleAllGroups();
}

void MainWindow::slotCatchup()
{
    if (m_tree && m_tree->hasFocus() && m_tree->selectedCount(false, false, false) > 0)
        m_tree->markSelectedRead();
    else if (GroupViewer *list = currentList())
        list->markAllRead();
}

void MainWindow::slotExport()
{
    if (m_tree && m_tree->hasFocus())
        m_tree->exportSelected();
}

// --- The current list ---------------------------------------------------------

void MainWindow::slotToggleGroupMode()
{
    if (GroupViewer *list = currentList())
        list->toggleShowAll();
}

void MainWindow::slotChangeGrouping(QAction *chosen)
{
    static const char *const names[] = {"NoGrouping", "GroupIntoThreads", "GroupByDate",
                                        "GroupBySender", "GroupByRecipient", "GroupByNewsgroup",
                                        "GroupByAccount", "GroupByGroup"};
    GroupViewer *list = currentList();
    if (!list || !chosen)
        return;
    for (int kind = 0; kind < 8; ++kind) {
        if (chosen->objectName() == QLatin1String(names[kind])) {
            list->reload(kind);
            return;
        }
    }
}

void MainWindow::slotToggleThreading()
{
    if (GroupViewer *list = currentList())
        list->setThreaded(m_toggleThreading && m_toggleThreading->isChecked());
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
void MainWindow::slotSelectColumns() { }
void MainWindow::slotSaveColumnSettings() { }
void MainWindow::slotResetColumnSettings() { }
void MainWindow::slotResetColour()
{
    if (GroupViewer *list = currentList())
        list->resetSelectedColour();
}
void MainWindow::slotUUDecode() { }
void MainWindow::slotYDecode() { }

void MainWindow::slotAboutToShowSendAccountMenu() { }
void MainWindow::slotSendAccountSelected(int id) { Q_UNUSED(id); }

// --- Messages -----------------------------------------------------------------
// A command on messages goes to the pane when it shows a message and has the
// focus (or the list has nothing selected); otherwise to the current list's
// selection. The pane's own operations arrive with the message viewer.

GroupViewer *MainWindow::listTarget() const
{
    GroupViewer *list = currentList();
    if (!list || list->selectedCount() == 0)
        return nullptr;
    const bool paneTakes = m_viewer && m_viewer->shows()
            && (m_viewer->hasFocus() || m_viewer->isAncestorOf(focusWidget()));
    const bool listFocused = list->hasFocus() || list->isAncestorOf(focusWidget());
    return paneTakes && !listFocused ? nullptr : list;
}

void MainWindow::slotReply() { }
void MainWindow::slotReplyAll() { }
void MainWindow::slotFollowup() { }
void MainWindow::slotFollowupCC() { }
void MainWindow::slotForward() { }
void MainWindow::slotForwardAttachment() { }
void MainWindow::slotResendMail() { }
void MainWindow::slotResendNews() { }
void MainWindow::slotBounce() { }
void MainWindow::slotDeleteMessage() { }
void MainWindow::slotPermanentDelete() { }
void MainWindow::slotUndeleteMessage() { }
void MainWindow::slotMarkRead()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedRead(true);
}
void MainWindow::slotMarkUnread()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedRead(false);
}
void MainWindow::slotMarkReplied()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedReplied(true);
}
void MainWindow::slotMarkUnreplied()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedReplied(false);
}
void MainWindow::slotMarkFlagged()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedFlagged(true);
}
void MainWindow::slotMarkUnflagged()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedFlagged(false);
}
void MainWindow::slotMarkLocked()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedLocked(true);
}
void MainWindow::slotMarkUnlocked()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedLocked(false);
}
void MainWindow::slotLockUnread()
{
    if (GroupViewer *list = listTarget())
        list->lockSelectedUnread();
}
void MainWindow::slotMarkJunk()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedJunk(true);
}
void MainWindow::slotMarkNotJunk()
{
    if (GroupViewer *list = listTarget())
        list->setSelectedJunk(false);
}
void MainWindow::slotToggleMarkRead()
{
    if (GroupViewer *list = listTarget())
        list->toggleSelectedRead();
}
void MainWindow::slotToggleMarkFlag()
{
    if (GroupViewer *list = listTarget())
        list->toggleSelectedFlagged();
}
void MainWindow::slotToggleLocked()
{
    if (GroupViewer *list = listTarget())
        list->toggleSelectedLocked();
}
void MainWindow::slotFetchBody() { }
void MainWindow::slotSpamCorrect() { }
void MainWindow::slotSpamLearn() { }
void MainWindow::slotSpamUnlearn() { }
void MainWindow::slotSpamScore() { }
void MainWindow::slotDeriveFilter() { }
void MainWindow::slotDeriveList() { }
void MainWindow::slotDeriveContact() { }
void MainWindow::slotDeriveSender() { }
void MainWindow::slotKillSender() { }
void MainWindow::slotKillSubject() { }
void MainWindow::slotKillDescendants() { }

void MainWindow::slotAboutToShowSendTemplateMenu()
{
    buildTemplatesMenu(false, m_sendTemplateMenu, this);
}

void MainWindow::slotAboutToShowRespondTemplateMenu()
{
    buildTemplatesMenu(false, m_respondTemplateMenu, this);
}

void MainWindow::slotRespondTemplateSelected(QAction *action) { Q_UNUSED(action); }

// --- The message pane ---------------------------------------------------------

void MainWindow::slotViewSource() { }
void MainWindow::slotEditMessage() { }
void MainWindow::slotCancelMessage() { }
void MainWindow::slotSupersedeMessage() { }
void MainWindow::slotLaunchURL() { }
void MainWindow::slotRot13() { }
void MainWindow::slotViewImages() { }
void MainWindow::slotFileSave() { }
void MainWindow::slotPrint() { }
void MainWindow::slotPrintPreview() { }
void MainWindow::slotFindText() { }
void MainWindow::slotFindAgain() { }
void MainWindow::slotReplace() { }
void MainWindow::slotVerifySig() { }
void MainWindow::slotWrapText() { }
void MainWindow::slotPreviousMessage() { }
void MainWindow::slotNextMessage() { }
void MainWindow::slotNextUnreadMessage() { }
void MainWindow::slotPreviousThread() { }
void MainWindow::slotNextThread() { }
void MainWindow::slotSkipThread() { }

// --- Selection and clipboard ----------------------------------------------------

void MainWindow::slotSelectAll()
{
    GroupViewer *list = currentList();
    if (m_tree && m_tree->hasFocus())
        m_tree->selectAll();
    else if (list && (list->hasFocus() || list->isAncestorOf(focusWidget())))
        list->list()->selectAll();
    else if (m_viewer && m_viewer->hasFocus())
        m_viewer->selectAll();
}

void MainWindow::slotClearSelection()
{
    GroupViewer *list = currentList();
    if (m_tree && m_tree->hasFocus())
        m_tree->clearSelection();
    else if (list && (list->hasFocus() || list->isAncestorOf(focusWidget())))
        list->list()->clearSelection();
    else if (m_viewer && m_viewer->hasFocus())
        m_viewer->clearSelection();
}

void MainWindow::slotEditCut() { }

void MainWindow::slotEditCopy()
{
    if (GroupViewer *list = currentList(); list && list->canCopy())
        list->copyToClipboard();
    else if (m_viewer && m_viewer->canCopy())
        m_viewer->copy();
}

void MainWindow::slotEditPaste()
{
    if (GroupViewer *list = currentList(); list && list->canPaste())
        list->dropMessageData(QGuiApplication::clipboard()->mimeData(), pageGroup(list));
}
void MainWindow::slotSearch() { }
