/*
 * Turns icon names into icons and pixmaps through one table shared by the whole program.
 * Registration fills the table with aliases, built-in pictures and greyed copies; a look-up then
 * tries the icon files first and the stored pictures last, and keeps what it finds. Pixmaps are
 * handed out as pointers into the table, which goes on owning them. Changing the icon directory
 * empties the table, so the icons have to be registered again afterwards.
 */
#include "widgets/IconRegistry.h"

#include "app/SystemUtils.h"
#include "store/GroupNaming.h"
#include "widgets/BuiltinIcons.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// Used when namedPixmap is given no size, and for the greyed copies.
const QSize defaultIconSize(18, 18);

// QSize has no order of its own, which a map key needs. Width decides first, then height: 18 x 18
// comes before 18 x 24, and both before 24 x 10.
struct SizeLess
{
    bool operator()(const QSize &a, const QSize &b) const
    {
        return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
    }
};

using SizedPixmaps = std::map<QSize, std::unique_ptr<QPixmap>, SizeLess>;

struct IconTable
{
    // Unset until iconDirectory first looks it up; an empty string is a finished look-up, not an
    // unset one.
    std::optional<QString> directory;
    QMap<QString, QString> aliases;
    // A null pointer remembers a PNG file that did not decode.
    std::unordered_map<QString, std::unique_ptr<QPixmap>> pixmaps;
    // Holds only icons that were found; a name without one is looked for again each time.
    QHash<QString, QIcon> icons;
    std::unordered_map<QString, SizedPixmaps> sized;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
IconTable &registry()
{
    static IconTable r;
    return r;
}

// Replaces the picture in place when the name already has one, so a
// pointer handed out earlier stays valid and shows the new picture.
void storePixmap(const QString &name, const QPixmap &pixmap)
{
    std::unique_ptr<QPixmap> &entry = registry().pixmaps[name];
    if (entry)
        *entry = pixmap;
    else
        entry = std::make_unique<QPixmap>(pixmap);
}

// Gives the full path only when a regular file is there, otherwise an empty string. The extension
// includes its dot.
QString iconFilePath(const QString &fileName, const char *extension)
{
    const QString directory = iconDirectory();
    // An unknown directory must not turn into a look-up at the file system
    // root.
    if (directory.isEmpty() || fileName.isEmpty())
        return QString();
    const QString path = directory + QLatin1Char('/') + fileName + QLatin1String(extension);
    return QFileInfo(path).isFile() ? path : QString();
}

// One level means that "forwards" shows the file "forward", although "forward" as a name is itself
// an alias of "forwardmessage".
struct Alias
{
    const char *name;
    const char *fileName;
};

// Names the program asks for, and the icon file each one shows. An alias is
// followed one level only.
const Alias aliasTable[] = {
        {"addbutton", "add"},
        {"addrbook", "people"},
        {"backwards", "backward"},
        {"blankgroup", "blank"},
        {"bulletedlist", "bulletlist"},
        {"bounce", "bouncemessage"},
        {"calendar1", "dayview"},
        {"calendar14", "fortnightview"},
        {"calendar7", "weekview"},
        {"calendar31", "monthview"},
        {"contact", "person"},
        {"copymsg", "copymessage"},
        {"crossbutton", "cross"},
        {"deletemsg", "deletemessage"},
        {"dopost", "replynews"},
        {"dosend", "replymail"},
        {"editcopy", "copy"},
        {"editcut", "cut"},
        {"editmsg", "editmessage"},
        {"editpaste", "paste"},
        {"editredo", "redo"},
        {"editundo", "undo"},
        {"filemsg", "movemessage"},
        {"filesave", "save"},
        {"followup", "replynews"},
        {"forward", "forwardmessage"},
        {"forwards", "forward"},
        {"groupcontact", "people"},
        {"listmode", "unreadallgroups"},
        {"mailnews", "togglemailnews"},
        {"markflag", "flaggedletter"},
        {"markread", "openletter"},
        {"message", "envelope"},
        {"messagem", "envelopeattachment"},
        {"messager", "letter"},
        {"messagemr", "letterattachment"},
        {"newsbatch", "cabinet"},
        {"nextthread", "fastforward"},
        {"nopgp", "pgpoff"},
        {"numberedlist", "numberlist"},
        {"offlineerr", "offlineerror"},
        {"onlineerr", "onlineerror"},
        {"postnews", "writenews"},
        {"prevthread", "rewind"},
        {"printer", "print"},
        {"readmode", "letterenvelope"},
        {"reply", "replymail"},
        {"search", "searchfolder"},
        {"selectsig", "signature"},
        {"sendmail", "writemail"},
        {"spellcheck", "spelling"},
        {"subscribe", "subscription"},
        {"textbold", "bold"},
        {"textcentre", "justifycentre"},
        {"textitalic", "italic"},
        {"textjustify", "justifyfull"},
        {"textleft", "justifyleft"},
        {"textright", "justifyright"},
        {"textunderline", "underline"},
        {"threadmenu", "thread"},
        {"togglereadmode", "letterenvelope"},
        {"unread", "envelope"},
        {"url", "bookmark"},
        {"smforwards", "forward"},
        {"smbackwards", "backward"},
        {"mbox", "inbox"},
        {"newsgroup", "newspaper"},
};

struct Faded
{
    const char *name;
    // A name looked up like any other, through aliases and files, not a file name.
    const char *source;
};

// After the aliases: "mbox" and "newsgroup" reach their files through them.
const Faded fadedTable[] = {
        {"fadefolder", "folder"}, {"fadembox", "mbox"},  {"fadenewsgroup", "newsgroup"},
        {"nomail", "mbox"},       {"noqueue", "outbox"}, {"messageh", "envelope"},
};

// The store names the pictures of its group types; whatever links the
// registry in draws them from here.
[[maybe_unused]] const bool groupPicturesRegistered = [] {
    // Passes functions instead of pictures: this runs during static initialisation, before the GUI
    // application that a QPixmap needs exists.
    setGroupPictures({[](const QString &name) { return namedIcon(name); },
                      [](const QString &name, const QSize &size) { return namedPixmap(name, size); }});
    return true;
}();

} // namespace

bool loadIcons()
{
    return registerIcons();
}

bool registerIcons()
{
    if (!registerIcon(lockedXpm, QStringLiteral("locked"), QString())
        || !registerIcon(slashXpm, QStringLiteral("slash"), QString()))
        return false;
    for (const Alias &alias : aliasTable) {
        if (!registerIcon(nullptr, QLatin1String(alias.name), QLatin1String(alias.fileName)))
            return false;
    }
    for (const Faded &faded : fadedTable) {
        if (!registerFadedIcon(QLatin1String(faded.name), QLatin1String(faded.source)))
            return false;
    }
    return true;
}

// With no file name the name becomes its own alias, so a file of that name in the icon directory
// wins over the built-in picture. An icon that namedIcon has already cached under the name stays
// in use, so register before the first look-up.
bool registerIcon(const char *const *xpm, const QString &name, const QString &fileName)
{
    registry().aliases.insert(name, fileName.isEmpty() ? name : fileName);
    if (xpm)
        storePixmap(name, QPixmap(xpm));
    return true;
}

// The grey copy is what namedIcon falls back on when the name has no file of its own. A source
// without a picture stores a null pixmap; the pointer can be dereferenced regardless, as
// namedPixmap does not return null.
bool registerFadedIcon(const QString &name, const QString &source)
{
    const QPixmap *pixmap = namedPixmap(source, defaultIconSize);
    storePixmap(name, greyPixmap(*pixmap));
    return true;
}

QPixmap greyPixmap(const QPixmap &source)
{
    if (source.isNull())
        return QPixmap();
    // Unpremultiplied, so the grey comes from the true colour of
    // translucent pixels.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // The weights add up to 32, so white stays 255 and greys keep their value; pure red
            // becomes 11 * 255 / 32 = 87.
            const int grey = (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32;
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
        }
    }
    return QPixmap::fromImage(image);
}

QString iconDirectory()
{
    std::optional<QString> &directory = registry().directory;
    if (!directory)
        directory = installDirectoryPath(QStringLiteral("icons"));
    return *directory;
}

// Destroys the stored pixmaps, so pointers got earlier from loadPixmap or namedPixmap must not be
// used after this call.
void setIconDirectory(const QString &path)
{
    IconTable &r = registry();
    r.directory = path;
    r.aliases.clear();
    r.pixmaps.clear();
    r.icons.clear();
    r.sized.clear();
}

const QMap<QString, QString> &iconAliases()
{
    return registry().aliases;
}

// A PNG file is preferred to an SVG file of the same name.
QIcon iconFromFile(const QString &fileName)
{
    QString path = iconFilePath(fileName, ".png");
    if (path.isEmpty())
        path = iconFilePath(fileName, ".svg");
    return path.isEmpty() ? QIcon() : QIcon(path);
}

// Stored pictures come before the PNG file, and neither aliases nor SVG files are considered. The
// table owns the result; null means no file, or one that did not decode.
QPixmap *loadPixmap(const QString &name)
{
    auto &pixmaps = registry().pixmaps;
    const auto found = pixmaps.find(name);
    if (found != pixmaps.end())
        return found->second.get();
    const QString path = iconFilePath(name, ".png");
    if (path.isEmpty())
        return nullptr;
    QPixmap pixmap(path);
    // The entry is made even when decoding failed, so the next call finds the null pointer and
    // does not read the file again. A missing file leaves no entry and is looked for each time.
    std::unique_ptr<QPixmap> &entry = pixmaps[name];
    if (!pixmap.isNull())
        entry = std::make_unique<QPixmap>(pixmap);
    return entry.get();
}

QIcon namedIcon(const QString &name)
{
    IconTable &r = registry();
    const auto cached = r.icons.constFind(name);
    if (cached != r.icons.cend())
        return *cached;

    QIcon icon;
    const auto alias = r.aliases.constFind(name);
    if (alias != r.aliases.cend())
        icon = iconFromFile(*alias);
    // A name registered without a file name is its own alias: its file has
    // just been looked for.
    if (icon.isNull() && (alias == r.aliases.cend() || *alias != name))
        icon = iconFromFile(name);
    // Built-in and greyed pictures are reached here, under the name itself and not its alias.
    if (icon.isNull()) {
        if (const QPixmap *pixmap = loadPixmap(name))
            icon = QIcon(*pixmap);
    }
    if (!icon.isNull())
        r.icons.insert(name, icon);
    return icon;
}

QPixmap *namedPixmap(const QString &name, const QSize &size)
{
    // Only a default-constructed QSize, which is -1 x -1, asks for the default; 0 x 0 is taken as
    // given.
    const QSize wanted = size == QSize() ? defaultIconSize : size;
    const QIcon icon = namedIcon(name);
    // The key is the size asked for, though QIcon may deliver a smaller picture. A name without an
    // icon gets a null pixmap, which is kept for that size like any other.
    std::unique_ptr<QPixmap> &entry = registry().sized[name][wanted];
    if (!entry)
        entry = std::make_unique<QPixmap>(icon.pixmap(wanted, QIcon::Normal, QIcon::Off));
    return entry.get();
}
