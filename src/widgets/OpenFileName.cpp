/*
 * Opens Qt's file dialogs, or calls a replacement function when one has been set. The filter is
 * rewritten before that choice, so a replacement sees the same text as the real dialog.
 */
#include "widgets/OpenFileName.h"

#include <QFileDialog>

namespace {
// Returns a reference, so the setter and the getter work on the same object; it is empty until a
// function is assigned.
OpenFileDialog &openFileDialog()
{
    static OpenFileDialog dialog;
    return dialog;
}

OpenFilesDialog &openFilesDialog()
{
    static OpenFilesDialog dialog;
    return dialog;
}
} // namespace

QString openFileFilter(const QString &filter)
{
    QString result = filter;
    // "All files (*.*)" becomes "All files (*)", while "(*.txt *.*)" stays as it is.
    result.replace(QLatin1String("(*.*)"), QLatin1String("(*)"));
    return result;
}

void setOpenFileDialog(OpenFileDialog dialog)
{
    openFileDialog() = std::move(dialog);
}

QString getOpenFileName(const QString &startWith, const QString &filter, QWidget *parent,
                        const char *name, const QString &caption)
{
    Q_UNUSED(name)
    const QString shown = openFileFilter(filter);
    if (openFileDialog())
        return openFileDialog()(parent, caption, startWith, shown);
    return QFileDialog::getOpenFileName(parent, caption, startWith, shown);
}

void setOpenFilesDialog(OpenFilesDialog dialog)
{
    openFilesDialog() = std::move(dialog);
}

QStringList getOpenFileNames(const QString &startWith, const QString &filter, QWidget *parent,
                             const QString &caption)
{
    const QString shown = openFileFilter(filter);
    if (openFilesDialog())
        return openFilesDialog()(parent, caption, startWith, shown);
    return QFileDialog::getOpenFileNames(parent, caption, startWith, shown);
}
