#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class Account;
class Group;
class Identity;

// What the message model asks of the store, the accounts, the identities and
// the mailing lists. Those are built on top of the message model, so they
// register their answers here at start-up instead of the message model
// calling upwards; tests put fakes in. An empty member answers "nothing":
// no bytes, no account, type 0, no identity, no list, no group.
struct MessageLookups
{
    // The stored bytes of an article; empty (and no warning) when it does
    // not exist.
    std::function<QByteArray(Group *group, int articleNumber)> messageData;
    // The account a group belongs to.
    std::function<Account *(const Group *group)> groupAccount;
    // The group's effective type (1 inbox ... 88 mailing-list folder,
    // 97 newsgroup).
    std::function<int(const Group *group)> groupType;
    // The account's type (1 offline IMAP, 2 POP3, 3 NNTP, 4 online IMAP,
    // 5 SMTP, 6 batch file).
    std::function<int(const Account *account)> accountType;
    // The group's identity: its own, else its account's.
    std::function<Identity *(const Group *group)> groupIdentity;
    // The identity of the account recorded for a stored article.
    std::function<Identity *(Group *group, int articleNumber)> articleIdentity;
    // The first identity whose address is an element of the address list.
    std::function<Identity *(const QString &addressList)> identityInAddressList;
    // The identity carrying the primary flag.
    std::function<Identity *()> primaryIdentity;
    // True when a mailing list's posting address is an element of the list.
    std::function<bool(const QString &addressList)> mailingListInAddressList;
    // True when the group is a mailing list's folder; the list then removes
    // its subject prefix from subject when it is set to do so.
    std::function<bool(const Group *group, QString &subject)> listFolderSubject;
    // The existing newsgroup of that name; never creates one.
    std::function<Group *(const QString &name)> findNewsgroup;
    // The host name an identity uses in its Message-IDs; empty when unset.
    std::function<QString(const Identity *identity)> identityHostName;
    // An identity's display name, e-mail address and reply-to address.
    std::function<QString(const Identity *identity)> identityName;
    std::function<QString(const Identity *identity)> identityAddress;
    std::function<QString(const Identity *identity)> identityReplyTo;
    // The first identity whose e-mail address equals the text, both in
    // lower case.
    std::function<Identity *(const QString &address)> identityByAddress;
};

// Replaces every look-up at once.
void setMessageLookups(const MessageLookups &lookups);
const MessageLookups &messageLookups();
