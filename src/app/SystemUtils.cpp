/*
 * Finds the program and its folders, reads and writes whole files, and searches, splits, joins and
 * reserves byte arrays. Text to be written is turned into UTF-8 and handed to the binary writer,
 * which replaces the file first and touches its permissions after. No function keeps state between
 * calls.
 */
#include "app/SystemUtils.h"

#include "app/Registry.h"
#include "app/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringConverter>
#include <QTextStream>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

bool executablePath(QString &out)
{
    out.clear();
    // applicationFilePath needs a live QCoreApplication; before one exists the path comes from the
    // /proc link instead.
    if (QCoreApplication::instance())
        out = QCoreApplication::applicationFilePath();
    if (out.isEmpty())
        out = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !out.isEmpty();
}

QString installDirectoryPath(const QString &name)
{
    QString directory;
    if (readRegistryString(RegistryRoot::LocalMachine,
                           QStringLiteral("Software\\drovantel\\Tovrel"),
                           QStringLiteral("InstallDir"), directory)) {
        // A lone quote both starts and ends with one, so the size test keeps it from counting as a
        // pair.
        if (directory.size() >= 2 && directory.startsWith(QLatin1Char('"'))
            && directory.endsWith(QLatin1Char('"')))
            directory = directory.mid(1, directory.size() - 2);
        // Installers write the value in the Windows form too.
        directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    // Also reached when the registry value exists but is empty or just a pair of quotes.
    if (directory.isEmpty()) {
        const QString buildDirectory = QStringLiteral(QUILLOMAR_BUILD_DATA_DIR);
        if (!buildDirectory.isEmpty() && QFileInfo(buildDirectory).isDir())
            directory = buildDirectory;
        else
            directory = QStringLiteral(QUILLOMAR_DATA_DIR);
    }
    if (directory.isEmpty())
        return QString();
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory + name;
}

QString specialFolderPath(int kind, bool create)
{
    QStandardPaths::StandardLocation location;
    switch (kind) {
    case DocumentsFolder:
        location = QStandardPaths::DocumentsLocation;
        break;
    case RoamingDataFolder:
    case LocalDataFolder:
        location = QStandardPaths::GenericDataLocation;
        break;
    default:
        return QString();
    }
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return QString();
    // mkpath makes missing parents too and succeeds when the folder is already there. Without
    // create the path is returned unchecked and may not exist.
    if (create && !QDir().mkpath(path))
        return QString();
    return path;
}

QString readTextFile(const QString &path)
{
    QFile file(path);
    // Opened without QIODevice::Text, which would turn CR LF into LF.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

QByteArray readBinaryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    // readAll can return the part read before an error, so a partial read is dropped here rather
    // than passed off as the whole file.
    if (file.error() != QFileDevice::NoError)
        return QByteArray();
    return data;
}

bool writeBinaryFile(const QString &path, const QByteArray &data,
                     QFileDevice::Permissions permissions)
{
    if (!writeFileAtomically(path, data))
        return false;
    // The new content already has the name here, so a false from this step does not mean the old
    // file is still in place.
    if (permissions != QFileDevice::Permissions())
        return QFile::setPermissions(path, permissions);
    return true;
}

bool writeTextFile(const QString &path, const QString &text, QFileDevice::Permissions permissions)
{
    return writeBinaryFile(path, text.toUtf8(), permissions);
}

bool renameFileReplacing(const QString &source, const QString &target)
{
    if (FileOperations::current().rename(QFile::encodeName(source), QFile::encodeName(target)) != 0)
        return false;
    // absolutePath gives the directory holding target even when target is a bare file name.
    syncDirectory(QFileInfo(target).absolutePath());
    return true;
}

bool byteArrayStartsWith(const QByteArray &bytes, QByteArrayView text, Qt::CaseSensitivity cs)
{
    if (cs == Qt::CaseSensitive)
        return bytes.startsWith(text);
    // Without this check the decoding below would read text.size() bytes past a shorter array's
    // end.
    if (bytes.size() < text.size())
        return false;
    // Latin-1 case folding maps one character to one, so equal lengths line
    // up and only the prefix needs decoding.
    return QString::fromLatin1(bytes.constData(), text.size())
                   .compare(QLatin1String(text.data(), text.size()), Qt::CaseInsensitive)
            == 0;
}

qsizetype byteArrayIndexOf(const QByteArray &bytes, QByteArrayView text, Qt::CaseSensitivity cs)
{
    if (cs == Qt::CaseSensitive)
        return bytes.indexOf(text);
    // Latin-1 decoding keeps one character per byte, so the character index
    // is the byte index.
    return QString::fromLatin1(bytes).indexOf(QLatin1String(text.data(), text.size()), 0,
                                              Qt::CaseInsensitive);
}

QList<QByteArray> splitByteArray(const QByteArray &bytes, QByteArrayView separator)
{
    QList<QByteArray> pieces;
    // Decided before the separator is looked at, so empty input with an empty separator gives no
    // piece rather than one empty piece.
    if (bytes.isEmpty())
        return pieces;
    // An empty separator is found at start itself, so the loop below would never advance.
    if (separator.isEmpty()) {
        pieces.append(bytes);
        return pieces;
    }
    qsizetype start = 0;
    // With "," the input "a,,b," gives "a", "" and "b"; start is then 5, the size, so no piece
    // follows the last comma.
    while (start < bytes.size()) {
        const qsizetype found = bytes.indexOf(separator, start);
        if (found < 0) {
            pieces.append(bytes.mid(start));
            break;
        }
        pieces.append(bytes.mid(start, found - start));
        start = found + separator.size();
    }
    return pieces;
}

QByteArray joinByteArrays(const QList<QByteArray> &items, QByteArrayView separator)
{
    QByteArray result;
    for (const QByteArray &item : items) {
        // The items "", "a", "", "b" joined with "," give "a,,b": the leading empty item leaves no
        // trace, the inner one does.
        if (!result.isEmpty())
            result += separator;
        result += item;
    }
    return result;
}

void reserveLargeBuffer(QByteArray &bytes, qsizetype size)
{
    bytes.reserve(size);
#ifdef MADV_HUGEPAGE
    // Below a few huge pages the advice buys nothing.
    constexpr qsizetype HugePage = qsizetype(2) << 20;
    if (size < 4 * HugePage || bytes.capacity() < size)
        return;
    constexpr std::uintptr_t Page = 4096;
    // The room past the bytes already held, whole pages of it.
    const auto first = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
    const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.capacity());
    // madvise wants a page-aligned start. Rounding the start up and the end down keeps the advice
    // off pages shared with held bytes or with neighbouring memory: 0x10010 becomes 0x11000, and
    // an end of 0x913450 becomes 0x913000.
    const std::uintptr_t start = (first + Page - 1) & ~(Page - 1);
    const std::uintptr_t stop = end & ~(Page - 1);
    // With little room left, start can lie past stop, and the unsigned difference would wrap to a
    // huge length.
    if (stop > start)
        ::madvise(reinterpret_cast<void *>(start), stop - start, MADV_HUGEPAGE);
#endif
}
