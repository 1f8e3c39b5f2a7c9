#pragma once

// Reads "Filters"; false only after its own message.
bool loadFilters(bool fromBackup);
// Writes "Filters" when it changed.
bool saveFilters();
