/*
 * Routes requests for a folder connection to one test stub, or back to the accounts' own provider.
 */
#include "support/FolderConnectionStub.h"

#include "accounts/Account.h"
#include "store/Group.h"

#include <QPointer>

void FolderConnectionStub::install(FolderConnectionStub *stub)
{
    if (!stub) {
        Account::provideFolderConnections();
        return;
    }
    // The provider can outlive the stub; the guarded pointer then yields null instead of a
    // dangling address.
    const QPointer<FolderConnectionStub> guarded(stub);
    ImapFolderConnection::setProvider(
            [guarded](Account *account, Group *group, bool) -> ImapFolderConnection * {
                if (account->isDisabled() || (group && group->hasFlag(Group::NeedsRepair)))
                    return nullptr;
                return guarded.data();
            });
}
