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

// The subscription, junk and URL windows do not exist yet; their commands
// do nothing until they do.

void MainWindow::slotToolsAccounts() { openTool(&MainWindowTools::accounts, this); }
void MainWindow::slotToolsNewAccount() { openTool(&MainWindowTools::newAccount, this); }
void MainWindow::slotToolsIdentities() { openTool(&MainWindowTools::identities, this); }
void MainWindow::slotToolsNewIdentity() { openTool(&MainWindowTools::newIdentity, this); }
void MainWindow::slotToolsMailingLists() { openTool(&MainWindowTools::mailingLists, this); }
void MainWindow::slotSubscription() { }
void MainWindow::slotOptions() { openTool(&MainWindowTools::options, this); }
void MainWindow::slotToolsFilters() { openTool(&MainWindowTools::filters, this); }
void MainWindow::slotToolsJunk() { }
void MainWindow::slotToolsAddressBook() { openTool(&MainWindowTools::addressBook, this); }
void MainWindow::slotViewCalendar() { openTool(&MainWindowTools::calendar, this); }
void MainWindow::slotShowTemplates() { openTool(&MainWindowTools::templates, this); }
void MainWindow::slotDeferredURLs() { }

void MainWindow::slotShowKeyring() { openTool(&MainWindowTools::keyring, this); }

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

void MainWindow::slotRepairGroups() { }
void MainWindow::slotRepairUndeleteGroups() { }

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

void MainWindow::slotCreateFolder() { }
void MainWindow::slotRenameFolder() { }
void MainWindow::slotDeleteFolder() { }
void MainWindow::slotEditGroupProperties() { }
void MainWindow::slotIMAPFolders() { }
void MainWindow::slotToggleListMode() { }
void MainWindow::slotCatchup() { }
void MainWindow::slotExport() { }

// --- The current list ---------------------------------------------------------

void MainWindow::slotToggleGroupMode() { }
void MainWindow::slotChangeGrouping(QAction *action) { Q_UNUSED(action); }
void MainWindow::slotToggleThreading() { }
void MainWindow::slotToggleExpandThreads() { }
void MainWindow::slotRefresh() { }
void MainWindow::slotExpunge() { }
void MainWindow::slotSelectColumns() { }
void MainWindow::slotSaveColumnSettings() { }
void MainWindow::slotResetColumnSettings() { }
void MainWindow::slotResetColour() { }
void MainWindow::slotUUDecode() { }
void MainWindow::slotYDecode() { }

void MainWindow::slotAboutToShowSendAccountMenu() { }
void MainWindow::slotSendAccountSelected(int id) { Q_UNUSED(id); }

// --- Messages -----------------------------------------------------------------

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
void MainWindow::slotMarkRead() { }
void MainWindow::slotMarkUnread() { }
void MainWindow::slotMarkReplied() { }
void MainWindow::slotMarkUnreplied() { }
void MainWindow::slotMarkFlagged() { }
void MainWindow::slotMarkUnflagged() { }
void MainWindow::slotMarkLocked() { }
void MainWindow::slotMarkUnlocked() { }
void MainWindow::slotLockUnread() { }
void MainWindow::slotMarkJunk() { }
void MainWindow::slotMarkNotJunk() { }
void MainWindow::slotToggleMarkRead() { }
void MainWindow::slotToggleMarkFlag() { }
void MainWindow::slotToggleLocked() { }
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
    templateMenu(false, m_sendTemplateMenu, this);
}

void MainWindow::slotAboutToShowRespondTemplateMenu()
{
    templateMenu(false, m_respondTemplateMenu, this);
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
    if (m_viewer && m_viewer->hasFocus())
        m_viewer->selectAll();
}

void MainWindow::slotClearSelection()
{
    if (m_viewer && m_viewer->hasFocus())
        m_viewer->clearSelection();
}

void MainWindow::slotEditCut() { }

void MainWindow::slotEditCopy()
{
    if (m_viewer && m_viewer->canCopy())
        m_viewer->copy();
}

void MainWindow::slotEditPaste() { }
void MainWindow::slotSearch() { }
