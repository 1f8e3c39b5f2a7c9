#pragma once

#include <QList>

class Group;

// Store-wide operations on the registry of groups (see Group's registry
// members for the registry itself).

// The store loader of the start-up: the catalogue, then the message-ID
// database. False only after the failing loader's message.
bool loadMessageStore();

// Makes sure the inbox, waste basket, outbox, drafts, sent mail, sent news
// and junk folders exist, in that order (so a new configuration gives them
// ids 1 to 7). False as soon as one of them could not be had.
bool ensureDefaultFolders();

// Every group in registry order; with sorted, the registry is first sorted
// in tree order.
QList<Group *> allGroups(bool sorted);

// The ids of every group in registry order. Walks that let events through
// (boxes, processEvents) take these and look each group up again, since a
// group may be deleted meanwhile.
QList<int> registryIds();

// Sets the parent of every IMAP group from its name: the longest proper
// prefix, cut at the account's hierarchy delimiter, that names an IMAP group
// of the same account; the top level when none does. With emitSignals,
// each group whose parent changed emits groupReparented.
void reparentImapFolders(bool emitSignals);
