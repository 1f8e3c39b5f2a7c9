#pragma once

#include <QString>

class Account;
class Group;

// Imports every message of a batch file: a Unix mailbox, "#! rmail" or
// "#! rnews" batches (with or without byte counts), or messages separated by
// lines beginning with Ctrl-A. The first line that begins with one of those
// prefixes fixes the separator for the whole file. Each message goes through
// the store's incoming path into target (the incoming mail filters when
// mailFilters is set), or, without a target, is debatched into the
// newsgroups its headers name. The account, when given, is the one the
// messages came from.
//
// Message bytes are taken as they stand in the file, never recoded; CR LF
// line ends become LF. A count beyond the end of the file takes what is
// left; an MMDF writer's envelope line at the start of a Ctrl-A entry is
// dropped. The primary main window's progress bar follows the bytes read;
// the import started from the menu (no account) keeps the windows painted
// a few times a second, the batch-file account's (from the timer's
// transfer step) never runs a nested event loop. The spool file of a
// batch-file account is locked and emptied by the account before this
// reads its copy. True when the whole file was read and every message
// stored; false after its own warning ("Unable to open batch file", "An
// error occurred while reading the batch file") or the store's.
bool readBatchFile(const QString &path, Group *target, bool mailFilters, bool newsFilters,
                   Account *account);
