#pragma once

#include <QList>

class Account;

// What the windows follow of the accounts besides their Qt signals: a new
// account (every folder tree adds its subtree) and the transfer counts
// (the primary window's status bar, the new-mail window). Windows subscribe
// at start-up, tests with recorders; an observer registers itself for the
// whole of its life.
class AccountObserver
{
public:
    AccountObserver();
    virtual ~AccountObserver();
    AccountObserver(const AccountObserver &) = delete;
    AccountObserver &operator=(const AccountObserver &) = delete;

    // The account has just joined the account list.
    virtual void accountCreated(Account *account) { Q_UNUSED(account); }
    // running: transfers of every account; incomingMail: those fetching
    // mail, lasting online IMAP connections left out.
    virtual void transferCountsChanged(int running, int incomingMail)
    {
        Q_UNUSED(running);
        Q_UNUSED(incomingMail);
    }

    static const QList<AccountObserver *> &observers();

    // Tell every observer; one that unsubscribes meanwhile is skipped.
    static void notifyAccountCreated(Account *account);
    static void notifyTransferCounts(int running, int incomingMail);
};
