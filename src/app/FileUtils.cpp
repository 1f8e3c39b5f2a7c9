/*
 * Copies, sorts and deletes files, empties locked spool files into other files, and settles the
 * name for a save. New content goes through the atomic write helpers, so a target is replaced in
 * one step. The spool functions share one map of held locks: lockFile must succeed for a path
 * before moveLockedFileContent accepts it, and unlockFile ends the hold. The save question runs
 * through two replaceable dialog functions and repeats until the user cancels or a name is
 * settled.
 */
#include "app/FileUtils.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "app/SafeFile.h"
#include "app/SpoolLock.h"
#include "app/SystemUtils.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>

namespace {

// The save question's "Don't ask me this again".
constexpr int OverwriteConfirmationDisabled = 0x4000;

SaveFileDialog &saveFileDialog()
{
    static SaveFileDialog dialog;
    return dialog;
}

SaveFileDialog &systemSaveFileDialog()
{
    static SaveFileDialog dialog;
    return dialog;
}

// A directory entry of that name exists, a dangling symbolic link included:
// writing through one would create a file wherever it points.
bool nameIsTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

qsizetype fileNameStart(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the start is 0 and the whole text is the name;
    // "/tmp/a.txt" gives 5.
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

// The extension of the file's own name: a dot in a directory above it
// ("/tmp/my.d/notes") makes no extension.
QString nameExtension(const QString &path)
{
    return fileExtension(path.mid(fileNameStart(path)));
}

QString readWholeText(QFile &file)
{
    // UTF-8 is what the text is assumed to be; the stream's default Unicode detection still lets a
    // UTF-16 or UTF-32 byte order mark override it.
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

} // namespace

bool replaceFile(const QString &source, const QString &target)
{
    return replaceFileAtomically(source, target);
}

// A move first tries a rename, which cannot cross file systems; when it fails, the file is copied
// through memory and the source deleted afterwards.
bool copyFile(const QString &source, const QString &target, bool move)
{
    if (move
        && FileOperations::current().rename(QFile::encodeName(source), QFile::encodeName(target))
                == 0) {
        syncDirectory(QFileInfo(target).absolutePath());
        return true;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = in.size();
    const QByteArray data = in.readAll();
    // A short read, say 80 of 100 bytes, must stop here: going on would replace the target with a
    // partial copy and, in a move, delete the only full one.
    if (in.error() != QFileDevice::NoError || data.size() != size)
        return false;
    in.close();
    // A backup made at every start usually holds these bytes already.
    if (!writeFileAtomicallyIfChanged(target, data))
        return false;
    // The source goes only once the target is written. If its removal fails the result is false
    // although the target is complete.
    if (move)
        return QFile::remove(source);
    return true;
}

// A missing file gives an empty text silently, an unreadable one gives the same after a warning,
// so the result alone does not tell them from an empty file.
QString readTextFileOrWarn(const QString &path, QWidget *parent)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(QCoreApplication::translate("FileUtils", "Unable to read file '%1'").arg(path),
                    parent);
        return QString();
    }
    return readWholeText(file);
}

bool writeTextFileOrWarn(const QString &path, const QString &text, QWidget *parent)
{
    if (!writeFileAtomically(path, text.toUtf8())) {
        showWarning(QCoreApplication::translate("FileUtils", "Unable to write file '%1'").arg(path),
                    parent);
        return false;
    }
    return true;
}

// Numbers start at 2 and go before the last extension: "/tmp/a.txt" becomes "/tmp/a (2).txt", then
// "/tmp/a (3).txt". A dot in a directory name does not count, so "/my.d/notes" becomes
// "/my.d/notes (2)".
QString uniqueFileName(const QString &path)
{
    if (!nameIsTaken(path))
        return path;
    QString base = path;
    QString extension;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= fileNameStart(path)) {
        base = path.left(dot);
        extension = path.mid(dot);
    }
    for (int n = 2;; ++n) {
        const QString candidate
                = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        if (!nameIsTaken(candidate))
            return candidate;
    }
}

// Sorts by character code, so capitals come before small letters, and drops repeats, which sorting
// has made neighbours: the lines b, a, b become a, b. A missing or empty file counts as sorted.
bool sortFileLines(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList lines;
    {
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        QString line;
        while (stream.readLineInto(&line))
            lines.append(line);
        // Leaving before the write keeps a list that was only partly read from being replaced by
        // its first lines.
        if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            return false;
    }
    file.close();

    std::sort(lines.begin(), lines.end());
    QByteArray sorted;
    QString previous; // the empty text, so empty lines are dropped too
    for (const QString &line : std::as_const(lines)) {
        if (line == previous)
            continue;
        sorted += line.toUtf8();
        sorted += '\n';
        previous = line;
    }
    // Written to the "~" name and renamed over the list in one step.
    return writeFileAtomically(path, sorted);
}

// Works from the leaves up, because rmdir takes only an empty directory. The first failure stops
// it, and what was deleted by then stays deleted.
bool removeDirectoryTree(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    const QStringList files = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : files) {
        if (!QFile::remove(dir.filePath(name)))
            return false;
    }
    const QFileInfoList subdirectories
            = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &info : subdirectories) {
        // A link to a directory is removed as a link: following it would
        // delete files that live outside the tree.
        const bool ok = info.isSymLink() ? QFile::remove(info.filePath())
                                         : removeDirectoryTree(info.filePath());
        if (!ok)
            return false;
    }
    return QDir().rmdir(dir.absolutePath());
}

namespace {
// The spool files this process holds, by path.
std::map<QString, std::unique_ptr<SpoolLock>> &heldSpools()
{
    static std::map<QString, std::unique_ptr<SpoolLock>> spools;
    return spools;
}
} // namespace

// Holds are keyed by the exact path text and not counted: locking a held path again succeeds at
// once, and a single unlockFile ends the hold.
bool lockFile(const QString &path)
{
    auto &held = heldSpools();
    if (held.count(path))
        return true;
    auto lock = std::make_unique<SpoolLock>(path);
    // A delivery holds the lock for moments; a longer hold is left to the
    // next transfer rather than blocking the program.
    if (!lock->lock(1000))
        return false;
    // Stored only after the lock is obtained, so an entry in the map means a held lock.
    held.emplace(path, std::move(lock));
    return true;
}

bool unlockFile(const QString &path)
{
    // Erasing the entry destroys its SpoolLock, which is the only release step; false means the
    // path was not held.
    return heldSpools().erase(path) > 0;
}

// The content is written to the target before the spool is truncated, so a failure between the two
// loses no mail. An empty spool returns true without creating the target. The target is deleted
// when truncation fails, so it must not name a file worth keeping.
bool moveLockedFileContent(const QString &path, const QString &target)
{
    const auto found = heldSpools().find(path);
    if (found == heldSpools().end())
        return false;
    SpoolLock &lock = *found->second;
    const std::optional<QByteArray> content = lock.readAll();
    if (!content)
        return false;
    if (content->isEmpty())
        return true;
    if (!writeFileAtomically(target, *content))
        return false;
    if (!lock.truncate()) {
        // Imported now and again next time would double every message;
        // leaving both as they were imports them once, later.
        QFile::remove(target);
        return false;
    }
    return true;
}

// The configured directory wins as it stands, without a check that it exists. The result can be
// empty, after a warning, when no documents folder is found.
QString defaultDirectory()
{
    const QString configured = configString(Cfg::DefaultDirectory);
    if (!configured.isEmpty())
        return configured;
    const QString documents = specialFolderPath(DocumentsFolder, true);
    if (documents.isEmpty())
        showWarning(QCoreApplication::translate("FileUtils", "Unable to locate My Documents"));
    return documents;
}

void setSaveFileDialog(SaveFileDialog dialog)
{
    // An empty function here makes askSaveFileName fall back to the system dialog function.
    saveFileDialog() = std::move(dialog);
}

void setSystemSaveFileDialog(SaveFileDialog dialog)
{
    systemSaveFileDialog() = std::move(dialog);
}

QString askSaveFileName(const QString &startPath, const QString &filters, QWidget *parent,
                        const QString &caption, QString *selectedFilter)
{
    // Matches a filter with one plain extension: "Text (*.txt)" captures "txt", while "(*)" or
    // "(*.jpg *.png)" does not match and adds nothing to the name.
    static const QRegularExpression filterExtension(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)"));
    QString start = startPath;
    for (;;) {
        QString selected;
        const SaveFileDialog &dialog = saveFileDialog();
        const SaveFileDialog &shown = dialog ? dialog : systemSaveFileDialog();
        // With neither function set the name stays empty, which ends the loop just as a cancelled
        // dialog does.
        QString name = shown ? shown(parent, caption, start, filters, &selected) : QString();
        if (selectedFilter)
            *selectedFilter = selected;
        if (name.isEmpty())
            return name;

        const QRegularExpressionMatch match = filterExtension.match(selected);
        // Completed before the existence test, so the question concerns the final name: "notes" is
        // checked as "notes.txt". A trailing dot is reused rather than doubled.
        if (match.hasMatch() && nameExtension(name).isEmpty()) {
            if (!name.endsWith(QLatin1Char('.')))
                name += QLatin1Char('.');
            name += match.captured(1);
        }

        // Read on each pass, since the answer below may set the bit. Once it is set, a taken name
        // is returned without a question.
        const int disabled = configInt(Cfg::DisabledConfirmations);
        if ((disabled & OverwriteConfirmationDisabled) || !nameIsTaken(name))
            return name;

        bool dontAskAgain = false;
        const int answer = askQuestion3(
                parent,
                QCoreApplication::translate("FileUtils",
                                            "The file name you have specified already "
                                            "exists.\n\nDo you want to overwrite "
                                            "the file, choose another name,\nor have %1 generate a "
                                            "unique name for you?")
                        .arg(productName()),
                QCoreApplication::translate("FileUtils", "&Overwrite"),
                QCoreApplication::translate("FileUtils", "&Choose Another"),
                QCoreApplication::translate("FileUtils", "&Generate Unique Name"),
                QCoreApplication::translate("FileUtils", "Don't ask me this again"), &dontAskAgain,
                2);
        // The bit is added to the others whatever the answer, so after "Choose Another" the next
        // name picked is accepted unasked.
        if (dontAskAgain)
            setConfigInt(Cfg::DisabledConfirmations,
                         configInt(Cfg::DisabledConfirmations) | OverwriteConfirmationDisabled,
                         false);
        if (answer == 1)
            return name;
        if (answer == 3)
            return uniqueFileName(name);
        // Any answer but 1 or 3 reopens the dialog at the name just refused, not at the original
        // start path.
        start = name;
    }
}
