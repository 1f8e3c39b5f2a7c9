#pragma once

#include <QByteArray>
#include <QString>

// The store flush: every group's index when idle for 5 seconds (all when
// forced), the bin and overview handles opened for appending 6 or more
// seconds ago (all when forced), then the folder catalogue and, when that
// succeeded, the message-ID index. The one-second timer calls it unforced
// every fifth tick, the quit forced. False when a write failed; what was not
// written stays marked and the next flush tries again.
bool flushAllGroups(bool force);
// The flush between two connections of one transfer: every group's files
// and the catalogue as forced, but the message-ID snapshot only by the
// unforced rule (after 10 quiet seconds). The snapshot holds every ID the
// store knows, so rewriting it after each batch costs the square of the
// store's size over a long transfer; every stored ID is in the journal
// already, and while the snapshot lags the store marker stays, so a start
// after a kill rebuilds the tables from the journal.
bool flushAllGroupsBetweenConnections();
// With AutoRepairs, repairs every group marked as needing it; false when a
// repair failed.
bool checkGroupConsistency();
// The daily tidy, run when today is later than LastTidy (or when forced);
// false when a group could not be tidied.
bool tidyAllGroups(bool force);

// Puts line (without line end) into raw message text with LF line ends as
// its Xref header: in place of an existing one with its continuation lines,
// else as the last header line.
void setXrefHeader(QByteArray &text, const QByteArray &line);

// Whether a message with this Message-ID is already stored (the message-ID
// database's duplicate test, offered to the transfer code).
bool messageIdKnown(const QString &messageId, bool countHeaderOnly, bool newsOnly);
