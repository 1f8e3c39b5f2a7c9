#include "outgoing/TemplateFiles.h"

#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "outgoing/TemplateMacros.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

namespace {

TemplateFilesWatcher &templateFilesWatcher()
{
    static TemplateFilesWatcher watcher;
    return watcher;
}

} // namespace

QString templatesDirectoryPath()
{
    QString path = QStringLiteral("Templates");
    return configFilePath(path, true) ? path : QString();
}

QStringList templateNames()
{
    const QString path = templatesDirectoryPath();
    if (path.isEmpty())
        return QStringList();
    QStringList names = QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    // Ordered by character codes, not by the locale: "Zebra" before "apple".
    std::sort(names.begin(), names.end());
    return names;
}

QString templateFilePath(const QString &name)
{
    // A name from a menu entry or the list is one file of the folder, never
    // a path that leads out of it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return QString();
    const QString folder = templatesDirectoryPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QByteArray readTemplate(const QString &name)
{
    const QString path = templateFilePath(name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeTemplateFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // Stored decoded: a body in quoted-printable would hide its macros
    // ("%" as "=25") and a narrower charset would lose characters.
    if (!writeFileAtomically(path, decodedTemplate(bytes), error))
        return false;
    if (templateFilesWatcher())
        templateFilesWatcher()();
    return true;
}

bool saveTemplate(const QString &name, const QByteArray &bytes, QString *error)
{
    const QString path = templateFilePath(name);
    if (path.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("Templates", "'%1' cannot be a template's name")
                             .arg(name);
        return false;
    }
    return writeTemplateFile(path, bytes, error);
}

bool removeTemplate(const QString &name)
{
    const QString path = templateFilePath(name);
    if (path.isEmpty())
        return false;
    // Through the file-operations seam, so a failed deletion can be tested.
    if (FileOperations::current().unlink(QFile::encodeName(path)) != 0)
        return false;
    if (templateFilesWatcher())
        templateFilesWatcher()();
    return true;
}

void setTemplateFilesWatcher(TemplateFilesWatcher watcher)
{
    templateFilesWatcher() = std::move(watcher);
}
