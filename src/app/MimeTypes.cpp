/*
 * Translates between file extensions and MIME types in both directions. Each question goes first
 * to the current registry, which is the system's MIME database unless another one was set, then to
 * a small built-in table, and last to a generic fallback. Keys are lower-cased before either
 * source sees them, and extensions carry their leading dot throughout.
 */
#include "app/MimeTypes.h"

#include "app/TextUtils.h"

#include <QMimeDatabase>

namespace {

struct TableRow
{
    const char *types; // blank-separated, the preferred one first
    const char *extensions;
};

// Answers what the registry does not know; the first type and extension of
// each row are the preferred ones, and the first matching row wins.
const TableRow builtinTable[] = {
        {"text/html", ".html .htm"},
        {"text/css", ".css"},
        {"text/plain", ".txt"},
        {"application/pdf", ".pdf"},
        {"application/postscript", ".ps .eps"},
        {"application/zip", ".zip"},
        {"application/msword", ".doc"},
        {"application/vnd.ms-excel", ".xls"},
        {"application/vnd.ms-powerpoint", ".ppt"},
        {"audio/basic", ".au .snd"},
        {"audio/mpeg audio/x-mpeg", ".mpa"},
        {"image/gif", ".gif"},
        {"image/jpeg", ".jpg .jpeg"},
        {"image/tiff", ".tif .tiff"},
        {"image/png", ".png"},
        {"image/x-ms-bmp image/bmp", ".bmp"},
        {"message/rfc822", ".eml"},
        {"message/news", ".nws"},
        {"video/mpeg", ".mpg .mpeg"},
        {"video/quicktime", ".mov"},
        {"video/x-msvideo", ".avi"},
};

QStringList words(const char *list)
{
    // Splits at every single blank, so a doubled blank in a table row would yield an empty word.
    return QString::fromLatin1(list).split(QLatin1Char(' '));
}

// The first word of the column wanted of the first row whose other column
// holds key.
QString tableLookup(const QString &key, bool keyIsExtension)
{
    for (const TableRow &row : builtinTable) {
        const QStringList keys = words(keyIsExtension ? row.extensions : row.types);
        // Whole words are compared, case-sensitively: ".jpeg" finds the image/jpeg row by its
        // second word, and "image/bmp" gives ".bmp".
        if (keys.contains(key))
            return words(keyIsExtension ? row.types : row.extensions).first();
    }
    return QString();
}

// Not owned: a registry set here must outlive its use. Null selects the system's.
const MimeRegistry *currentRegistry = nullptr;

} // namespace

MimeRegistry::~MimeRegistry() = default;

QString MimeRegistry::contentType(const QString &extension) const
{
    // Only the name decides: the file need not exist, and its content must
    // not sway the answer.
    const QList<QMimeType> types
            = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file") + extension);
    // A name that matches nothing gives an empty list rather than a default type, which lets the
    // caller go on to the table.
    return types.isEmpty() ? QString() : types.first().name();
}

QString MimeRegistry::extension(const QString &mimeType) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid() || type.preferredSuffix().isEmpty())
        return QString();
    return QLatin1Char('.') + type.preferredSuffix();
}

const MimeRegistry &MimeRegistry::current()
{
    static const MimeRegistry system;
    return currentRegistry ? *currentRegistry : system;
}

void MimeRegistry::setCurrent(const MimeRegistry *registry)
{
    currentRegistry = registry;
}

QString mimeTypeForExtension(const QString &extension)
{
    if (extension.isEmpty())
        return QString();
    const QString lower = extension.toLower();
    QString type = MimeRegistry::current().contentType(lower);
    if (type.isEmpty())
        type = tableLookup(lower, true);
    // An unknown extension still gets a type; only an empty one gives the empty text.
    if (type.isEmpty())
        type = QStringLiteral("application/octet-stream");
    return type;
}

QString extensionForMimeType(const QString &mimeType)
{
    if (mimeType.isEmpty())
        return QString();
    const QString lower = mimeType.toLower();
    QString extension = MimeRegistry::current().extension(lower);
    if (extension.isEmpty())
        extension = tableLookup(lower, false);
    // With neither source knowing the type, "text/x-foo" becomes ".txt", while "image/x-foo" stays
    // empty, so callers must expect an empty result.
    if (extension.isEmpty()
        && (lower.startsWith(QLatin1String("message/"))
            || lower.startsWith(QLatin1String("text/"))))
        extension = QStringLiteral(".txt");
    return extension;
}

QString mimeTypeForFileName(const QString &fileName)
{
    // A name whose extension comes out empty gives the empty text, not application/octet-stream.
    return mimeTypeForExtension(fileExtension(fileName));
}
