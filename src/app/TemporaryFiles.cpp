#include "app/TemporaryFiles.h"

#include <QFile>
#include <QStringList>

namespace {
QStringList &temporaryFiles()
{
    static QStringList list;
    return list;
}
} // namespace

void registerTemporaryFile(const QString &path)
{
    temporaryFiles().append(path);
}

void removeTemporaryFiles()
{
    for (const QString &path : std::as_const(temporaryFiles()))
        QFile::remove(path);
    temporaryFiles().clear();
}
