#pragma once

// Writes the store's idle files, the folder catalogue and the message-ID
// index; forced, everything at once (at quit).
void flushAllGroups(bool force);
// With AutoRepairs, repairs every group marked as needing it.
void checkGroupConsistency();
// The daily tidy, run when today is later than LastTidy (or when forced).
void tidyAllGroups(bool force);
