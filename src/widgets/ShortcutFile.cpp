/*
 * Turns a name-to-shortcut map into tab-separated lines and back, and maps a key scheme's name to
 * its index. The writer puts out the map as it stands; the checking is all in the reader, which
 * passes each text through readsAsKeys and tracks in a second map which name holds each sequence,
 * so that no sequence ends up with two names.
 */
#include "widgets/ShortcutFile.h"

#include "app/SystemUtils.h"

#include <QFileInfo>
#include <QStringList>

bool writeShortcutFile(const QString &path, const QMap<QString, QKeySequence> &map)
{
    QStringList lines;
    lines.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Both values go into one arg call, so a "%2" inside a name is not taken for a
        // placeholder.
        lines.append(QStringLiteral("%1\t%2").arg(it.key(),
                                                 it.value().toString(QKeySequence::NativeText)));
    }
    return writeTextFile(path, lines.join(QLatin1Char('\n')));
}

namespace {

// A hand-edited or damaged file can hold a text that QKeySequence reads as
// unknown keys; such a shortcut would bind nothing the user can press.
bool readsAsKeys(const QString &text, const QKeySequence &sequence)
{
    if (text.isEmpty())
        return true;
    // Text was given but no key came of it: damaged, unlike the empty text above, which means "no
    // shortcut".
    if (sequence.isEmpty())
        return false;
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return false;
    }
    return true;
}

} // namespace

bool readShortcutFile(const QString &path, QMap<QString, QKeySequence> &map)
{
    if (!QFileInfo::exists(path))
        return true;
    map.clear();
    const QStringList lines = readTextFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QMap<QKeySequence, QString> owners;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2 || fields[0].isEmpty())
            continue;
        const QString &text = fields[1];
        const QKeySequence sequence(text, QKeySequence::NativeText);
        if (!readsAsKeys(text, sequence))
            continue;
        const QString &name = fields[0];
        if (!sequence.isEmpty()) {
            // Empty means unowned, as empty names were skipped above. After "a<TAB>F1", a line
            // "b<TAB>F1" empties a and makes b the owner.
            const QString owner = owners.value(sequence);
            if (!owner.isEmpty() && owner != name)
                map[owner] = QKeySequence();
            owners.insert(sequence, name);
        }
        const auto previous = map.constFind(name);
        // The name has moved to another key, so its old one is free again. Without this, "a F1",
        // "a F2", "b F1" would wrongly empty a.
        if (previous != map.cend() && !previous->isEmpty() && *previous != sequence)
            owners.remove(*previous);
        map[name] = sequence;
    }
    return true;
}

int shortcutSchemeIndex(const QString &keymap)
{
    static const char *const names[] = {"classic", "linux", "windows", "macosx"};
    const QString wanted = keymap.toLower();
    for (int i = 0; i < 4; ++i) {
        if (wanted == QLatin1String(names[i]))
            return i;
    }
    return -1;
}
