/*
 * Connects the message model to groups, accounts and identities by filling a table of functions.
 * The lambdas capture nothing and look things up when called, so accounts or identities added
 * later are found without installing again. Those that take a group, account or identity pointer
 * answer null, 0 or an empty value when it is null.
 */
#include "accounts/AccountMessageLookups.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "message/MessageLookups.h"
#include "store/Group.h"

void installAccountMessageLookups()
{
    // Works on a copy of the present table, so entries not assigned below keep their value;
    // starting from an empty table would drop them.
    MessageLookups lookups = messageLookups();
    lookups.messageData = [](Group *group, int article) {
        return group ? group->messageData(article, true) : QByteArray();
    };
    lookups.groupAccount = [](const Group *group) { return group ? group->account() : nullptr; };
    lookups.groupType = [](const Group *group) { return group ? group->effectiveType(false) : 0; };
    lookups.accountType = [](const Account *account) { return account ? account->type() : 0; };
    lookups.groupIdentity = [](const Group *group) { return group ? group->identity() : nullptr; };
    lookups.articleIdentity = [](Group *group, int article) -> Identity * {
        if (!group)
            return nullptr;
        // Goes by the account id of the message itself, not by the group's account, so two
        // messages in one group can give different identities. An id that matches no account gives
        // none.
        const Account *account = Account::find(group->messageAccountId(article));
        return account ? account->identity() : nullptr;
    };
    lookups.identityInAddressList = [](const QString &addressList) {
        return Identity::findInAddressList(addressList);
    };
    lookups.primaryIdentity = [] { return Identity::primary(); };
    lookups.findNewsgroup = [](const QString &name) {
        return Group::find(name, Group::NewsgroupType);
    };
    lookups.identityHostName = [](const Identity *identity) {
        return identity ? identity->hostName() : QString();
    };
    lookups.identityName = [](const Identity *identity) {
        return identity ? identity->name() : QString();
    };
    lookups.identityAddress = [](const Identity *identity) {
        return identity ? identity->address() : QString();
    };
    lookups.identityReplyTo = [](const Identity *identity) {
        return identity ? identity->replyTo() : QString();
    };
    lookups.identityByAddress = [](const QString &address) {
        return Identity::findByAddress(address);
    };
    // The assignments above changed only the local copy; this call puts them in use.
    setMessageLookups(lookups);
}
