/*
 * Fills a local table of callbacks through which the account code reaches message boxes, wizards
 * and windows, and hands it over in one setAccountDialogs call at the end. Some entries are
 * existing functions assigned directly, the others lambdas that adapt a window class to the
 * callback's signature. None of the lambdas captures anything, so they do not depend on this
 * function's locals after it returns.
 */
#include "settings/AccountDialogsInstall.h"

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "appui/LogViewer.h"
#include "app/Warnings.h"
#include "mainwindow/MainWindow.h"
#include "settings/SubscriptionWindow.h"
#include "settings/accounts/AccountEditor.h"
#include "settings/accounts/AccountFetchIDDialog.h"
#include "settings/accounts/AccountLogin.h"
#include "settings/accounts/AccountManager.h"
#include "settings/accounts/AccountWizard.h"
#include "settings/identities/IdentityManager.h"
#include "settings/identities/IdentityWizard.h"
#include "widgets/MsgBox.h"

#include <QCoreApplication>

void installAccountDialogs()
{
    AccountDialogs dialogs;
    dialogs.showMessage = [](int kind, const QString &text, QWidget *parent) {
        // Once the timer runs, warnings may come from inside a transfer's
        // socket slot: the next tick shows them, outside any network code.
        if (kind == 2 && mainWindow) {
            pendingWarnings.append(text);
            return;
        }
        // The other kinds, and kind 2 while there is no main window, are shown at once.
        showMessage(kind, text, parent);
    };
    dialogs.askYesNo = [](const QString &text) {
        return MsgBox::ask(nullptr, text, QCoreApplication::translate("Account", "&Yes"),
                           QCoreApplication::translate("Account", "&No"), 1);
    };
    dialogs.runAccountWizard = runAccountWizard;
    dialogs.accountManagerAccountAdded = accountManagerAccountAdded;
    dialogs.accountManagerAccountDeleted = accountManagerAccountDeleted;
    dialogs.runIdentityWizard = runIdentityWizard;
    dialogs.identityManagerIdentityAdded = identityManagerIdentityAdded;
    dialogs.identityManagerIdentityDeleted = identityManagerIdentityDeleted;
    dialogs.getFetchAccount = AccountFetchIDDialog::getAccount;
    dialogs.openLogViewer = [](Account *account, QWidget *parent) {
        auto *viewer = new LogViewer(account->logFile(), parent);
        // The account is the receiver, so Qt drops this connection by itself if the account is
        // destroyed before the viewer.
        QObject::connect(viewer, &LogViewer::logViewerClosed, account,
                         &Account::slotLogViewerClosed);
        viewer->setWindowTitle(QCoreApplication::translate("Account", "Log for account '%1'")
                                       .arg(account->name()));
        viewer->show();
        return static_cast<LogLineSink *>(viewer);
    };
    dialogs.raiseLogViewer = [](LogLineSink *sink) {
        // The downcast is unchecked: sink must be a live pointer that openLogViewer returned.
        auto *viewer = static_cast<LogViewer *>(sink);
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
    };
    dialogs.refreshSubscriptionWindow = SubsWindow::groupListFetched;
    dialogs.showAccountEditor = showAccountEditor;
    dialogs.askLogin = [](Account *account, QString &user, QString &password, bool &remember) {
        AccountLogin login(account, mainWindow);
        // On cancel the three output references keep the caller's values. The dialog lives on the
        // stack, so its hold on the account ends when this lambda returns.
        if (login.exec() != QDialog::Accepted)
            return false;
        user = login.userName();
        password = login.password();
        remember = login.rememberDetails();
        return true;
    };
    setAccountDialogs(dialogs);
}
