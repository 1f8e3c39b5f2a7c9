#include "widgets/IconRegistry.h"

#include <QFileInfo>
#include <QHash>

namespace {
QHash<QString, QIcon> &cache()
{
    static QHash<QString, QIcon> c;
    return c;
}
} // namespace

QString iconDirectory()
{
    // The build tree's copy wins while developing, so a fresh build runs
    // with its own icons before anything is installed.
    const QString build = QStringLiteral(QUILLOMAR_BUILD_DATA_DIR "/icons");
    if (QFileInfo(build).isDir())
        return build;
    return QStringLiteral(QUILLOMAR_DATA_DIR "/icons");
}

bool initIconRegistry()
{
    cache().clear();
    return true;
}

QPixmap builtinPixmap(const QString &)
{
    return QPixmap();
}

QIcon namedIcon(const QString &name)
{
    const auto it = cache().constFind(name);
    if (it != cache().cend())
        return *it;
    QIcon icon;
    const QString base = iconDirectory() + QLatin1Char('/') + name;
    for (const char *extension : {".png", ".svg"}) {
        const QString path = base + QLatin1String(extension);
        if (QFileInfo(path).isFile()) {
            icon = QIcon(path);
            break;
        }
    }
    if (icon.isNull()) {
        const QPixmap pixmap = builtinPixmap(name);
        if (!pixmap.isNull())
            icon = QIcon(pixmap);
    }
    cache().insert(name, icon);
    return icon;
}

QPixmap namedPixmap(const QString &name, const QSize &size)
{
    return namedIcon(name).pixmap(size);
}
