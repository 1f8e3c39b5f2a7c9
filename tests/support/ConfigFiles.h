#pragma once

#include "app/ConfigDirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

// Paths and contents of files in the private configuration
// directory of a test.
inline QString configFile(const QString &name)
{
    return configPathOrEmpty(name, false);
}

inline QByteArray configFileBytes(const QString &name)
{
    QFile file(configFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeConfigFile(const QString &name, const QByteArray &data)
{
    QFile file(configFile(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Every regular file under the configuration directory (backups, "~"
// files and logs included) whose bytes contain text.
inline QStringList configFilesContaining(const QByteArray &text)
{
    QStringList found;
    QDirIterator it(configDirectory(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found.append(path);
    }
    return found;
}

inline void removeConfigFolder(const QString &name)
{
    QDir(configPathOrEmpty(name, true)).removeRecursively();
}

// The identity and account catalogues of an earlier run (one primary
// identity, no accounts but ids already issued), so a start-up neither runs
// the New Identity Wizard nor asks for the first accounts.
inline bool writeEarlierRunStores()
{
    return writeConfigFile(QStringLiteral("Identities/Index"),
                           "1\n1\tMe\tme@example.org\t\t\t\tF1\nend\n")
            && writeConfigFile(QStringLiteral("Accounts/Index"), "2\nend\n");
}
