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
// back into the message-ID database, checks the index of every group
// changed since the marker was made against the records of its bins
// (mending entries that name a wrong or dead record, settling entries whose
// header a flush rewrote before the kill to the header, locking what lies
// in bin 0, marking records the index superseded as removed, cutting a
// cut-off last index entry, and leaving entries whose record lies past the
// end of a bin cut short, and whose message lives nowhere else, to the
// repair, which names the loss), finishes the moves the marker lists, and
// flushes. The Message-IDs of recovered messages reach the journal before
// the index lists them, so a kill during recovery leaves them to the next.
// Every start then removes the temporary "~" copies that saves cut off
// before their rename left in the store.

// The marker's path; empty when the configuration directory cannot be used.
QString storeMarkerPath();

// Called before a message's record is written: creates the marker when it
// is not there yet. False after "Unable to write store marker file" when
// it cannot be created; the store must not write then.
bool noteUnflushedStore();

// Called by a move before its copy is stored: notes the move in the marker
// (made when missing), so that a start after a kill that left both the
// copy and the source finishes the move instead of keeping both. False
// after "Unable to write store marker file"; the move must not go on then.
bool noteMoveIntent(int sourceGroup, int sourceArticle, int targetGroup, int targetArticle);

// Called after a complete flush: removes the marker.
void noteStoreFlushed();

// True when the marker exists (the last run ended without its flush).
bool storeNeedsRecovery();

// Start-up, after the catalogue and the message-ID database are loaded:
// when the marker exists, recovers every group and flushes; then removes
// the store's "~" copies (after a failed recovery they stay). True when
// nothing was to be done or everything was recovered; groups whose records
// cannot be put back in order, or whose bins lost messages, are flagged for
// repair instead.
bool recoverUnflushedStore();

// Forgets what the session knows about the marker (a test that switches the
// configuration directory or reloads the store in-process).
void resetStoreSession();
