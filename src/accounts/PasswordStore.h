#pragma once

#include <QString>

#include <functional>

class QObject;

// Where account passwords live between runs: the desktop's keyring
// (KeychainPasswordStore, the Secret Service through QtKeychain) unless a
// test set another store. Every operation is asynchronous: it returns at
// once and calls done later from the event loop, never from inside the call,
// so no caller blocks the window while the keyring unlocks or asks the user.
// done is not called once context (when given) is destroyed.
class PasswordStore
{
public:
    enum class Result {
        Ok, // read: found; write and delete: done
        NotFound, // read or delete of an entry that does not exist
        Failed, // no keyring service, locked, refused, or any other error
    };
    using ReadDone = std::function<void(Result result, const QString &password)>;
    using WriteDone = std::function<void(Result result)>;

    virtual ~PasswordStore();
    virtual void readPassword(const QString &key, QObject *context, ReadDone done) = 0;
    virtual void writePassword(const QString &key, const QString &password, QObject *context,
                               WriteDone done) = 0;
    virtual void deletePassword(const QString &key, QObject *context, WriteDone done) = 0;

    // The store in use: the keyring unless a test set another one.
    static PasswordStore &current();
    // Takes no ownership; nullptr restores the keyring.
    static void setCurrent(PasswordStore *store);
};

// The Secret Service through QtKeychain, under the service "quillomar".
// Never falls back to an unencrypted file.
class KeychainPasswordStore : public PasswordStore
{
public:
    static QString serviceName();
    // Jobs started and not yet answered, in this process.
    static int pendingJobs();
    void readPassword(const QString &key, QObject *context, ReadDone done) override;
    void writePassword(const QString &key, const QString &password, QObject *context,
                       WriteDone done) override;
    void deletePassword(const QString &key, QObject *context, WriteDone done) override;
};
