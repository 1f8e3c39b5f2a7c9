#pragma once

#include <QByteArray>
#include <QString>

class Message;

// Unix mbox entries (the "mboxo" form): a "From " separator line, then the
// message with every line that starts with "From " quoted as ">From ". The
// quoting is not undone on reading, so a message body line that began with
// "From " reads back with the ">"; no mbox reader can tell it from a line
// that was written with the ">".

// The separator line ("From ", the sender's bare address, a blank and the
// local receiving time in the mbox date form) followed by the stored bytes
// of the message, quoted, ending with LF. Bytes, never recoded: an 8-bit
// body stays byte for byte.
QByteArray mboxEntry(const Message &message);

// Appends the entry and one empty line to the mbox file at path, creating
// the file (mode 0600, private like all mail) when it is missing. While
// another program holds a lock on the file, or the file cannot be opened,
// tries again after pauseMs, up to retries more times; false when it never
// got the file. A missing file that cannot be created gives false at once.
// The file keeps one empty line before every separator even when another
// program left it without, and a failed write is cut off again, so a
// reader never sees a torn entry. Blocks the caller while it waits.
[[nodiscard]] bool appendToMbox(const Message &message, const QString &path, int retries = 60,
                                int pauseMs = 1000);
