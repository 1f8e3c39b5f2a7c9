/*
 * Each read, write or delete becomes one QtKeychain job. The operation builds its job and hands it
 * to startJob, which configures, counts and starts it; when the job ends, resultOf reduces its
 * error to one of three outcomes for the caller's callback. The store in use and the job count are
 * process-wide variables without a lock.
 */
#include "accounts/PasswordStore.h"

#include <QCoreApplication>
#include <QObject>

#include <qt6keychain/keychain.h>

namespace {
PasswordStore *g_store = nullptr;
int g_pendingJobs = 0;

PasswordStore::Result resultOf(const QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return PasswordStore::Result::Ok;
    case QKeychain::EntryNotFound:
        return PasswordStore::Result::NotFound;
    default:
        return PasswordStore::Result::Failed;
    }
}

// Starts the job and calls finish with it when it ends. The job deletes
// itself afterwards; context, when given, cuts the call short when it goes.
template<typename JobType, typename Finish>
void startJob(JobType *job, const QString &key, QObject *context, Finish finish)
{
    // A keyring that is missing must never make QtKeychain keep the secret
    // in a plain settings file instead.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    ++g_pendingJobs;
    // The job is the receiver here, so the count falls even when context is already gone.
    // Connected before finish, it also runs first: a callback that reads pendingJobs no longer
    // finds its own job in the count.
    QObject::connect(job, &QKeychain::Job::finished, job, [] { --g_pendingJobs; });
    QObject::connect(job, &QKeychain::Job::finished, context ? context : job,
                     [job, finish] { finish(job); });
    job->start();
}
} // namespace

PasswordStore::~PasswordStore() = default;

PasswordStore &PasswordStore::current()
{
    // The keyring store is made on the first call and stays for the rest of the run. A store set
    // in its place is only borrowed, so it must be unset before it is destroyed.
    static KeychainPasswordStore keychain;
    return g_store ? *g_store : keychain;
}

void PasswordStore::setCurrent(PasswordStore *store)
{
    g_store = store;
}

int KeychainPasswordStore::pendingJobs()
{
    return g_pendingJobs;
}

QString KeychainPasswordStore::serviceName()
{
    return QStringLiteral("quillomar");
}

void KeychainPasswordStore::readPassword(const QString &key, QObject *context, ReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    startJob(job, key, context, [done](QKeychain::ReadPasswordJob *finished) {
        const Result result = resultOf(finished);
        // An empty password can also be a stored one, so callers tell the cases apart by the
        // result.
        done(result, result == Result::Ok ? finished->textData() : QString());
    });
}

void KeychainPasswordStore::writePassword(const QString &key, const QString &password,
                                          QObject *context, WriteDone done)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    // The text has to be in the job before startJob, which starts it at once.
    job->setTextData(password);
    startJob(job, key, context,
             [done](QKeychain::WritePasswordJob *finished) { done(resultOf(finished)); });
}

void KeychainPasswordStore::deletePassword(const QString &key, QObject *context, WriteDone done)
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    startJob(job, key, context,
             [done](QKeychain::DeletePasswordJob *finished) { done(resultOf(finished)); });
}
