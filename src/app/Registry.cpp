#include "app/Registry.h"

#include "app/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

// File layout, a plain INI dialect written by this file alone:
//
//   [HKEY_LOCAL_MACHINE\Software\drovantel\Tovrel]
//   InstallDir=sz:/opt/quillomar
//   @=sz:the key's default value
//   Path=expand_sz:${HOME}/mail
//   Blob=hex:00ff10
//
// A section names a root and a key path; a key exists as long as its section
// does, even without values. Each value line holds the value's name ("@" for
// the default value), its type and its data. Names, key paths and text data
// are stored byte for byte as UTF-8 with "\xHH" escapes for control bytes,
// "\" and the few characters that would end the field early, so any value
// (line breaks, null characters, bytes that are not UTF-8) reads back exactly
// as written. Key paths and value names compare without regard to case, as
// the key paths the program shares with installers always have.

int lastRegistryResult = 0;

namespace {

struct RegistryValue
{
    QString name;
    RegistryValueType type = RegistryValueType::String;
    QByteArray data;
};

struct RegistryKey
{
    QString path; // root name, "\" and the key path
    QList<RegistryValue> values;
};

struct RegistryFile
{
    QList<RegistryKey> keys;
};

QString rootName(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                              : QStringLiteral("HKEY_CURRENT_USER");
}

// "Software\\drovantel\Tovrel\" and "Software\drovantel\Tovrel" name the same
// key: empty path components mean nothing.
QString fullKeyPath(RegistryRoot root, const QString &subKey)
{
    QString path = rootName(root);
    const QStringList parts = subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        path += QLatin1Char('\\') + part;
    return path;
}

bool isKeyAtOrBelow(const QString &candidate, const QString &path)
{
    if (candidate.compare(path, Qt::CaseInsensitive) == 0)
        return true;
    return candidate.size() > path.size() && candidate.at(path.size()) == QLatin1Char('\\')
            && candidate.startsWith(path, Qt::CaseInsensitive);
}

QByteArray escapeBytes(const QByteArray &bytes, const char *extra)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u < 0x20 || u == 0x7f || c == '\\' || std::strchr(extra, c)) {
            out += "\\x";
            out += QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes escapeBytes; a broken escape is kept as it stands rather than
// dropping the value around it.
QByteArray unescapeBytes(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int value = text.sliced(i + 2, 2).toByteArray().toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QByteArray encodeName(const QString &name)
{
    if (name.isEmpty())
        return QByteArrayLiteral("@");
    QByteArray escaped = escapeBytes(name.toUtf8(), "=[;#");
    if (escaped.startsWith('@'))
        escaped.replace(0, 1, "\\x40");
    return escaped;
}

QString decodeName(QByteArrayView text)
{
    if (text == "@")
        return QString();
    return QString::fromUtf8(unescapeBytes(text));
}

const char *typeTag(RegistryValueType type)
{
    switch (type) {
    case RegistryValueType::ExpandString:
        return "expand_sz";
    case RegistryValueType::Binary:
        return "hex";
    case RegistryValueType::String:
        break;
    }
    return "sz";
}

QByteArray serialise(const RegistryFile &file)
{
    QByteArray out;
    for (const RegistryKey &key : file.keys) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + escapeBytes(key.path.toUtf8(), "]") + "]\n";
        for (const RegistryValue &value : key.values) {
            out += encodeName(value.name) + '=' + typeTag(value.type) + ':';
            if (value.type == RegistryValueType::Binary)
                out += value.data.toHex();
            else
                out += escapeBytes(value.data, "");
            out += '\n';
        }
    }
    return out;
}

// Lines that cannot be understood are skipped, so one damaged line costs
// only its own value, never the whole registry.
RegistryFile parse(const QByteArray &content)
{
    RegistryFile file;
    RegistryKey *current = nullptr;
    const QList<QByteArray> lines = content.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype end = line.lastIndexOf(']');
            if (end < 1) {
                current = nullptr;
                continue;
            }
            const QString path
                    = QString::fromUtf8(unescapeBytes(QByteArrayView(line).sliced(1, end - 1)));
            current = nullptr;
            for (RegistryKey &key : file.keys) {
                if (key.path.compare(path, Qt::CaseInsensitive) == 0)
                    current = &key;
            }
            if (!current) {
                file.keys.append(RegistryKey{path, {}});
                current = &file.keys.last();
            }
            continue;
        }
        if (!current)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 1)
            continue;
        const QByteArrayView rest = QByteArrayView(line).sliced(equals + 1);
        const qsizetype colon = rest.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView tag = rest.first(colon);
        const QByteArrayView data = rest.sliced(colon + 1);
        RegistryValue value;
        value.name = decodeName(QByteArrayView(line).first(equals));
        if (tag == "sz") {
            value.type = RegistryValueType::String;
            value.data = unescapeBytes(data);
        } else if (tag == "expand_sz") {
            value.type = RegistryValueType::ExpandString;
            value.data = unescapeBytes(data);
        } else if (tag == "hex") {
            value.type = RegistryValueType::Binary;
            value.data = QByteArray::fromHex(data.toByteArray());
        } else {
            continue;
        }
        QList<RegistryValue> &values = current->values;
        const auto same = [&](const RegistryValue &v) {
            return v.name.compare(value.name, Qt::CaseInsensitive) == 0;
        };
        values.removeIf(same);
        values.append(value);
    }
    return file;
}

// A missing file is an empty registry; an unreadable one is an error, so a
// write never replaces a registry it could not read with a nearly empty one.
bool load(RegistryFile &file)
{
    QFile in(registryFilePath());
    if (!in.exists()) {
        file = RegistryFile();
        return true;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        lastRegistryResult = errno ? errno : EACCES;
        return false;
    }
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        lastRegistryResult = EIO;
        return false;
    }
    file = parse(content);
    return true;
}

bool save(const RegistryFile &file)
{
    const QString path = registryFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        lastRegistryResult = errno ? errno : EACCES;
        return false;
    }
    errno = 0;
    if (!writeFileAtomically(path, serialise(file))) {
        lastRegistryResult = errno ? errno : EIO;
        return false;
    }
    lastRegistryResult = 0;
    return true;
}

RegistryKey *findKey(RegistryFile &file, const QString &path)
{
    for (RegistryKey &key : file.keys) {
        if (key.path.compare(path, Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || (c.unicode() < 0x80 && c.isLetter());
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() < 0x80 && c.isDigit());
}

// Expands $NAME and ${NAME}. A reference to a variable that is not set stays
// as written, so a broken path shows what it was meant to be instead of
// silently collapsing into a different directory.
QString expandEnvironment(const QString &text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('$') || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype nameStart = i + 1;
        qsizetype nameEnd = nameStart;
        qsizetype next = 0;
        if (text.at(nameStart) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), nameStart + 1);
            if (close < 0) {
                out += c;
                ++i;
                continue;
            }
            nameStart += 1;
            nameEnd = close;
            next = close + 1;
        } else {
            if (!isNameStart(text.at(nameStart))) {
                out += c;
                ++i;
                continue;
            }
            while (nameEnd < text.size() && isNameChar(text.at(nameEnd)))
                ++nameEnd;
            next = nameEnd;
        }
        const QString name = text.mid(nameStart, nameEnd - nameStart);
        const QByteArray variable = name.toLocal8Bit();
        if (!name.isEmpty() && qEnvironmentVariableIsSet(variable.constData()))
            out += qEnvironmentVariable(variable.constData());
        else
            out += text.mid(i, next - i);
        i = next;
    }
    return out;
}

QString valueText(const RegistryValue &value)
{
    QString text;
    if (value.type == RegistryValueType::Binary) {
        // Raw bytes holding a text are UTF-16, the form writeRegistryString
        // gives a text with a null character in it.
        const QByteArray &data = value.data;
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()),
                                  data.size() / 2);
    } else {
        text = QString::fromUtf8(value.data);
    }
    // A stored text ends at its first null character.
    const qsizetype null = text.indexOf(QChar(0));
    if (null >= 0)
        text.truncate(null);
    return text;
}

} // namespace

QString registryFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/drovantel/registry.ini");
}

bool readRegistryString(RegistryRoot root, const QString &subKey, const QString &valueName,
                        QString &out)
{
    out.clear();
    RegistryFile file;
    if (!load(file))
        return false;
    RegistryKey *key = findKey(file, fullKeyPath(root, subKey));
    if (!key) {
        lastRegistryResult = ENOENT;
        return false;
    }
    for (const RegistryValue &value : key->values) {
        if (value.name.compare(valueName, Qt::CaseInsensitive) != 0)
            continue;
        const QString text = valueText(value);
        out = value.type == RegistryValueType::ExpandString ? expandEnvironment(text) : text;
        lastRegistryResult = 0;
        return true;
    }
    lastRegistryResult = ENOENT;
    return false;
}

bool writeRegistryValue(RegistryRoot root, const QString &subKey, const QString &valueName,
                        RegistryValueType type, const QByteArray &data)
{
    RegistryFile file;
    if (!load(file))
        return false;
    const QString path = fullKeyPath(root, subKey);
    RegistryKey *key = findKey(file, path);
    if (!key) {
        file.keys.append(RegistryKey{path, {}});
        key = &file.keys.last();
    }
    RegistryValue value{valueName, type, data};
    bool replaced = false;
    for (RegistryValue &existing : key->values) {
        if (existing.name.compare(valueName, Qt::CaseInsensitive) == 0) {
            existing = value;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        key->values.append(value);
    return save(file);
}

bool writeRegistryString(RegistryRoot root, const QString &subKey, const QString &valueName,
                         const QString &text)
{
    if (text.contains(QChar(0))) {
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()),
                               text.size() * qsizetype(sizeof(char16_t)));
        return writeRegistryValue(root, subKey, valueName, RegistryValueType::Binary, utf16);
    }
    return writeRegistryValue(root, subKey, valueName, RegistryValueType::String, text.toUtf8());
}

bool deleteRegistryTree(RegistryRoot root, const QString &subKey)
{
    RegistryFile file;
    if (!load(file))
        return false;
    const QString path = fullKeyPath(root, subKey);
    // The root itself cannot go: deleting it would wipe every key the other
    // parts of the program and the installer keep there.
    if (path == rootName(root)) {
        lastRegistryResult = EPERM;
        return false;
    }
    const qsizetype before = file.keys.size();
    file.keys.removeIf([&](const RegistryKey &key) { return isKeyAtOrBelow(key.path, path); });
    if (file.keys.size() == before) {
        // Nothing to delete: the key is gone, which is what the caller wants.
        lastRegistryResult = ENOENT;
        return true;
    }
    return save(file);
}
