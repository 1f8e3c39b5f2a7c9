#include "app/MessageFileName.h"

#include "app/FileUtils.h"
#include "app/TextUtils.h"

QString messageFileName(const QString &text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        // Control characters never reach the file system; safeFileName
        // below turns the separators into "-".
        if (c.category() == QChar::Other_Control || c == QChar(0))
            name.append(QLatin1Char('_'));
        else
            name.append(c);
    }
    name = safeFileName(name.trimmed());
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("."));
    // Cut at a character boundary so the UTF-8 form fits.
    while (name.toUtf8().size() > MessageFileNameMaximumBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // Blanks that are not spaces (U+00A0 and kin) survive safeFileName, and
    // trimming them can bare a dot again: strip both until neither is left.
    for (qsizetype length = -1; length != name.size();) {
        length = name.size();
        name = name.trimmed();
        while (name.startsWith(QLatin1Char('.')))
            name.remove(0, 1);
    }
    return name.isEmpty() ? QStringLiteral("message") : withoutLeadingDash(name);
}

QString &lastMessageExportDirectory()
{
    static QString directory;
    if (directory.isEmpty())
        directory = defaultDirectory();
    return directory;
}
