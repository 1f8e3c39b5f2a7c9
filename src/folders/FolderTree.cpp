/*
 * Both functions do nothing and ignore the pointer they get.
 */
#include "folders/FolderTree.h"

void addGroupToFolderTrees(Group *) { }

void addAccountToFolderTrees(Account *) { }
