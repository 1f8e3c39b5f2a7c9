/*
 * Keeps the settings in one static store and moves them between memory and a text file. A load
 * fills in the defaults, lets the file overwrite the keys it names, and turns to the backup when
 * the main file is missing or lacks its closing "end" line. Setters change the store and mark it
 * dirty; a successful save writes the whole table and clears the mark. Nothing here takes a lock,
 * so threads sharing the store must arrange their own order.
 */
#include "app/Config.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "app/Warnings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Expanded from the same list as Cfg::Key, so a key's number is also its row; every kOptions[key]
// relies on that.
constexpr std::array<ConfigOption, Cfg::KeyCount> kOptions = {{
#define QUILLOMAR_CONFIG_ROW(name, type, defaultText) {#name, ConfigType::type, defaultText},
        QUILLOMAR_CONFIG_KEYS(QUILLOMAR_CONFIG_ROW)
#undef QUILLOMAR_CONFIG_ROW
}};
// The product's 216 keys, the three addresses of its users' list and the
// address of the Message-ID look-up service.
static_assert(kOptions.size() == 220, "the key table has 220 rows");

struct Store
{
    std::array<ConfigValue, Cfg::KeyCount> values;
    bool dirty = false;
    // In seconds since the epoch; 0 lets the next unforced save through.
    qint64 lastSaveAttempt = 0;
};

// Built on first use with empty values, not the defaults: until loadConfig() or
// resetConfigDefaults() has run, getters return 0, false or an empty string.
Store &store()
{
    static Store s;
    return s;
}

QString configTr(const char *text)
{
    return QCoreApplication::translate("Tovrel", text);
}

// A whole decimal number, optionally negative; anything else reads as 0.
int parseWholeNumber(QByteArrayView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // The limit is one above INT_MAX so that "-2147483648" reaches the range check at the end;
        // the same digits without the minus sign give 0 there. Stopping here also keeps value from
        // overflowing, however many digits follow.
        if (value > qint64(INT_MAX) + 1)
            return 0;
    }
    value = negative ? -value : value;
    return value > INT_MAX || value < INT_MIN ? 0 : int(value);
}

// Leaves dirty alone, unlike the public setters. Unusable text does not bring back the default: an
// integer becomes 0, and a boolean is true only for exactly "true", so "True" or "1" gives false.
void setFromText(Cfg::Key key, QByteArrayView text)
{
    ConfigValue &value = store().values[key];
    switch (kOptions[key].type) {
    case ConfigType::Text:
        value.textValue = QString::fromUtf8(text);
        break;
    case ConfigType::Integer:
        value.intValue = parseWholeNumber(text);
        break;
    case ConfigType::Boolean:
        value.boolValue = text == "true";
        break;
    }
}

// Writes a line for every key, changed or not, then the "end" by which readFile() tells a whole
// file from one cut short.
QByteArray serialise()
{
    QByteArray out;
    out.reserve(8192);
    const auto &values = store().values;
    for (int key = 0; key < Cfg::KeyCount; ++key) {
        out += kOptions[key].name;
        out += '=';
        const ConfigValue &value = values[key];
        switch (kOptions[key].type) {
        case ConfigType::Text: {
            QByteArray text = value.textValue.toUtf8();
            // One line per key: a line break would end the value early and
            // turn the rest into a stray line, so it is kept as a blank.
            text.replace('\n', ' ').replace('\r', ' ');
            out += text;
            break;
        }
        case ConfigType::Integer:
            out += QByteArray::number(value.intValue);
            break;
        case ConfigType::Boolean:
            out += value.boolValue ? "true" : "false";
            break;
        }
        out += '\n';
    }
    out += "end\n";
    return out;
}

enum class ReadResult { Missing, Unreadable, Complete, Incomplete };

// Applies each line to the store as it goes, so an Incomplete result has already changed values
// and the caller must deal with them. Missing and Unreadable leave the store as it was. A name
// that occurs twice keeps its last value.
ReadResult readFile(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    *content = file.readAll();

    static const QHash<QByteArray, int> byName = [] {
        QHash<QByteArray, int> h;
        for (int i = 0; i < Cfg::KeyCount; ++i)
            h.insert(QByteArray(kOptions[i].name), i);
        return h;
    }();

    const QByteArrayView data(*content);
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        const bool lastLine = end < 0;
        if (lastLine)
            end = data.size();
        QByteArrayView line = data.sliced(pos, end - pos);
        // Lands beyond the data when the last line has no line feed, which ends the loop.
        pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == "end")
            return ReadResult::Complete;
        // Splits at the first '=', so a value may contain more of them: "WebProxy=a=b" gives
        // "a=b".
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        // Names not in the table are skipped, and the next save drops their lines from the file.
        const auto it = byName.constFind(line.first(equals).toByteArray());
        if (it != byName.cend())
            setFromText(Cfg::Key(*it), line.sliced(equals + 1));
    }
    return ReadResult::Incomplete;
}

// A damaged file with no good backup: moved aside under the name followed
// by ".damaged" (replacing an older one), so that the next save does not
// write the defaults over the user's only copy of the settings.
void keepDamagedFile(const QString &path)
{
    const QString kept = path + QStringLiteral(".damaged");
    if (FileOperations::current().rename(QFile::encodeName(path), QFile::encodeName(kept)) != 0) {
        // Taken straight after the failed rename, before another call can change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        queueWarning(configTr("The configuration file %1 is damaged and could not be kept (%2); the "
                        "default settings are in use")
                             .arg(path, reason));
        return;
    }
    syncDirectory(QFileInfo(path).absolutePath());
    queueWarning(configTr("The configuration file was damaged and has been kept as %1; the default "
                    "settings are in use")
                         .arg(kept));
}

} // namespace

const ConfigOption &configOption(Cfg::Key key)
{
    return kOptions[key];
}

int findConfigKey(QByteArrayView name)
{
    for (int i = 0; i < Cfg::KeyCount; ++i) {
        if (name == kOptions[i].name)
            return i;
    }
    return -1;
}

QString configString(Cfg::Key key)
{
    return store().values[key].textValue;
}

int configInt(Cfg::Key key)
{
    return store().values[key].intValue;
}

bool configBool(Cfg::Key key)
{
    return store().values[key].boolValue;
}

// Marks the store dirty even when the value is the same as before. The result of the save is
// dropped because saveConfig() has then already shown its warning and left the store dirty.
void setConfigString(Cfg::Key key, const QString &value, bool saveNow)
{
    store().values[key].textValue = value;
    store().dirty = true;
    if (saveNow)
        (void)saveConfig(true);
}

void setConfigInt(Cfg::Key key, int value, bool saveNow)
{
    store().values[key].intValue = value;
    store().dirty = true;
    if (saveNow)
        (void)saveConfig(true);
}

void setConfigBool(Cfg::Key key, bool value, bool saveNow)
{
    store().values[key].boolValue = value;
    store().dirty = true;
    if (saveNow)
        (void)saveConfig(true);
}

void setConfigDirty()
{
    store().dirty = true;
}

bool isConfigDirty()
{
    return store().dirty;
}

void resetConfigDefaults()
{
    auto &values = store().values;
    for (int key = 0; key < Cfg::KeyCount; ++key) {
        const ConfigOption &option = kOptions[key];
        ConfigValue &value = values[key];
        switch (option.type) {
        case ConfigType::Text:
            value.textValue = QString::fromLatin1(option.defaultText);
            break;
        case ConfigType::Integer:
            value.intValue = std::atoi(option.defaultText);
            break;
        case ConfigType::Boolean:
            value.boolValue = qstrcmp(option.defaultText, "true") == 0;
            break;
        }
    }
}

// Defaults go in first so that keys the file does not name keep them. A backup load skips that
// step and reads over what the store holds. When neither file exists the result is still true,
// with the defaults in force.
bool loadConfig(bool fromBackup)
{
    if (!fromBackup)
        resetConfigDefaults();
    const QString mainPath = configStorePath();
    // Without a path nothing is read and no warning appears; a normal load has already set the
    // defaults.
    if (mainPath.isEmpty())
        return false;
    const QString path = fromBackup ? mainPath + QStringLiteral(".backup") : mainPath;

    QByteArray content;
    switch (readFile(path, &content)) {
    case ReadResult::Missing:
        if (!fromBackup)
            return loadConfig(true);
        break;
    case ReadResult::Unreadable:
        showWarning(configTr("Unable to read configuration file"));
        return false;
    case ReadResult::Incomplete: {
        if (fromBackup)
            break;
        // No "end": the backup holds the last good values, read over
        // whatever this file did give. Without a complete backup nothing
        // read can be trusted (the file may be cut short or garbage): keep
        // it for the user and go on with the defaults.
        QByteArray backup;
        // This read overwrites the partial values; a key named only in the main file keeps what
        // that file gave.
        switch (readFile(path + QStringLiteral(".backup"), &backup)) {
        case ReadResult::Complete:
            break;
        case ReadResult::Unreadable:
            showWarning(configTr("Unable to read configuration file"));
            return false;
        case ReadResult::Missing:
        case ReadResult::Incomplete:
            // The partial reads have already changed the store, so the defaults must be set again.
            resetConfigDefaults();
            keepDamagedFile(path);
            break;
        }
        break;
    }
    case ReadResult::Complete:
        // Only a file that reached "end" gets here, so a cut-short one cannot replace the last
        // good backup.
        if (!fromBackup && !writeFileAtomicallyIfChanged(path + QStringLiteral(".backup"), content))
            showWarning(configTr("Unable to backup config file"));
        break;
    }
    // This holds after a recovery from the backup too: the main file is not written again until
    // something marks the store dirty.
    store().dirty = false;
    return true;
}

// True does not prove that a write took place: a clean store and an unforced call that comes too
// soon return it as well. After an attempt at second 100, an unforced call at 104 writes nothing
// and leaves the store dirty, while one at 105 writes.
bool saveConfig(bool force)
{
    Store &s = store();
    if (!s.dirty)
        return true;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!force && now - s.lastSaveAttempt < 5)
        return true;
    // Set before the write, so failed attempts count too and unforced calls do not repeat the
    // warning within 5 seconds.
    s.lastSaveAttempt = now;

    const QString path = configStorePath();
    QString error;
    if (path.isEmpty() || !writeFileAtomically(path, serialise(), &error)) {
        if (!error.isEmpty())
            qWarning("Config save failed: %s", qPrintable(error));
        showWarning(configTr("Unable to write configuration file"));
        return false;
    }
    s.dirty = false;
    return true;
}

void resetConfigSaveClock()
{
    store().lastSaveAttempt = 0;
}
