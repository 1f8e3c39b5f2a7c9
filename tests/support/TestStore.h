#pragma once

class Group;

// Store set-up shared by the store tests. Each step that fails is named in a
// warning, and the function answers false.

// Throws the whole store away, configuration directory included, and starts
// an empty one with the default folders.
bool startFreshStore();
// Throws the groups away, files included, and leaves an empty registry
// that counts as loaded, with no default folders and no folder whose
// settings new groups take over: for tests that build the registry or the
// catalogue themselves.
void startEmptyStore();
// Flushes everything, forgets the store held in memory and loads it from
// the disk again, as a restart would. Groups are new objects afterwards:
// look them up again by id.
bool reloadStoreFromDisk();

// startFreshStore with one empty folder "Folder" in it; null (after a
// warning) when the store did not start.
Group *startFreshStoreWithFolder();
// reloadStoreFromDisk, then the new object of the group that had group's
// id; null (after a warning) when either fails.
Group *reloadStoreKeeping(const Group *group);
// Forgets the store held in memory without writing it (index slots,
// groups, message-ID tables), as a kill does, and starts it as the program
// does, recovery included. Groups are new objects afterwards.
bool restartStoreAfterKill();
