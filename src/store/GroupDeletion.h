#pragma once

#include <QString>

class Account;
class Overview;

// Store-wide operations that remove, recover or look up whole groups (the
// members Group::deleteGroup and Group::rename do the work on one group).

// Deletes, locally only, every group of account with its messages and files
// (the account is being removed or forgets its transfer state). Subgroups
// of other accounts go with their parents; special folders and IMAP folders
// of other accounts are kept at the top level.
void deleteGroupsOfAccount(Account *account);

// Start-up, once the catalogue is read: finishes the deletions a kill cut
// short. A deletion marks the directories of the groups it deletes, then
// writes the catalogue without them, then removes their files; a marked
// directory whose group the catalogue still names was not deleted (the mark
// goes), one it no longer names is removed, and so are the directories set
// aside for removal ("<id>.removed").
void removeFilesOfDeletedGroups();

// Offers every numbered directory in "Groups" that no group owns: added as
// a group (from its "/Group" file), skipped or deleted with its contents,
// as the user answers. False only when "Groups" cannot be had.
bool scanForLostGroups();

// A standalone summary (owned by the caller) of the first stored message
// recorded under messageId whose group still exists and whose summary can
// be built; null when none.
Overview *findOverviewByMessageId(const QString &messageId, bool truncate);
