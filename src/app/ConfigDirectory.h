#pragma once

#include <QString>

// The one directory that holds every file the program keeps, found once per
// run: the registry value "ConfigDir", else "Config" beside the program
// (portable mode), else $XDG_DATA_HOME/drovantel/tovrel.

// True when the configuration lies beside the program.
extern bool portableMode;

// The configuration directory, or an empty text after a warning.
QString configDirectory();

// Replaces name (relative to the configuration directory) by its full path
// and makes sure the directory exists: the path itself in directory mode,
// else the directory that will hold the file. False after a warning.
bool configFilePath(QString &name, bool directoryMode);

// The full path, or an empty text when configFilePath fails.
QString configPathOrEmpty(const QString &name, bool directoryMode);

// The path of "Config".
QString configStorePath();

// Makes every file and folder the process creates from now on private
// (umask 077), and narrows what already lies in the configuration
// directory to 0600 for files and 0700 for folders (not in portable mode,
// where the directory is the program's own). The program's start-up runs
// it first; it changes the whole process, so tests that start servers of
// other users do not.
void makeConfigDirectoryPrivate();

// Makes "Accounts" and "Groups"; false on the first failure.
bool createStoreDirectories();

// True when the directory exists afterwards; new directories are private
// (0700), since they hold the user's mail.
bool ensureDirectory(const QString &path);

// Forgets the directory chosen, so the next call decides again; for tests.
void resetConfigDirectory();
