#pragma once

#include <QString>

#include <functional>

class QWidget;

// Whole-file operations shared by the stores and by the windows that import,
// export or save files. The stores write a file to its name followed by "~"
// and put it in place with replaceFile; after a good read they keep a copy
// under the name followed by ".backup" made with copyFile.

// Puts source in place of target with one rename(2) after syncing source to
// disk: the old target is never deleted first, so a crash or a failure leaves
// either the old or the new file under the name. True only when target now
// holds source's content; on failure source stays where it was.
[[nodiscard]] bool replaceFile(const QString &source, const QString &target);

// Copies source to target, or moves it when move is set (a rename when both
// lie on one file system, else a copy followed by deleting source). The
// copy is written atomically, so target is never left truncated.
[[nodiscard]] bool copyFile(const QString &source, const QString &target, bool move);

// The whole text of a file (UTF-8, or the encoding a byte-order mark names;
// line ends kept). A missing file gives the empty text silently; one that
// exists but cannot be read gives a warning over parent and the empty text.
QString readTextFileOrWarn(const QString &path, QWidget *parent);

// Writes text as the file's whole new content, atomically. On failure warns
// over parent and returns false; the old content stays.
bool writeTextFileOrWarn(const QString &path, const QString &text, QWidget *parent);

// path itself when nothing exists under it, else the first free name of the
// form "base (n)extension" for n = 2, 3, ... The extension is taken from the
// file's own name, never from a dotted directory above it.
QString uniqueFileName(const QString &path);

// Sorts the lines of a list file by code value and drops repeated and empty
// lines; the file is replaced atomically. A missing or empty file is fine.
bool sortFileLines(const QString &path);

// Deletes a directory with everything in it. Hidden entries are not
// listed, so a directory holding one stays and the result is false; entries
// not reached after a failure stay too. Symbolic links are removed, never
// followed. A missing directory gives true.
bool removeDirectoryTree(const QString &path);

// Exclusive use of a mail spool file around the batch-file import, taken as
// mail delivery agents take it (see SpoolLock): false when another program
// keeps it for more than a second. unlockFile releases what lockFile took.
[[nodiscard]] bool lockFile(const QString &path);
bool unlockFile(const QString &path);
// Copies the content of a file locked with lockFile to target (written
// atomically, mode 0600) and then empties the file in place. Nothing is
// written for an empty file. False, with the file untouched and no target
// left behind, when any step fails.
[[nodiscard]] bool moveLockedFileContent(const QString &path, const QString &target);

// The start directory of file dialogs: the DefaultDirectory option, else the
// documents folder (created when missing). When there is none, a warning
// and the empty text.
QString defaultDirectory();

// The save-file dialog with the program's rules: the selected filter's
// extension completes a name without one, and an existing file brings the
// question overwrite / choose another / generate a unique name, unless the
// user ticked "Don't ask me this again" before. The chosen path, or the
// empty text when the user cancels. selectedFilter, when given, receives the
// filter the user selected.
QString askSaveFileName(const QString &startPath, const QString &filters, QWidget *parent,
                        const QString &caption, QString *selectedFilter = nullptr);

// The dialog askSaveFileName shows, as a seam so tests can answer it: takes
// the parent, caption, start path, filter list and the selected filter (in:
// none chosen, out: the user's choice); returns the chosen path or the empty
// text.
using SaveFileDialog
        = std::function<QString(QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filters, QString *selectedFilter)>;
// An empty function restores the system's dialog.
void setSaveFileDialog(SaveFileDialog dialog);
// The system's dialog, which the windows install at start-up
// (widgets/Desktop.h); without one, and without a dialog set above, every
// question counts as cancelled.
void setSystemSaveFileDialog(SaveFileDialog dialog);
