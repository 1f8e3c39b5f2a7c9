#include "widgets/OpenFileName.h"

#include <QFileDialog>

QString getOpenFileName(const QString &startWith, const QString &filter, QWidget *parent,
                        const char *name, const QString &caption)
{
    Q_UNUSED(name)
    return QFileDialog::getOpenFileName(parent, caption, startWith, filter);
}
