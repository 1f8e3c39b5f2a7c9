#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The open-file dialog with the argument order the program's callers use;
// name is ignored. The chosen path, or an empty string when cancelled. A
// filter "(*.*)" becomes "(*)", so files without an extension show too.
QString getOpenFileName(const QString &startWith, const QString &filter, QWidget *parent,
                        const char *name = nullptr, const QString &caption = QString());

// The filter as the dialog gets it: every "(*.*)" made "(*)".
QString openFileFilter(const QString &filter);

// The dialog getOpenFileName shows, as a seam so tests can answer it: takes
// the parent, caption, start path and the filter as the dialog would get it;
// returns the chosen path or the empty text. An empty function restores the
// system's dialog.
using OpenFileDialog = std::function<QString(QWidget *parent, const QString &caption,
                                             const QString &startPath, const QString &filter)>;
void setOpenFileDialog(OpenFileDialog dialog);

// The directory dialog (directories only): the chosen directory, or the
// empty text when cancelled.
QString getExistingDirectory(const QString &startWith, QWidget *parent, const QString &caption);

// The dialog getExistingDirectory shows, as a seam so tests can answer it:
// takes the parent, caption and start directory. An empty function
// restores the system's dialog.
using DirectoryDialog = std::function<QString(QWidget *parent, const QString &caption,
                                              const QString &startPath)>;
void setDirectoryDialog(DirectoryDialog dialog);

// The same for several files at once: the chosen paths in the dialog's
// order, none when cancelled. Its seam answers with a list.
QStringList getOpenFileNames(const QString &startWith, const QString &filter, QWidget *parent,
                             const QString &caption = QString());
using OpenFilesDialog = std::function<QStringList(QWidget *parent, const QString &caption,
                                                  const QString &startPath, const QString &filter)>;
void setOpenFilesDialog(OpenFilesDialog dialog);
