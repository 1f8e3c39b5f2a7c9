#pragma once

#include <QList>
#include <QString>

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
    // A transfer of the account moved on: its engine's latest status text
    // ("Fetching message 81 of 2000..."), the one its "Transfer Status" row
    // shows. Engines give these at most a few times a second.
    virtual void transferStatus(Account *account, const QString &text)
    {
        Q_UNUSED(account);
        Q_UNUSED(text);
    }
    // A transfer of the account failed (fatally or for one item): the
    // sentence that names the account and the reason, on one line.
    virtual void transferFailed(Account *account, const QString &sentence)
    {
        Q_UNUSED(account);
        Q_UNUSED(sentence);
    }

    static const QList<AccountObserver *> &observers();

    // Tell every observer; one that unsubscribes meanwhile is skipped.
    static void notifyAccountCreated(Account *account);
    static void notifyTransferCounts(int running, int incomingMail);
    static void notifyTransferStatus(Account *account, const QString &text);
    static void notifyTransferFailed(Account *account, const QString &sentence);
};
