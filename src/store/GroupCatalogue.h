#pragma once

// Reads the folder catalogue "Groups/Index"; false only after its message.
bool readGroupsIndex(bool fromBackup);
