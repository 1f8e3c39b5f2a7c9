#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

class Account;

// One remembered transfer error: a plain value copied into the account's
// list and into the rows of the "Transfer Errors" window. The account
// pointer reads as null once the account is gone. The lists live in memory
// only; "C&lear All" or the account's removal empties them.
struct TransferError
{
    // The time becomes the current local date and time; the text is the
    // reported sentence with its white space simplified to one line.
    TransferError(Account *account, const QString &text);

    QPointer<Account> account;
    QDateTime time;
    QString text;
};
