/*
 * Keeps passwords in a hash and answers each request through a zero timer, so callbacks run from
 * the event loop after the request has returned.
 */
#include "support/MemoryPasswordStore.h"

#include <QCoreApplication>
#include <QTimer>

MemoryPasswordStore::MemoryPasswordStore(bool isAvailable) : available(isAvailable)
{
    PasswordStore::setCurrent(this);
}

MemoryPasswordStore::~MemoryPasswordStore()
{
    PasswordStore::setCurrent(nullptr);
}

void MemoryPasswordStore::readPassword(const QString &key, QObject *context, ReadDone done)
{
    ++pending;
    // The timer is tied to context: if that object is destroyed first, done is not called and
    // pending keeps its count. The available flag is read when the answer is given, so a test can
    // change it in between.
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), [=, this] {
        --pending;
        if (!available)
            done(Result::Failed, QString());
        else if (entries.contains(key))
            done(Result::Ok, entries.value(key));
        else
            done(Result::NotFound, QString());
    });
}

void MemoryPasswordStore::writePassword(const QString &key, const QString &password,
                                        QObject *context, WriteDone done)
{
    ++pending;
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), [=, this] {
        // Lowered before done runs, so the callback no longer counts its own operation.
        --pending;
        if (available)
            entries.insert(key, password);
        done(available ? Result::Ok : Result::Failed);
    });
}

void MemoryPasswordStore::deletePassword(const QString &key, QObject *context, WriteDone done)
{
    ++pending;
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(), [=, this] {
        --pending;
        const bool found = available && entries.remove(key) > 0;
        done(!available ? Result::Failed : found ? Result::Ok : Result::NotFound);
    });
}
