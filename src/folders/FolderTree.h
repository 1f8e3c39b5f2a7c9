#pragma once

class Account;
class Group;

// Every open folder tree adds a group the store has just created and
// follows its groupUpdated and groupTypeUpdated signals. No folder tree
// exists yet, so there is nobody to tell.
void addGroupToFolderTrees(Group *group);
// Every open folder tree adds the subtree of an account that has just been
// created (an online IMAP account's folders). Nobody to tell yet.
void addAccountToFolderTrees(Account *account);
