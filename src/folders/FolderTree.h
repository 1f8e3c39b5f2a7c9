#pragma once

class Group;

// Every open folder tree adds a group the store has just created and
// follows its groupUpdated and groupTypeUpdated signals. No folder tree
// exists yet, so there is nobody to tell.
void addGroupToFolderTrees(Group *group);
