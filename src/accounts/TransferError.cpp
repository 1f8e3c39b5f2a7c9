/*
 * Stamps a reported error; QPointer needs the full Account class here.
 */
#include "accounts/TransferError.h"

#include "accounts/Account.h"

TransferError::TransferError(Account *account, const QString &text)
    : account(account), time(QDateTime::currentDateTime()), text(text.simplified())
{ }
