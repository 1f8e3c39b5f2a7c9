#pragma once

// Store-wide repair operations; the per-group ones are members of Group
// (repair, clearStore, rebuildOverview).

// With AutoRepairs: repairs every local group flagged as needing repair and
// throws away the cached copy of every flagged IMAP folder. A nested call
// (from a box's event loop) and a call while the daily tidy runs return true
// at once; the next timer tick checks again. False when a repair failed; the
// check still goes on with the other groups.
bool runConsistencyCheck();

// Empties the message-ID database and records again the Message-ID of every
// message in every group's overview file that is not deleted. A line
// without an article number is left out, its group flagged for repair and
// the answer is false; the other lines and groups are still recorded.
bool rebuildMessageIdDatabase();
