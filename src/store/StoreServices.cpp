/*
 * Holds one process-wide table of callbacks and wraps each in a function the store can call
 * whether or not the callback is installed. A wrapper looks its callback up in the table on every
 * call, so a newly installed table takes effect from the next call. Pointer arguments are tested
 * along with the callback, and a null one gives the same neutral answer as a missing callback.
 */
#include "store/StoreServices.h"

namespace {

StoreServices &storeServiceStorage()
{
    static StoreServices services;
    return services;
}

} // namespace

void setStoreServices(const StoreServices &services)
{
    // Assigns over the live table, to whose members the wrappers hold references while they call,
    // so a callback must not install services while it runs.
    storeServiceStorage() = services;
}

const StoreServices &storeServices()
{
    return storeServiceStorage();
}

Account *accountById(int id)
{
    const auto &find = storeServices().findAccount;
    return find ? find(id) : nullptr;
}

int accountIdOf(const Account *account)
{
    const auto &id = storeServices().accountId;
    // A null account gives 0, the id for which accountById finds no account.
    return account && id ? id(account) : 0;
}

int accountTypeOf(const Account *account)
{
    const auto &type = storeServices().accountType;
    return account && type ? type(account) : 0;
}

bool accountIsDisabled(const Account *account)
{
    const auto &disabled = storeServices().accountDisabled;
    return account && disabled && disabled(account);
}

int accountIdentityIdOf(const Account *account)
{
    const auto &identity = storeServices().accountIdentityId;
    return account && identity ? identity(account) : 0;
}

QString accountNameOf(const Account *account)
{
    const auto &name = storeServices().accountName;
    return account && name ? name(account) : QString();
}

QString hierarchyDelimiterOf(const Account *account)
{
    const auto &delimiter = storeServices().hierarchyDelimiter;
    return account && delimiter ? delimiter(account) : QString();
}

void abortAccountFetch(Account *account)
{
    if (const auto &abort = storeServices().abortFetch; account && abort)
        abort(account);
}

void holdAccountTransfers(Account *account, bool on)
{
    if (const auto &hold = storeServices().holdAccount; account && hold)
        hold(account, on);
}

Identity *identityById(int id)
{
    const auto &find = storeServices().findIdentity;
    return find ? find(id) : nullptr;
}

int identityIdOf(const Identity *identity)
{
    const auto &id = storeServices().identityId;
    return identity && id ? id(identity) : 0;
}

bool isListFolder(const Group *group, QString *name)
{
    const auto &list = storeServices().listFolder;
    // On a null group or a missing callback name is left untouched, so it means something only
    // after a true result.
    return group && list && list(group, name);
}

bool requestAccountBody(Account *account, Group *group, int article, quint32 remoteId)
{
    const auto &request = storeServices().requestBody;
    return account && group && request && request(account, group, article, remoteId);
}

bool runArrivalFilters(Message &message, Group *&target, bool sending, bool mail, bool news,
                       bool *junkTested)
{
    if (const auto &apply = storeServices().applyFilters)
        return apply(message, target, sending, mail, news, junkTested);
    // The caller's flag is cleared here because no filter runs to set it; with a callback
    // installed, setting it is left to that callback.
    if (junkTested)
        *junkTested = false;
    return true;
}

bool runOpenGroupFilters(Group *group, int mode)
{
    const auto &apply = storeServices().applyOpenGroupFilters;
    // A missing callback counts as success here, unlike in requestAccountBody, where it means that
    // nothing was requested.
    return !apply || apply(group, mode);
}

bool runTidyFilters(Group *group, qint64 cutoff)
{
    const auto &apply = storeServices().applyTidyFilters;
    return !apply || apply(group, cutoff);
}

void trainJunkClassifier(Message &message, bool junk)
{
    if (const auto &train = storeServices().trainJunk)
        train(message, junk);
}

int storedJunkScore(Message &message, bool learnt, bool learntAsJunk)
{
    const auto &score = storeServices().junkScoreOfStored;
    // A result of 0 can mean a real score or no classifier installed.
    return score ? score(message, learnt, learntAsJunk) : 0;
}
