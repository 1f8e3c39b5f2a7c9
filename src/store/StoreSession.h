#pragma once

#include <QString>

// The store writes lazily: a stored message's bin record and overview line
// reach their files at once, but its index entry, the group's counts and the
// message-ID snapshot only at the next flush. A process that ends without
// its quit flush (killed, crashed, power cut) leaves records in the bins that
// the index files do not list.
//
// The marker file "Groups/Store.crash" says that this may be so. It is
// created before the first message is stored after a complete (forced)
// flush, and removed by the next complete flush. When a start finds it,
// recoverUnflushedStore brings every record the bins hold beyond a group's
// index back into the index and the overview file, puts their Message-IDs
// back into the message-ID database, and flushes.

// The marker's path; empty when the configuration directory cannot be used.
QString storeMarkerPath();

// Called before a message's record is written: creates the marker when it
// is not there yet. False after "Unable to write store marker file" when
// it cannot be created; the store must not write then.
bool noteUnflushedStore();

// Called after a complete flush: removes the marker.
void noteStoreFlushed();

// True when the marker exists (the last run ended without its flush).
bool storeNeedsRecovery();

// Start-up, after the catalogue and the message-ID database are loaded:
// when the marker exists, recovers every group and flushes. True when
// nothing was to be done or everything was recovered; groups whose records
// cannot be put back in order are flagged for repair instead.
bool recoverUnflushedStore();

// Forgets what the session knows about the marker (a test that switches the
// configuration directory or reloads the store in-process).
void resetStoreSession();
