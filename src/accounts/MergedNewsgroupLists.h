#pragma once

#include <QString>
#include <QStringList>

class Account;

// The newsgroups of every news account together, as the newsgroup
// subscription window shows them: "Newsgroups" (every group) and
// "NewNewsgroups" (the groups announced as new) in the configuration
// directory, each merged from the accounts' own lists of that kind.
//
// Layout of both files:
//
//   entry LF entry LF ... LF entry          no line feed after the last
//   entry := name | name SP description
//
// - UTF-8 without a byte-order mark; no header and no closing line; an
//   empty line is skipped when reading.
// - A name holds no blank and no control character; the description is
//   the rest of the line and never holds a control character.
// - Entries are sorted by the UTF-16 code values of the whole entry, so a
//   bare name sorts before the same name with a description.
// - No name appears twice. Of the entries the accounts give for one name
//   the first in that order stays: the bare name, else the smallest
//   description. Within one account's list a bare line beside a described
//   line of the same name is the server's full listing naming every group
//   again after the described ones; it is not a source without a
//   description and does not hide that account's description.
//
// A merged file is current while it exists, holds at least one byte and
// no news account's list of that kind was modified at or after its time
// (for "Newsgroups", which holds the new groups too, neither of its
// lists); otherwise the next load rebuilds it. A list with the same time
// may have been written after the merge: two accounts' fetches ending
// within one clock tick would otherwise leave the second's groups out. A
// deleted list makes no file stale. It is rewritten atomically
// (app/SafeFile), and both files are deleted when a news account is
// added, removed or pointed at another server, so no group of a server
// left behind stays offered.
class MergedNewsgroupLists
{
public:
    enum class Kind { All, New };

    // "Newsgroups" or "NewNewsgroups".
    static QString fileName(Kind kind);
    // The file's path in the configuration directory; empty after the
    // directory's own warning when it cannot be made.
    static QString filePath(Kind kind);
    static bool isCurrent(Kind kind);

    // Fills the entries of both lists, each read from its merged file when
    // that is current and rebuilt from the accounts' lists otherwise. The
    // all list holds the new groups too. False after a warning; the lists
    // then hold what was read so far.
    static bool load(QStringList &allEntries, QStringList &newEntries);

    // Forgets the new groups: deletes the merged "NewNewsgroups" and every
    // news account's own one. False after a warning, or when the
    // configuration directory cannot be made; nothing is deleted after
    // the merged file could not be.
    static bool catchUp();

    // Deletes both merged files, so the next load merges afresh.
    static void forget();

    // The entries of one account's list (its new groups only, or its full
    // list and then its new groups) in the merged files' entry form,
    // appended to into; false when the account code reported a failure.
    static bool appendAccountList(const Account *account, bool newOnly, QStringList &into);
    // Sorts entries and keeps the first entry of each name (see above).
    static void sortAndMerge(QStringList &entries);
    // The length of an entry's name: up to its first blank or control
    // character.
    static qsizetype nameLength(const QString &entry);
};
