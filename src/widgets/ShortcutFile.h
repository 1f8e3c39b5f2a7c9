#pragma once

#include <QKeySequence>
#include <QMap>
#include <QString>

// The keyboard-shortcut files of the windows ("ShortcutsMain",
// "ShortcutsSend", "ShortcutsCalendar"): one "name<TAB>sequence" line per
// entry of the window's name-to-sequence map, in the map's key order (by
// UTF-16 code units, capitals first), lines joined by LF with none after the
// last. The sequence is the native text QKeySequence gives ("Ctrl+Shift+M"),
// empty when the action has no shortcut.

// Writes the whole file atomically; false when it could not be written.
[[nodiscard]] bool writeShortcutFile(const QString &path, const QMap<QString, QKeySequence> &map);

// A missing file leaves map as it was. Otherwise map is cleared and filled
// from the lines: a line without TAB, with an empty name or with a sequence
// that does not read back as keys is skipped; the later of two lines for one
// name wins; a key given to two names stays with the later line and the
// earlier name is left without one. Always true.
bool readShortcutFile(const QString &path, QMap<QString, QKeySequence> &map);

// The default key scheme the DefaultKeymap text names, compared without
// regard to case: 0 "classic", 1 "linux", 2 "windows", 3 "macosx"; -1 when
// it names none (then no defaults apply). Every window's table of default
// keys has a column per scheme in this order.
int shortcutSchemeIndex(const QString &keymap);
