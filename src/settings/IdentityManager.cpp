/*
 * Keeps at most one identities window and lets callers show it, look it up or have it refreshed.
 * The first request builds a window that fetches its rows through identityRows, and later requests
 * present that same window. Added and removed notifications share one deferred refresh, which does
 * nothing when no window is open.
 */
#include "settings/IdentityManager.h"

#include "accounts/Identity.h"
#include "settings/IdentityWizard.h"
#include "widgets/ManagerWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

QPointer<ManagerWindow> openIdentityManager;

QString identityText(const char *text)
{
    return QCoreApplication::translate("IdentityManager", text);
}

QList<ManagerWindow::Row> identityRows()
{
    QList<ManagerWindow::Row> rows;
    for (const Identity *identity : Identity::identities())
        rows.append({{identity->name(), identity->address()}, identity->id()});
    return rows;
}

void refreshIdentityManagerLater()
{
    if (!openIdentityManager)
        return;
    // The zero timer waits for the event loop, so identityRows reads the list after the notifying
    // call has returned. The window is the timer's context, so destroying it cancels the call.
    QTimer::singleShot(0, openIdentityManager.data(), [] {
        if (openIdentityManager)
            openIdentityManager->refresh();
    });
}

} // namespace

void showIdentityManager(QWidget *parent)
{
    if (!openIdentityManager) {
        auto *window = new ManagerWindow(identityText("Identities"),
                                         {identityText("Name"), identityText("E-mail address")},
                                         identityRows, parent);
        window->addButton(identityText("&New..."),
                          [window](const QVariant &) { runIdentityWizard(window); }, false);
        openIdentityManager = window;
    }
    openIdentityManager->present();
}

void runIdentityWizard(QWidget *parent)
{
    (void)IdentityWizard::createIdentity(parent);
}

ManagerWindow *identityManagerWindow()
{
    return openIdentityManager;
}

void identityManagerIdentityAdded(Identity *)
{
    refreshIdentityManagerLater();
}

void identityManagerIdentityRemoved(Identity *)
{
    refreshIdentityManagerLater();
}
