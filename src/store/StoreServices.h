#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class Account;
class Group;
class Identity;
class Message;

// What the store asks of the accounts, the identities, the mailing lists,
// the filters, the junk classifier and the POP3 and news engines. Those are
// built on top of the store, so they register their answers here at
// start-up (each fills in its own members and keeps the others) instead of
// the store calling upwards; tests put fakes in. The store keeps the local
// decisions and asks here only for what the others know.
//
// An empty member answers "nothing": no account or identity, id and type 0,
// not disabled, no name, no list folder, no body fetched; the filters leave
// the message and its target alone, every run succeeds, nothing is learnt
// and every score is 0.
struct StoreServices
{
    // --- Accounts ------------------------------------------------------
    // The account of that id; null for 0 and for an unknown id.
    std::function<Account *(int id)> findAccount;
    std::function<int(const Account *account)> accountId;
    // One of the StoreAccountType values (or another type the store does
    // not tell apart).
    std::function<int(const Account *account)> accountType;
    std::function<bool(const Account *account)> accountDisabled;
    // The identity the account sends with; 0 for none.
    std::function<int(const Account *account)> accountIdentityId;
    std::function<QString(const Account *account)> accountName;
    // The IMAP hierarchy delimiter the server reported; empty when unknown.
    std::function<QString(const Account *account)> hierarchyDelimiter;
    // Stops the account's transfer in progress.
    std::function<void(Account *account)> abortFetch;
    // Holds the account's transfers back (true) or lets them go again.
    std::function<void(Account *account, bool on)> holdAccount;

    // --- Identities ----------------------------------------------------
    std::function<Identity *(int id)> findIdentity;
    std::function<int(const Identity *identity)> identityId;

    // --- Mailing lists -------------------------------------------------
    // True when the group is a mailing list's folder; name then gets the
    // list's name as the folder shows it.
    std::function<bool(const Group *group, QString *name)> listFolder;

    // --- The POP3 and news engines --------------------------------------
    // Asks the account's POP3 or news engine for the body of a stored
    // header-only article, whose server id is remoteId; the engine hands
    // the text to group->slotMessageFetched. True when the request is
    // under way.
    std::function<bool(Account *account, Group *group, int article, quint32 remoteId)>
            requestBody;

    // --- Filters and junk ----------------------------------------------
    // The filter list over one message that is not stored yet: may change
    // the message and the target (null: disposed of); junkTested (may be
    // null) tells whether the junk decision looked at it.
    std::function<bool(Message &message, Group *&target, bool sending, bool mail, bool news,
                       bool *junkTested)>
            applyFilters;
    // The opening filters of a group being opened with the list's mode.
    std::function<bool(Group *group, int mode)> applyOpenGroupFilters;
    // The tidying filters with the tidy's cut-off (seconds since 1970);
    // false stops the tidy.
    std::function<bool(Group *group, qint64 cutoff)> applyTidyFilters;
    // Teaches the junk classifier the message as junk or as good mail.
    std::function<void(Message &message, bool junk)> trainJunk;
    // The junk score of a stored message (0..100) that the classifier may
    // already have learnt (learnt, as junk when learntAsJunk).
    std::function<int(Message &message, bool learnt, bool learntAsJunk)> junkScoreOfStored;
};

// The account types the store tells apart; the accounts use the same values.
enum StoreAccountType {
    StoreOfflineImap = 1,
    StorePop3 = 2,
    StoreNntp = 3,
    StoreOnlineImap = 4,
};

// Replaces every service at once; to change some, copy storeServices(),
// set them and hand the copy back.
void setStoreServices(const StoreServices &services);
const StoreServices &storeServices();

// The services' answers, or the "nothing" above when one is not installed.
Account *accountById(int id);
int accountIdOf(const Account *account);
int accountTypeOf(const Account *account);
bool accountIsDisabled(const Account *account);
int accountIdentityIdOf(const Account *account);
QString accountNameOf(const Account *account);
QString hierarchyDelimiterOf(const Account *account);
void abortAccountFetch(Account *account);
void holdAccountTransfers(Account *account, bool on);
Identity *identityById(int id);
int identityIdOf(const Identity *identity);
bool isListFolder(const Group *group, QString *name = nullptr);
bool requestAccountBody(Account *account, Group *group, int article, quint32 remoteId);
bool runArrivalFilters(Message &message, Group *&target, bool sending, bool mail, bool news,
                       bool *junkTested = nullptr);
bool runOpenGroupFilters(Group *group, int mode);
bool runTidyFilters(Group *group, qint64 cutoff);
void trainJunkClassifier(Message &message, bool junk);
int storedJunkScore(Message &message, bool learnt, bool learntAsJunk);
