#include "folders/FolderTree.h"

void addGroupToFolderTrees(Group *) { }
