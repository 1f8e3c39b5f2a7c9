#include "app/DefaultClient.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "app/Registry.h"
#include "app/SafeFile.h"
#include "app/SystemUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace {

const QByteArray &ourId()
{
    static const QByteArray id(DefaultClientDesktopId);
    return id;
}

const QByteArray &defaultGroupName()
{
    static const QByteArray name("Default Applications");
    return name;
}

QString defaultClientTr(const char *text)
{
    return QCoreApplication::translate("DefaultClient", text);
}

// errno after a failed call, or fallback when the call left none behind
// (Qt's file classes do not promise to keep it).
int failureCode(int fallback)
{
    return errno != 0 ? errno : fallback;
}

bool fail(int error)
{
    lastRegistryResult = error;
    return false;
}

// Lines without their '\n'; a last line without one counts as a line too.
QList<QByteArray> splitLines(const QByteArray &content)
{
    if (content.isEmpty())
        return {};
    QList<QByteArray> lines = content.split('\n');
    if (content.endsWith('\n'))
        lines.removeLast();
    return lines;
}

bool groupHeader(const QByteArray &line, QByteArray *name)
{
    const QByteArray text = line.trimmed();
    if (text.size() < 2 || !text.startsWith('[') || !text.endsWith(']'))
        return false;
    *name = text.mid(1, text.size() - 2);
    return true;
}

// The key of a "key=value" line (blanks around '=' are ignored, as desktop
// files allow), or an empty key for comments, blank lines and headers.
QByteArray entryKey(const QByteArray &line, QByteArray *value)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith('#') || text.startsWith('['))
        return {};
    const qsizetype equals = text.indexOf('=');
    if (equals <= 0)
        return {};
    *value = text.mid(equals + 1).trimmed();
    return text.left(equals).trimmed();
}

// Our ID first, then the applications the user had listed, so they stay
// the fallbacks in the order the user chose.
QByteArray valueWithUsFirst(const QByteArray &oldValue)
{
    QByteArray value = ourId() + ';';
    for (const QByteArray &part : oldValue.split(';')) {
        const QByteArray id = part.trimmed();
        if (!id.isEmpty() && id != ourId())
            value += id + ';';
    }
    return value;
}

// A desktop entry string value: backslashes and control characters escaped
// so the value stays on its one line.
QByteArray escapeStringValue(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The program's window icon, "smalllogo", when the icon directory has it.
QString programIconPath()
{
    const QString base = installDirectoryPath(QStringLiteral("icons")) + QStringLiteral("/smalllogo");
    for (const char *extension : {".png", ".svg"}) {
        const QString path = base + QLatin1String(extension);
        if (QFileInfo(path).isFile())
            return QFileInfo(path).absoluteFilePath();
    }
    return {};
}

// Writing through a symbolic link would replace the link with a plain file
// and cut the user's link to their dotfiles; write the file it points at.
QString resolvedMimeAppsListPath()
{
    const QString path = mimeAppsListPath();
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// A missing file reads as empty; an unreadable one is an error, so that a
// registration never replaces a file it could not read.
bool readWholeFile(const QString &path, QByteArray *content, int *error)
{
    content->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = failureCode(EACCES);
        return false;
    }
    errno = 0;
    *content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = failureCode(EIO);
        return false;
    }
    return true;
}

bool makeDirectory(const QString &directory, int *error)
{
    errno = 0;
    if (QDir().mkpath(directory))
        return true;
    *error = failureCode(EACCES);
    return false;
}

bool writeFile(const QString &path, const QByteArray &content, int *error)
{
    if (!makeDirectory(QFileInfo(path).absolutePath(), error))
        return false;
    errno = 0;
    if (writeFileAtomically(path, content))
        return true;
    *error = failureCode(EIO);
    return false;
}

// One registration run; the desktop entry is written once, before the first
// default that names it, so no default ever points at a missing entry.
class Registration
{
public:
    explicit Registration(const QString &programPath) : m_programPath(programPath) { }

    bool makeDefaultFor(const QStringList &mimeTypes)
    {
        int error = 0;
        if (!m_entryWritten) {
            if (!writeFile(desktopEntryPath(), desktopEntryContent(m_programPath), &error))
                return fail(error);
            m_entryWritten = true;
        }
        const QString listPath = resolvedMimeAppsListPath();
        QByteArray oldList;
        if (!readWholeFile(listPath, &oldList, &error))
            return fail(error);
        const QByteArray newList = withDefaultApplication(oldList, mimeTypes);
        if (newList != oldList && !writeFile(listPath, newList, &error))
            return fail(error);
        return true;
    }

private:
    QString m_programPath;
    bool m_entryWritten = false;
};

// The start-up offer. A plain "&No" asks again at the next start, since
// the user may change their mind about the desktop's default; ticking
// "Don't ask me this again" switches the offer off for good (whatever the
// answer, as every avoidable question of the program does), saved at once
// so that it holds even when this run ends abnormally.
bool askToMakeDefault(const QString &question, Cfg::Key askSetting)
{
    bool dontAskAgain = false;
    const bool make = askQuestion(nullptr, question.arg(productName()),
                                  defaultClientTr("&Make Default"), defaultClientTr("&No"),
                                  defaultClientTr("Don't ask me this again"), &dontAskAgain, 1);
    if (dontAskAgain)
        setConfigBool(askSetting, false, true);
    return make;
}

bool isDefaultFor(const QString &mimeType)
{
    QByteArray list;
    int error = 0;
    if (!readWholeFile(resolvedMimeAppsListPath(), &list, &error))
        return false;
    return defaultApplication(list, mimeType) == QLatin1String(DefaultClientDesktopId);
}

} // namespace

QStringList defaultMailMimeTypes()
{
    return {QStringLiteral("x-scheme-handler/mailto"), QStringLiteral("message/rfc822")};
}

QStringList defaultNewsMimeTypes()
{
    return {QStringLiteral("x-scheme-handler/news"), QStringLiteral("x-scheme-handler/nntp")};
}

QString desktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/applications/") + QLatin1String(DefaultClientDesktopId);
}

QString mimeAppsListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/mimeapps.list");
}

QString desktopEntryExec(const QString &programPath)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%'
    // would start a field code and is doubled. The string-value escaping of
    // the whole line (backslashes doubled again) is done when the entry is
    // written.
    QString quoted;
    quoted.reserve(programPath.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted + QStringLiteral(" -url %u");
}

QByteArray desktopEntryContent(const QString &programPath)
{
    QByteArray entry = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=Quillomar\n";
    entry += "Exec=" + escapeStringValue(desktopEntryExec(programPath).toUtf8()) + '\n';
    const QString icon = programIconPath();
    if (!icon.isEmpty())
        entry += "Icon=" + escapeStringValue(icon.toUtf8()) + '\n';
    entry += "Terminal=false\n";
    entry += "MimeType=";
    for (const QString &type : defaultMailMimeTypes() + defaultNewsMimeTypes())
        entry += type.toUtf8() + ';';
    entry += "\nCategories=Network;Email;News;\n";
    return entry;
}

QByteArray withDefaultApplication(const QByteArray &mimeAppsList, const QStringList &mimeTypes)
{
    QList<QByteArray> lines = splitLines(mimeAppsList);

    qsizetype header = -1;
    qsizetype end = lines.size();
    QByteArray name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!groupHeader(lines.at(i), &name))
            continue;
        if (header >= 0) {
            end = i;
            break;
        }
        if (name == defaultGroupName())
            header = i;
    }
    if (header < 0) {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append('[' + defaultGroupName() + ']');
        header = lines.size() - 1;
        end = lines.size();
    }

    for (const QString &type : mimeTypes) {
        const QByteArray key = type.toUtf8();
        bool found = false;
        qsizetype lastEntry = header;
        QByteArray value;
        for (qsizetype i = header + 1; i < end; ++i) {
            const QByteArray lineKey = entryKey(lines.at(i), &value);
            if (lineKey.isEmpty())
                continue;
            lastEntry = i;
            // A key given twice is invalid; keep every copy agreeing with us
            // so no reader can pick a stale one.
            if (lineKey == key) {
                lines[i] = key + '=' + valueWithUsFirst(value);
                found = true;
            }
        }
        if (!found) {
            // After the group's last entry, so blank lines and comments
            // that lead into the next group stay where they were.
            lines.insert(lastEntry + 1, key + '=' + ourId() + ';');
            ++end;
        }
    }
    return lines.join('\n') + '\n';
}

QString defaultApplication(const QByteArray &mimeAppsList, const QString &mimeType)
{
    const QByteArray key = mimeType.toUtf8();
    bool inGroup = false;
    QByteArray name;
    QByteArray value;
    for (const QByteArray &line : splitLines(mimeAppsList)) {
        if (groupHeader(line, &name)) {
            // Only the first such group, the one a registration writes.
            if (inGroup)
                break;
            inGroup = name == defaultGroupName();
            continue;
        }
        if (!inGroup || entryKey(line, &value) != key)
            continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray id = part.trimmed();
            if (!id.isEmpty())
                return QString::fromUtf8(id);
        }
        return {};
    }
    return {};
}

bool registerDefaultClient(bool allUsers)
{
    QString programPath;
    if (!executablePath(programPath))
        return fail(ENOENT);
    Registration registration(programPath);

    // Defaults belong to a user on Linux; the machine-wide lists need root
    // and are overridden by every user's own list anyway.
    if (allUsers)
        return registration.makeDefaultFor(defaultMailMimeTypes())
                && registration.makeDefaultFor(defaultNewsMimeTypes());

    if (!isDefaultMailClient() && configBool(Cfg::AskDefaultMailClient)
        && askToMakeDefault(defaultClientTr("%1 is not currently set up as your default mail client.\n"
                               "Do you want to make it your default?"),
                            Cfg::AskDefaultMailClient)) {
        setAppAsDefaultAll(QStringLiteral("Quillomar"));
        if (!registration.makeDefaultFor(defaultMailMimeTypes()))
            return false;
    }

    if (!isDefaultNewsClient() && configBool(Cfg::AskDefaultNewsClient)
        && askToMakeDefault(defaultClientTr("%1 is not currently set up as your default news client.\n"
                               "Do you want to make it your default?"),
                            Cfg::AskDefaultNewsClient)) {
        setAppAsDefaultAll(QStringLiteral("Quillomar (News)"));
        if (!registration.makeDefaultFor(defaultNewsMimeTypes()))
            return false;
    }
    return true;
}

bool isDefaultMailClient()
{
    return isDefaultFor(defaultMailMimeTypes().constFirst());
}

bool isDefaultNewsClient()
{
    return isDefaultFor(defaultNewsMimeTypes().constFirst());
}

bool setAppAsDefaultAll(const QString &applicationName)
{
    Q_UNUSED(applicationName);
    return false;
}

void showHideIconsMessage()
{
    // The request comes from a control panel that lists installed programs
    // for removal. Linux desktops have no such list to point the user at,
    // and hiding a desktop entry is the package manager's business, so
    // there is nothing useful to say.
}
