#pragma once

#include <QString>
#include <QStringList>

// Files that must exist on disk for a moment: data passed to GnuPG, and
// messages or attachments dragged out of the program or opened with another
// program. Everything is private to the user: files are created 0600 and
// directories 0700, inside $XDG_RUNTIME_DIR (or TMPDIR, else /tmp) unless
// the TempDir option names another base.

// Creates a new empty file (0600, exclusively, so no other process can slip
// a file or link in under the name) in the system's temporary directory and
// returns its path; the caller owns it and deletes it when done. It is also
// registered, so it does not outlive the program when the caller fails to
// delete it. When no file can be made: the warning "Unable to create
// temporary file" and the empty text.
QString temporaryFileName();

// Creates a new private directory "tovrel.<seconds since 1970>.<n>" (n the
// first number not yet taken, from 0) in the base directory and returns the
// path of fileName inside it; the file itself is not created. A name longer
// than 128 characters keeps its last 128, so its extension survives. The
// empty text, without a message, when the directory cannot be made or the
// name would leave the directory. The directory is removed at quit once it
// is empty.
QString newTemporaryFilePath(const QString &fileName);

// The one private directory (0700, the user's own, never a link) under the
// base directory that holds the files handed to other programs and
// libraries (opened attachments, the directory search's trusted
// authorities), made when missing; empty when it cannot be made or is not
// safe to use.
QString openedFilesDirectory();
// A path for fileName inside a new private directory of
// openedFilesDirectory, by the rules of newTemporaryFilePath. Removed at
// quit with the whole directory.
QString newOpenedFilePath(const QString &fileName);
// Removes openedFilesDirectory with all it holds, links removed and never
// followed, without making it when it is missing. Called at start-up, for
// what a run that was killed left, and at quit (removeTemporaryFiles), so
// opened (maybe decrypted) attachments do not outlive the run.
void clearOpenedFiles();

// A file name for one component of a temporary directory: the base
// shortened by whole characters until, with the extension, it fits both
// the 128 characters newTemporaryFilePath keeps and the 240 UTF-8 bytes
// file systems take (a name in a script of three-byte characters would
// otherwise be refused). The start of the base and the whole extension are
// kept.
QString fittedFileName(const QString &base, const QString &extension);

// Creates a new file (0600, failing when the name exists) holding bytes;
// false, with no file left behind, when any step fails.
bool writeNewPrivateFile(const QString &path, const QByteArray &bytes);

// Adds a file to the list deleted at quit.
void registerTemporaryFile(const QString &path);

// Deletes every registered file (a file that is gone or cannot be deleted
// is skipped silently), then the directories newTemporaryFilePath made that
// are empty now, and empties both lists; then clearOpenedFiles. Called once
// at quit.
void removeTemporaryFiles();

// The base directory newTemporaryFilePath uses: the TempDir option with
// backslashes turned into slashes when it is set, else the system's
// temporary directory. Used as it is: a trailing "/" gives a doubled one.
QString temporaryBaseDirectory();

// The system's temporary directory: $XDG_RUNTIME_DIR when it names a
// directory, else TMPDIR when it is set (even when it is missing, so that
// the failure shows), else /tmp.
QString systemTemporaryDirectory();

// The files and directories waiting for removeTemporaryFiles, oldest first.
QStringList registeredTemporaryFiles();
QStringList registeredTemporaryDirectories();
