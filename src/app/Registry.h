#pragma once

#include <QByteArray>
#include <QString>

// The program's own key-value registry: a small INI file
// ($XDG_CONFIG_HOME/drovantel/registry.ini) holding values under root keys
// and backslash-separated key paths such as "Software\drovantel\Tovrel".
// It keeps the few machine-wide settings an installer or administrator sets
// (the configuration directory, the installation directory).

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryValueType { String = 1, ExpandString = 2, Binary = 3 };

// Result code of the last registry call: 0 for success, else an errno value
// (ENOENT when a key or value does not exist).
extern int lastRegistryResult;

// The registry file in use.
QString registryFilePath();

// Reads a text value; an empty value name means the key's default value.
// out is emptied first. Values of the expandable kind have $VAR and ${VAR}
// references expanded from the environment.
bool readRegistryString(RegistryRoot root, const QString &subKey, const QString &valueName,
                        QString &out);
bool writeRegistryValue(RegistryRoot root, const QString &subKey, const QString &valueName,
                        RegistryValueType type, const QByteArray &data);
bool writeRegistryString(RegistryRoot root, const QString &subKey, const QString &valueName,
                         const QString &text);
// True when the key is gone afterwards, also when it never existed.
bool deleteRegistryTree(RegistryRoot root, const QString &subKey);
