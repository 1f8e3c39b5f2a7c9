#pragma once

#include <QString>

// The folder catalogue "Groups/Index" in the configuration directory, with
// its ".backup" copy, and each group's small files in "Groups/<id>".
//
// "Groups/Index" is UTF-8 text with LF line ends:
//   line 1      highestGroupId in decimal
//   one line    per group in registry order: the name, then for each field
//               a TAB, its one-letter tag and its value, in this order:
//               G id, T type, N messages, L lowest article, U unread,
//               H highest article, A account id, E tidy days, M flagged,
//               F flags (unsigned), P parent id, I identity id,
//               X tidy target id, C columns, O sort, R grouping,
//               D deadline seconds, S sound, Z signature name,
//               t extra text.
//               S, Z and t are written with escapeField between double
//               quotes. The name, C, O and R are written as they are,
//               unless one of them holds a TAB, CR or LF: then the line
//               ends with one more field "e1", and those four are written
//               with escapeField (see catalogueLine for why).
//   last line   "end"; a file without it is damaged and the backup is read.
//
// "Groups/<id>/Group": three lines, the name, the type and the account id
// (0 for none); enough to recover a group whose catalogue line is lost.
// "Groups/<id>/IMAP" (IMAP groups only): two lines, the folder's
// UIDVALIDITY and the highest UID fetched.

class Group;

// Writes the catalogue when it changed, and the IMAP details of every IMAP
// group. The rewrite is atomic; false when it failed, and the catalogue
// then stays marked changed so the next flush tries again.
bool writeGroupsIndex();

// Rebuilds the registry from the catalogue (or, with fromBackup, from its
// ".backup"); a damaged catalogue gives way to its backup. Ends with the
// IMAP parent links rebuilt, the default folders made and the registry in
// tree order. False only after its message ("Unable to read groups file").
bool readGroupsIndex(bool fromBackup);

// The "/Group" path of the group with that id, for directories the
// catalogue has lost; empty when the directory cannot be made.
QString groupFilePathForId(int id);

// One catalogue line of group, without the line end.
QString catalogueLine(const Group *group);
