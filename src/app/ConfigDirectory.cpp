#include "app/ConfigDirectory.h"

#include "app/BoxPresenter.h"
#include "app/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

bool portableMode = false;

namespace {
QString g_directory;

QString configDirectoryTr(const char *text)
{
    return QCoreApplication::translate("Tovrel", text);
}

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
} // namespace

QString configDirectory()
{
    if (!g_directory.isEmpty())
        return g_directory;

    QString value;
    if (readRegistryString(RegistryRoot::LocalMachine,
                           QStringLiteral("Software\\drovantel\\Tovrel"),
                           QStringLiteral("ConfigDir"), value)
        && !value.isEmpty()) {
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
            && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        value.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (value.size() > 1 && value.endsWith(QLatin1Char('/')))
            value.chop(1);
        g_directory = value;
        return g_directory;
    }

    const QString programDir = QCoreApplication::applicationDirPath();
    if (!programDir.isEmpty() && QFileInfo(programDir + QStringLiteral("/Config")).isFile()) {
        portableMode = true;
        g_directory = programDir;
        return g_directory;
    }

    // Roaming and local application data are the same place on Linux, so the
    // two rules of the search meet in $XDG_DATA_HOME.
    const QString data = dataHome();
    if (!data.isEmpty()) {
        g_directory = data + QStringLiteral("/drovantel/tovrel");
        return g_directory;
    }

    showWarning(configDirectoryTr("Unable to determine configuration directory"));
    return QString();
}

bool ensureDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return true;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.count(QLatin1Char('/')) >= 2 && slash > 0) {
        const QString parent = path.left(slash);
        if (!QFileInfo(parent).isDir() && !ensureDirectory(parent))
            return false;
    }
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

bool configFilePath(QString &name, bool directoryMode)
{
    const QString directory = configDirectory();
    if (directory.isEmpty()) {
        name = QString();
        return false;
    }
    name = directory + QLatin1Char('/') + name;
    QString wanted = name;
    if (!directoryMode) {
        wanted = name.count(QLatin1Char('/')) >= 2 ? name.left(name.lastIndexOf(QLatin1Char('/')))
                                                   : directory;
    }
    if (!ensureDirectory(wanted)) {
        showWarning(configDirectoryTr("Unable to create configuration directory - %1").arg(wanted));
        return false;
    }
    return true;
}

QString configPathOrEmpty(const QString &name, bool directoryMode)
{
    QString path = name;
    return configFilePath(path, directoryMode) ? path : QString();
}

QString configStorePath()
{
    return configPathOrEmpty(QStringLiteral("Config"), false);
}

void makeConfigDirectoryPrivate()
{
    // Everything made from now on is the user's alone, whatever umask the
    // program was started with: mail, logs and passwords' neighbours.
    ::umask(077);
    // In portable mode the directory is the program's own, shared with
    // whoever runs it; its modes are the installer's business.
    const QString directory = configDirectory();
    if (directory.isEmpty() || portableMode)
        return;
    // What an earlier run (or another program) left readable by others is
    // narrowed once, the directory itself included. Symbolic links are
    // neither followed nor changed.
    const auto narrow = [](const QString &path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)
            || (st.st_mode & 077) == 0)
            return;
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
            ::chmod(native.constData(), st.st_mode & 07700);
    };
    narrow(directory);
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        narrow(it.next());
}

bool createStoreDirectories()
{
    QString accounts = QStringLiteral("Accounts");
    if (!configFilePath(accounts, true))
        return false;
    QString groups = QStringLiteral("Groups");
    return configFilePath(groups, true);
}

void resetConfigDirectory()
{
    g_directory.clear();
    portableMode = false;
}
