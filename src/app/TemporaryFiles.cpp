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
#include <unistd.h>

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

namespace {

// The name as one component of a temporary path; empty when it cannot be
// one. The name comes from a message: one with a separator or naming a
// directory itself would put the file outside its private directory.
QString temporaryComponent(const QString &fileName)
{
    QString name = fileName;
    if (name.size() > MaxFileNameLength)
        name = name.right(MaxFileNameLength);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QString();
    return name;
}

// A new private directory "tovrel.<seconds>.<n>" in base; empty when none
// can be made.
QString newPrivateDirectory(const QString &base)
{
    for (int n = 0; n < MaxDirectoryAttempts; ++n) {
        const QString directory = base + QLatin1String("/tovrel.")
                + QString::number(QDateTime::currentSecsSinceEpoch()) + QLatin1Char('.')
                + QString::number(n);
        // mkdir(2) creates the directory or fails when the name is taken,
        // in one step: a name found free and then created by someone else
        // in between is never taken over.
        if (::mkdir(QFile::encodeName(directory).constData(), 0700) == 0)
            return directory;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

} // namespace

QString newTemporaryFilePath(const QString &fileName)
{
    const QString name = temporaryComponent(fileName);
    if (name.isEmpty())
        return QString();
    const QString directory = newPrivateDirectory(temporaryBaseDirectory());
    if (directory.isEmpty())
        return QString();
    temporaryDirectories().append(directory);
    return directory + QLatin1Char('/') + name;
}

namespace {
QString openedFilesDirectoryPath()
{
    return temporaryBaseDirectory() + QLatin1String("/tovrel-opened.")
            + QString::number(::getuid());
}
} // namespace

QString openedFilesDirectory()
{
    const QString directory = openedFilesDirectoryPath();
    const QByteArray native = QFile::encodeName(directory);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // In a shared base another user may have made the name first, or put a
    // link there: only a real directory of our own is used, and it is made
    // private whatever mode it had.
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || ::chmod(native.constData(), 0700) != 0)
        return QString();
    return directory;
}

QString newOpenedFilePath(const QString &fileName)
{
    const QString name = temporaryComponent(fileName);
    const QString parent = name.isEmpty() ? QString() : openedFilesDirectory();
    if (parent.isEmpty())
        return QString();
    const QString directory = newPrivateDirectory(parent);
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + name;
}

void clearOpenedFiles()
{
    // Not openedFilesDirectory(): a start or quit that found none must not
    // leave an empty one behind. Only a real directory of our own is
    // emptied; a link or another user's directory is left alone.
    const QString directory = openedFilesDirectoryPath();
    const QByteArray native = QFile::encodeName(directory);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid())
        return;
    // Links inside are removed, never followed.
    const QFileInfoList entries = QDir(directory).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            (void)QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    ::rmdir(native.constData());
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
    clearOpenedFiles();
}

QStringList registeredTemporaryFiles()
{
    return temporaryFiles();
}

QStringList registeredTemporaryDirectories()
{
    return temporaryDirectories();
}
