#pragma once

#include "accounts/PasswordStore.h"

#include <QHash>

// A keyring in memory, installed for its lifetime. It answers from the event
// loop like the real one; with available false it behaves like a desktop
// without a keyring service: every operation fails.
class MemoryPasswordStore : public PasswordStore
{
public:
    explicit MemoryPasswordStore(bool available = true);
    ~MemoryPasswordStore() override;

    void readPassword(const QString &key, QObject *context, ReadDone done) override;
    void writePassword(const QString &key, const QString &password, QObject *context,
                       WriteDone done) override;
    void deletePassword(const QString &key, QObject *context, WriteDone done) override;

    QHash<QString, QString> entries;
    bool available = true;
    int pending = 0; // operations whose answer has not come yet
};
