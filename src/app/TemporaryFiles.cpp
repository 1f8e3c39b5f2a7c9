#include "app/TemporaryFiles.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <sys/stat.h>

namespace {
QStringList &temporaryFiles()
{
    static QStringList list;
    return list;
}

QStringList &temporaryDirectories()
{
    static QStringList list;
    return list;
}

// Names are tried one after another; past this many taken names in one
// second something is filling the directory on purpose.
constexpr int MaxDirectoryAttempts = 10000;
constexpr int MaxFileNameLength = 128;
} // namespace

QString systemTemporaryDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    // Not QDir::tempPath(): it gives the empty text for a TMPDIR that does
    // not exist, and the files would then land in the root directory.
    const QString temp = qEnvironmentVariable("TMPDIR");
    return temp.isEmpty() ? QStringLiteral("/tmp") : temp;
}

QString temporaryBaseDirectory()
{
    const QString configured = configString(Cfg::TempDir);
    return configured.isEmpty() ? systemTemporaryDirectory() : forwardSlashes(configured);
}

QString temporaryFileName()
{
    QTemporaryFile file(systemTemporaryDirectory() + QLatin1String("/tovrel.XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        showWarning(QCoreApplication::translate("Tovrel", "Unable to create temporary file"));
        return QString();
    }
    const QString path = file.fileName();
    file.close();
    registerTemporaryFile(path);
    return path;
}

QString newTemporaryFilePath(const QString &fileName)
{
    QString name = fileName;
    if (name.size() > MaxFileNameLength)
        name = name.right(MaxFileNameLength);
    // The name comes from a message; one with a separator or naming a
    // directory itself would put the file outside its private directory.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QString();

    const QString base = temporaryBaseDirectory();
    for (int n = 0; n < MaxDirectoryAttempts; ++n) {
        const QString directory = base + QLatin1String("/tovrel.")
                + QString::number(QDateTime::currentSecsSinceEpoch()) + QLatin1Char('.')
                + QString::number(n);
        // mkdir(2) creates the directory or fails when the name is taken,
        // in one step: a name found free and then created by someone else
        // in between is never taken over.
        if (::mkdir(QFile::encodeName(directory).constData(), 0700) == 0) {
            temporaryDirectories().append(directory);
            return directory + QLatin1Char('/') + name;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString fittedFileName(const QString &base, const QString &extension)
{
    constexpr qsizetype maxBytes = 240;
    QString fitted = base;
    while (!fitted.isEmpty()
           && (fitted.size() + extension.size() > MaxFileNameLength
               || (fitted + extension).toUtf8().size() > maxBytes)) {
        fitted.chop(1);
        if (!fitted.isEmpty() && fitted.back().isHighSurrogate())
            fitted.chop(1);
    }
    return fitted + extension;
}

bool writeNewPrivateFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return false;
    }
    return true;
}

void registerTemporaryFile(const QString &path)
{
    temporaryFiles().append(path);
}

void removeTemporaryFiles()
{
    for (const QString &path : std::as_const(temporaryFiles()))
        QFile::remove(path);
    temporaryFiles().clear();
    // rmdir(2) removes only an empty directory: one still holding a file
    // another program keeps open, or one never registered, stays.
    const QStringList &directories = temporaryDirectories();
    for (auto it = directories.crbegin(); it != directories.crend(); ++it)
        QDir().rmdir(*it);
    temporaryDirectories().clear();
}

QStringList registeredTemporaryFiles()
{
    return temporaryFiles();
}

QStringList registeredTemporaryDirectories()
{
    return temporaryDirectories();
}
