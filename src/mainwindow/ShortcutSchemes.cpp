/*
 * Holds the default keys of the program's actions as one constant table and turns one column of it
 * into a list of action names and key sequences. The table has a row per action and a column per
 * scheme, and stays plain text until a scheme is asked for. A lookup checks the scheme number,
 * walks the rows from top to bottom and parses the keys it finds in that column. Nothing is cached
 * or changed between calls, so calls may come in any order.
 */
#include "mainwindow/ShortcutSchemes.h"

#include <QStringList>

namespace {

// Holds only plain character pointers to string literals, so the table needs no Qt object built at
// program start and no cleanup.
struct SchemeRow
{
    // Read as Latin-1 and passed on unchanged; it has to match the action's object name.
    const char *name;
    // The scheme number is the index here, so the column order is part of the interface. A row
    // written with fewer than four keys still compiles, and the missing ones become null. A
    // further scheme needs a larger array, a value in the rows and a wider range check in
    // shortcutScheme together.
    const char *keys[4]; // classic, linux, windows, macosx; null: none
};

// One row per action, in the order the schemes are applied. No scheme gives
// one key to two actions.
const SchemeRow schemeRows[] = {
        {"AddressBook", "Ctrl+Shift+B", nullptr, nullptr, nullptr},
        {"Bounce", "Alt+B", nullptr, nullptr, "Ctrl+Shift+B"},
        {"Calendar", "Ctrl+Shift+H", nullptr, nullptr, nullptr},
        {"Catchup", "Ctrl+Shift+A", nullptr, nullptr, nullptr},
        {"Close", nullptr, "Ctrl+W", nullptr, "Ctrl+W"},
        {"Copy", "Ctrl+C", "Ctrl+C", "Ctrl+C", "Ctrl+C"},
        {"CopyMessage", "Ctrl+Shift+C", nullptr, "Ctrl+Shift+C", nullptr},
        {"CorrectJunk", "Alt+J", "J", "Ctrl+Alt+J", "Ctrl+Shift+J"},
        {"CreateFolder", "Ctrl+N", nullptr, nullptr, nullptr},
        {"Cut", "Ctrl+X", "Ctrl+X", "Ctrl+X", "Ctrl+X"},
        {"DeleteFolder", "Ctrl+Shift+D", "Ctrl+Shift+Del", nullptr, nullptr},
        {"DeleteMessage", "Ctrl+D", "Del", "Ctrl+D", "Ctrl+Backspace"},
        {"DeriveSender", nullptr, nullptr, nullptr, "Ctrl+Y"},
        {"EditMessage", "Ctrl+E", "E", "Ctrl+T", nullptr},
        {"EmptyWaste", "Ctrl+Shift+E", nullptr, nullptr, nullptr},
        {"Exit", nullptr, "Ctrl+Q", nullptr, "Ctrl+Q"},
        {"ExpandContract", "Ctrl+Shift+P", "Ctrl+.", "Ctrl+.", nullptr},
        {"Expunge", "Ctrl+Shift+X", nullptr, nullptr, nullptr},
        {"FindNext", "F3", "F3", "F3", "Ctrl+G"},
        {"FindText", "Ctrl+F", "Ctrl+F", "Ctrl+Shift+F", "Ctrl+F"},
        {"FlagMessage", "Ctrl+G", nullptr, nullptr, "Ctrl+Shift+L"},
        {"Followup", "Alt+G", "R", "Ctrl+G", "Ctrl+Shift+G"},
        {"FollowupCC", "Alt+C", nullptr, nullptr, nullptr},
        {"Forward", "Alt+W", "Shift+F", "Ctrl+F", "Ctrl+Shift+F"},
        {"ForwardAttachment", "Alt+A", "F", nullptr, nullptr},
        {"GlobalLog", "Ctrl+Shift+L", nullptr, nullptr, nullptr},
        {"KillDescendants", nullptr, "Ctrl+K", "Ctrl+Shift+K", nullptr},
        {"KillSender", "Ctrl+Shift+K", "Shift+K", "Shift+K", nullptr},
        {"KillSubject", "Ctrl+K", "K", "Ctrl+K", nullptr},
        {"LaunchURL", "Ctrl+L", nullptr, nullptr, nullptr},
        {"MarkRead", "Ctrl+Q", "D", "Ctrl+Q", nullptr},
        {"MarkUnread", "Ctrl+Shift+Q", "U", "Ctrl+U", "Ctrl+Shift+U"},
        {"MoveMessage", "Ctrl+Shift+V", nullptr, nullptr, nullptr},
        {"NextMessage", "Ctrl+.", "N", "Ctrl+>", nullptr},
        {"NextThread", "Ctrl+Shift+.", "Shift+N", "Ctrl+Shift+>", nullptr},
        {"OpenMessage", "Ctrl+O", "Ctrl+O", "Ctrl+O", "Ctrl+O"},
        {"Options", nullptr, nullptr, nullptr, "Ctrl+,"},
        {"Paste", "Ctrl+V", "Ctrl+V", "Ctrl+V", "Ctrl+V"},
        {"PostNews", "Ctrl+Shift+N", "Ctrl+Shift+N", "Ctrl+Shift+N", "Ctrl+Alt+N"},
        {"PreviousMessage", "Ctrl+,", "P", "Ctrl+<", nullptr},
        {"PreviousThread", "Ctrl+Shift+,", "Shift+P", "Ctrl+Shift+<", nullptr},
        {"Print", "Ctrl+P", "Ctrl+P", "Ctrl+P", "Ctrl+P"},
        {"Properties", "Alt+Enter", "Alt+Enter", "Alt+Enter", nullptr},
        {"Refresh", "F5", "F5", "F5", "F5"},
        {"RenameFolder", "Ctrl+Shift+R", nullptr, nullptr, nullptr},
        {"ReplaceText", "Ctrl+H", "Ctrl+H", "Ctrl+H", nullptr},
        {"Reply", "Ctrl+R", "A", "Ctrl+R", "Ctrl+R"},
        {"ReplyAll", "Alt+R", "G", "Ctrl+Shift+R", "Ctrl+Shift+R"},
        {"RequestBody", "Ctrl+B", "B", "Ctrl+B", nullptr},
        {"ResendMail", "Alt+L", nullptr, nullptr, nullptr},
        {"ResendNews", "Alt+N", nullptr, nullptr, nullptr},
        {"RewrapParagraph", "Ctrl+W", "Ctrl+\\", "Ctrl+W", "Ctrl+\\"},
        {"Rot13", "Ctrl+Shift+Z", nullptr, nullptr, nullptr},
        {"Save", "Ctrl+S", "Ctrl+S", "Ctrl+S", "Ctrl+S"},
        {"Search", "Ctrl+Shift+F", "F4", "Ctrl+E", "Ctrl+Alt+F"},
        {"SelectAll", "Ctrl+A", "Ctrl+A", "Ctrl+A", "Ctrl+A"},
        {"SendCancel", "Alt+X", nullptr, nullptr, nullptr},
        {"SendMail", "Ctrl+Shift+M", "Ctrl+N", "Ctrl+N", "Ctrl+N"},
        {"ShowImages", "Ctrl+Shift+I", nullptr, nullptr, nullptr},
        {"Supersede", "Alt+S", nullptr, nullptr, nullptr},
        {"Tidy", "Ctrl+Shift+T", nullptr, nullptr, nullptr},
        {"ToggleAllGroups", "Ctrl+Shift+J", nullptr, nullptr, nullptr},
        {"ToggleAllMessages", "Ctrl+J", nullptr, nullptr, nullptr},
        {"TransferAll", "F9", "F9", "Ctrl+M", "Ctrl+Shift+N"},
        {"TransferStatus", "Ctrl+Shift+W", nullptr, nullptr, nullptr},
        {"UndeleteMessage", "Ctrl+U", nullptr, "Ctrl+Shift+D", nullptr},
        {"UnflagMessage", "Ctrl+Shift+G", nullptr, nullptr, nullptr},
        {"UserManual", nullptr, "F1", "F1", "Ctrl+?"},
        {"UUDecode", "Ctrl+Shift+U", nullptr, nullptr, nullptr},
        {"ViewSource", "Ctrl+Shift+S", "V", "Alt+Shift+H", nullptr},
        {"YDecode", "Ctrl+Shift+Y", nullptr, nullptr, nullptr},
};

} // namespace

// Builds a new list on each call, which the caller owns. For CorrectJunk, scheme 1 yields "J" and
// scheme 3 yields "Ctrl+Shift+J".
QList<QPair<QString, QKeySequence>> shortcutScheme(int scheme)
{
    QList<QPair<QString, QKeySequence>> entries;
    // The number indexes keys directly below, so -1 or 4 would read outside the array.
    if (scheme < 0 || scheme > 3)
        return entries;
    for (const SchemeRow &row : schemeRows) {
        // An action without a key is left out rather than listed with an empty sequence: Bounce
        // appears for schemes 0 and 3 but not for 1 and 2. PortableText keeps the parsing
        // independent of the user's language; on macOS, Qt by default takes "Ctrl" in it as the
        // Command key.
        if (const char *key = row.keys[scheme])
            entries.append({QLatin1String(row.name),
                            QKeySequence(QLatin1String(key), QKeySequence::PortableText)});
    }
    return entries;
}
