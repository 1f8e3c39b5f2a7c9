/*
 * Decides whether a file, URL or attachment may be handed to the desktop, then hands it over
 * through a replaceable callback. shellOpen sorts its text into a local path or a URL; a path is
 * resolved and judged by isExecutableFile before openWithDesktop gets it, while a URL of another
 * scheme goes straight there. An attachment takes two steps: confirmOpenAttachment settles the
 * question from its name and declared type alone, then shellOpenAttachment narrows the saved
 * file's mode and goes through shellOpen's checks. The callbacks live in function-local statics
 * that the setters assign to.
 */
#include "app/ShellUtils.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/MimeTypes.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One bit of a mask, so the other bits stored in the same option must survive a change: with
// 0x0001 stored, turning the question off gives 0x2001.
constexpr int kOpenAttachmentConfirmation = 0x2000;

// The static is built on first use, so a setter that runs early still finds a constructed object.
// It is returned by reference because setUrlOpener assigns through it.
UrlOpener &urlOpener()
{
    static UrlOpener opener;
    return opener;
}

UrlOpener &desktopUrlOpener()
{
    static UrlOpener opener;
    return opener;
}

SoundPlayer &soundPlayer()
{
    static SoundPlayer player;
    return player;
}

bool openWithDesktop(const QUrl &url)
{
    // An opener set with setUrlOpener has the last word: when it returns false, the desktop's
    // opener is not tried as well.
    const UrlOpener &opener = urlOpener();
    if (opener)
        return opener(url);
    // Calling an empty std::function throws, so it is tested first.
    const UrlOpener &desktop = desktopUrlOpener();
    return desktop && desktop(url);
}

// Extensions that desktops (ours or, for files passed on, someone else's)
// run rather than show. Compared in lower case, so ".SH" is caught too.
bool hasProgramExtension(const QString &name)
{
    static const QStringList programExtensions = {
            QStringLiteral("desktop"), QStringLiteral("kdelnk"), QStringLiteral("sh"),
            QStringLiteral("bash"),    QStringLiteral("zsh"),    QStringLiteral("csh"),
            QStringLiteral("ksh"),     QStringLiteral("fish"),   QStringLiteral("command"),
            QStringLiteral("run"),     QStringLiteral("bin"),    QStringLiteral("appimage"),
            QStringLiteral("exe"),     QStringLiteral("msi"),    QStringLiteral("bat"),
            QStringLiteral("cmd"),     QStringLiteral("com"),    QStringLiteral("scr"),
            QStringLiteral("pif"),     QStringLiteral("cpl"),    QStringLiteral("jar"),
            QStringLiteral("py"),      QStringLiteral("pyw"),    QStringLiteral("pl"),
            QStringLiteral("rb"),      QStringLiteral("php"),    QStringLiteral("js"),
            QStringLiteral("jse"),     QStringLiteral("vbs"),    QStringLiteral("vbe"),
            QStringLiteral("wsf"),     QStringLiteral("wsh"),    QStringLiteral("ps1"),
            QStringLiteral("hta"),     QStringLiteral("lnk"),    QStringLiteral("reg"),
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // isExecutableFile passes whole paths, so a slash after the last dot means the dot belongs to
    // a directory: "/home/x.sh/readme" has no extension, while "/home/readme.SH" gives "sh".
    if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return false;
    return programExtensions.contains(name.mid(dot + 1).toLower());
}

// Types the MIME database files under programs; script types such as
// text/x-python inherit from application/x-executable there.
bool isProgramType(const QMimeType &type)
{
    static const QStringList programTypes = {
            QStringLiteral("application/x-executable"),
            QStringLiteral("application/x-sharedlib"),
            QStringLiteral("application/x-desktop"),
            QStringLiteral("application/x-shellscript"),
            QStringLiteral("application/x-ms-dos-executable"),
            QStringLiteral("application/x-msdownload"),
            QStringLiteral("application/x-msi"),
            QStringLiteral("application/x-java-archive"),
            QStringLiteral("application/vnd.appimage"),
    };
    for (const QString &name : programTypes) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

// The first bytes of a regular file, read without following it into a FIFO
// or a device; false when they cannot be had.
bool readFileHead(const QString &path, QByteArray &head)
{
    // O_NONBLOCK lets the open return at once even if the path names a FIFO without a writer,
    // where a plain open would wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4];
    qsizetype filled = 0;
    // read may deliver less than asked for, so it is repeated until four bytes, the length of the
    // longest signature compared, or the end of the file.
    while (filled < qsizetype(sizeof buffer)) {
        const ssize_t got = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    // The length is given because the buffer has no terminator. An empty file yields an empty head
    // and still counts as read.
    head = QByteArray(buffer, filled);
    return true;
}

// A local path for the text, or empty when it names a URL of another scheme.
// A one-letter scheme is taken as part of a path rather than a URL.
bool localPathOf(const QString &pathOrUrl, QString &path)
{
    // Settled before any URL parsing, so that a "%", "#" or "?" in a file name stays part of the
    // name.
    if (pathOrUrl.startsWith(QLatin1Char('/'))) {
        path = pathOrUrl;
        return true;
    }
    const QUrl url(pathOrUrl, QUrl::StrictMode);
    if (url.isLocalFile()) {
        path = url.toLocalFile();
        return true;
    }
    if (url.isValid() && url.scheme().size() > 1)
        return false;
    path = pathOrUrl;
    return true;
}

bool isOctetStream(const QString &type)
{
    return type.compare(QLatin1String("application/octet-stream"), Qt::CaseInsensitive) == 0;
}

// A program, script or launcher by its name's extension or by its type
// (declared, or registered for the name's extension).
bool isProgramAttachment(const QString &fileName, const QString &contentType)
{
    if (hasProgramExtension(fileName))
        return true;
    const QMimeDatabase database;
    if (!contentType.isEmpty() && isProgramType(database.mimeTypeForName(contentType.toLower())))
        return true;
    // MatchExtension looks at the name only, so the attachment need not have been saved yet.
    return !fileName.isEmpty()
            && isProgramType(database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

// Names and types that try to pass a program off as a document, and
// programs themselves: these are always asked about with the warning.
bool isDeceptiveAttachment(const QString &fileName, const QString &contentType)
{
    // A run of five blanks can push the real extension out of sight, as in "photo.jpg" followed by
    // blanks and ".exe".
    if (fileName.contains(QLatin1String("     ")) || isProgramAttachment(fileName, contentType))
        return true;
    const QString extension = fileExtension(fileName);
    // Cuts off the last extension and looks for another in what is left, so "photo.jpg.png" is
    // caught although neither extension is a program's.
    if (!extension.isEmpty()
        && !fileExtension(fileName.left(fileName.size() - extension.size())).isEmpty())
        return true;
    const QString registered = mimeTypeForExtension(extension);
    // A mismatch counts only when both types say something. A name registered as image/png but
    // declared text/html is deceptive; declared application/octet-stream, it is not.
    return !registered.isEmpty() && !contentType.isEmpty() && !isOctetStream(registered)
            && !isOctetStream(contentType)
            && registered.compare(contentType, Qt::CaseInsensitive) != 0;
}

bool isSafeExtension(const QString &extension)
{
    if (extension.isEmpty())
        return false;
    // Blanks and tabs go from the whole list, so "txt, png" splits into "txt" and "png". Entries
    // have to be spelled just as fileExtension returns an extension, including case.
    QString list = configString(Cfg::SafeExtensions);
    list.remove(QLatin1Char(' '));
    list.remove(QLatin1Char('\t'));
    const QStringList safe = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return safe.contains(extension, Qt::CaseSensitive);
}

} // namespace

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void setDesktopUrlOpener(UrlOpener opener)
{
    desktopUrlOpener() = std::move(opener);
}

bool isExecutableFile(const QString &path)
{
    struct stat info;
    const bool found = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    // Directories are settled first: their execute bits mean search permission, and one named
    // "x.sh" would otherwise count as a program.
    if (found && S_ISDIR(info.st_mode))
        return false;
    // When stat failed, info holds nothing usable, so the mode tests below must not be reached.
    if (hasProgramExtension(path) || !found)
        return true;
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;
    // FIFOs, sockets and devices give false here without being opened; shellOpen turns them away
    // with its own isFile test.
    if (!S_ISREG(info.st_mode))
        return false;
    QByteArray head;
    if (!readFileHead(path, head))
        return true;
    // Spelled as separate characters because in "\x7fELF" the E would be read as part of the hex
    // escape. The array has no terminator, so its sizeof is the four bytes to compare.
    static const char elfMagic[] = {'\x7f', 'E', 'L', 'F'};
    if (head.startsWith("#!") || head.startsWith(QByteArrayView(elfMagic, sizeof elfMagic)))
        return true;
    // The default match mode uses both name and content, which finds program types that neither
    // the extension list nor the two signatures cover.
    return isProgramType(QMimeDatabase().mimeTypeForFile(path));
}

bool shellOpen(const QString &pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return false;
    QString path;
    // The file checks below cannot apply to a URL of another scheme, so it goes to the opener
    // unexamined.
    if (!localPathOf(pathOrUrl, path))
        return openWithDesktop(QUrl(pathOrUrl, QUrl::StrictMode));

    const QFileInfo info(path);
    // Follows the whole chain of links; the result is empty when the end of it does not exist.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return false; // missing, or a link to nothing
    const QFileInfo targetInfo(target);
    if (!targetInfo.isDir()) {
        // The launcher may go by the link's name or by its target's: both
        // must look like data.
        if (!targetInfo.isFile() || isExecutableFile(target)
            || (info.isSymLink() && hasProgramExtension(info.fileName())))
            return false;
    }
    // The opener gets the link's own path, not its target, which is why the link's name had to
    // pass the extension test too.
    return openWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool shellOpenAttachment(const QString &path)
{
    struct stat info;
    // lstat does not follow links, so a link fails the regular-file test. With stat it would pass,
    // and setPermissions would then change the mode of whatever it points to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Has to come before shellOpen, which refuses a file with any execute bit: one saved as 0755
    // passes that test only after becoming 0600. The extension and content tests still apply, so
    // "x.sh" stays refused even after the user agreed.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return shellOpen(path);
}

bool confirmOpenAttachment(QWidget *parent, const QString &fileName, const QString &contentType)
{
    // Worked out first, because a deceptive attachment must skip both shortcuts below.
    const bool deceptive = isDeceptiveAttachment(fileName, contentType);
    const QString extension = fileExtension(fileName);
    if (!deceptive) {
        if (configInt(Cfg::DisabledConfirmations) & kOpenAttachmentConfirmation)
            return true;
        // A name without an extension is judged by the one belonging to its declared type.
        if (isSafeExtension(extension.isEmpty() ? extensionForMimeType(contentType) : extension))
            return true;
    }

    const QString shownName
            = fileName.isEmpty() ? QCoreApplication::translate("MsgViewer", "Untitled") : fileName;
    // The declared type is shown in preference to the one registered for the extension, which only
    // fills in when none was declared.
    QString shownType = contentType.isEmpty() ? mimeTypeForExtension(extension) : contentType;
    if (shownType.isEmpty() || shownType == QLatin1String("application/octet-stream"))
        shownType = QCoreApplication::translate("MsgViewer", "Unknown");

    QString text;
    if (deceptive)
        text = QCoreApplication::translate(
                "MsgViewer",
                "WARNING: This attachment's type may be deceptive - treat with extra care!\n\n");
    text += QCoreApplication::translate(
                    "MsgViewer",
                    "Attachments can contain viruses or cause your computer to perform "
                    "undesirable\nactions without your consent.  Please verify that the "
                    "attachment was sent from\na trusted source and that the details shown below "
                    "don't appear suspicious\nbefore confirming that you want to continue with "
                    "opening this attachment.\n\nFile name: ")
            + shownName + QCoreApplication::translate("MsgViewer", "\nFile type: ") + shownType;

    // Starts false so that nothing is stored unless the dialog sets it. A deceptive attachment
    // gets no checkbox text, since turning the question off would not apply to it.
    bool dontAskAgain = false;
    const bool open = askQuestion(
            parent, text, QCoreApplication::translate("MsgViewer", "&Open"),
            QCoreApplication::translate("MsgViewer", "&Don't Open"),
            deceptive ? QString()
                      : QCoreApplication::translate("MsgViewer", "Don't ask me this again"),
            &dontAskAgain, 2);
    // The option is read again after the dialog, so a bit changed meanwhile is not overwritten
    // with an older value.
    if (dontAskAgain)
        setConfigInt(Cfg::DisabledConfirmations,
                     configInt(Cfg::DisabledConfirmations) | kOpenAttachmentConfirmation);
    return open;
}

void setSoundPlayer(SoundPlayer player)
{
    soundPlayer() = std::move(player);
}

void playSound(const QString &fileName)
{
    if (fileName.isEmpty() || !qApp)
        return;
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        return;
    // The condition tests the std::function itself, so an empty player is skipped rather than
    // called.
    if (const SoundPlayer &player = soundPlayer())
        player(info.absoluteFilePath());
}
