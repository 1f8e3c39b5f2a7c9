/*
 * Fills the store's table of callbacks with small captureless lambdas that forward to Account,
 * Identity and MailingList, so store code can ask about them through the table alone.
 */
#include "accounts/AccountStoreServices.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "store/StoreServices.h"

// accountType below passes type() on without a mapping, so both enums must keep equal numbers; a
// mismatch stops the build here.
static_assert(int(Account::OfflineImap) == StoreOfflineImap && int(Account::Pop3) == StorePop3
              && int(Account::Nntp) == StoreNntp && int(Account::OnlineImap) == StoreOnlineImap);

void installAccountStoreServices()
{
    // Works on a copy: entries not assigned below keep their current value when the whole table is
    // written back at the end.
    StoreServices services = storeServices();
    services.findAccount = [](int id) { return Account::find(id); };
    // This and the other account callbacks dereference the pointer unchecked, so callers must pass
    // a non-null account.
    services.accountId = [](const Account *account) { return account->id(); };
    services.accountType = [](const Account *account) { return account->type(); };
    services.accountDisabled = [](const Account *account) { return account->isDisabled(); };
    services.accountIdentityId = [](const Account *account) { return account->identityId(); };
    services.accountName = [](const Account *account) { return account->name(); };
    services.hierarchyDelimiter = [](const Account *account) {
        return account->hierarchyDelimiter();
    };
    services.abortFetch = [](Account *account) { emit account->abortFetch(); };
    services.holdAccount = [](Account *account, bool on) { account->hold(on); };
    services.findIdentity = [](int id) { return Identity::find(id); };
    services.identityId = [](const Identity *identity) { return identity->id(); };
    services.listFolder = [](const Group *group, QString *name) {
        const MailingList *list = MailingList::findByGroup(group);
        // A caller may pass a null name just to ask whether the group belongs to a list; without a
        // list, name stays untouched.
        if (list && name)
            *name = mailingListName(list);
        return list != nullptr;
    };
    setStoreServices(services);
}
