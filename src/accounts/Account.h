#pragma once

#include <QObject>

// A mail or news account. So far only the store-wide operations that the
// start-up, the timer and the quit sequence call.
class Account : public QObject
{
    Q_OBJECT
public:
    // Reads "Accounts/Index"; false only after its own message.
    static bool loadAll(bool fromBackup);
    // Writes the accounts that changed.
    static bool saveAll(bool force);
    // Every online IMAP account opens its lasting connection.
    static void checkAllFolderPresence();
    // Starts the transfers whose automatic interval has passed (all with true).
    static void autoTransfer(bool allAccounts);
    // Each account's new-group check when its interval has passed.
    static void checkNewGroups(bool force);
};
