#pragma once

#include "store/MessageRef.h"

#include <QList>
#include <QString>

#include <memory>

class Group;
class Overview;

// The message-ID database: for every Message-ID seen, where messages with
// that ID are stored. Two files in the configuration directory:
//
// "MsgIDs", the journal and the authority: UTF-8 text, one line per recorded
// location, "<key> (<group id>,<article>)" ended by LF (readers accept
// several blank-separated locations on a line). Appended as messages are
// stored; shortened to live locations by the daily expiry.
//
// "MsgIDIndex", a snapshot of the in-memory tables, QDataStream at Qt_4_8
// (big-endian, strings as a 32-bit byte count or 0xFFFFFFFF for null, then
// UTF-16BE):
//   quint32 counter (the last record number issued)
//   quint32 n, then n x (QString key, quint32 record) in descending key order
//   quint32 m, then m x record in descending record-number order:
//     quint32 record, quint32 k, k x MessageRef (qint32 group id, qint32
//     article), quint32 reserved, quint32 j, j x quint32 reserved list
// Written through "MsgIDIndex~", fsynced and renamed; while it is read at
// start-up it is named "MsgIDIndex.crash", so a crash during the read makes
// the next start rebuild from the journal.
//
// The key of an ID is its text up to the first blank, without a surrounding
// "<" and ">". Look-ups are hashed; the ordered form exists only in the file.

// Start-up: reads the snapshot, or rebuilds from the journal when the
// snapshot is missing, was being read during a crash, or is damaged. False
// only after its message (start-up then fails).
bool loadMessageIdDatabase();

// Records (group, article) under id; with writeThrough also appends the
// journal line, in the file before this returns. An empty id does nothing.
// False only when the journal cannot be opened or written; the tables keep
// the new location.
bool addMessageId(const QString &id, Group *group, int article, bool writeThrough);

// True and the id's locations when the id is known (true with none for an
// empty id); false otherwise.
bool lookupMessageId(const QString &id, QList<MessageRef> &locations);

// The id's locations, empty when unknown.
QList<MessageRef> findMessagesById(const QString &id);

// The summary of the first stored copy of id that is live and has an
// overview line (locations left behind by deletions are passed over); null
// when none.
std::unique_ptr<Overview> findSummaryById(const QString &id);

// Whether a message with this id is already stored: a location counts when
// its message is live, lies in a newsgroup when newsOnly, and is not a
// header-only copy unless countHeaderOnly. An empty id counts as stored.
bool isDuplicateMessage(const QString &id, bool countHeaderOnly, bool newsOnly);

// The stored header-only copies that a complete message with this id,
// fetched by account accountId (0 for none), replaces: live, header-only,
// in a group that is not an IMAP group, and stored for the same account. A
// message from one account never deletes another account's copies.
QList<MessageRef> replaceableHeaderOnlyCopies(const QString &id, int accountId);

// Writes the snapshot when the tables changed: at once with force, else
// only after 10 seconds without journal appends, look-ups or writes. False
// after "Unable to write ID hash table"; the tables stay marked changed so
// the next flush tries again.
bool writeMessageIdIndex(bool force);
// Whether the tables hold more than the snapshot on disk (the journal has
// it all the same).
bool messageIdIndexChanged();

// Rebuilds the tables from the journal (live locations only) and writes the
// snapshot; record numbers continue from the counter.
bool rebuildMessageIdIndex();

// Rewrites the journal without the lines of vanished groups, of articles
// below their group's lowest live number and, with checkDeleted, of deleted
// messages; then rebuilds.
bool expireMessageIds(bool checkDeleted);

// Empties the tables and deletes both files (the counter is kept).
bool clearMessageIdDatabase();

// For tests: forgets the in-memory state (tables, counter, marks) and
// closes the journal, as at a fresh start.
void resetMessageIdDatabase();
// For tests: the last record number issued and the changed mark.
quint32 messageIdCounter();
bool isMessageIdIndexChanged();
