#pragma once

#include "store/MessageRef.h"

#include <QList>
#include <QString>

class Group;

// Batch export: messages of a group written to one file in one of four
// formats, the ones the batch import reads back. Every message text is the
// stored message (LF line ends) with a final LF added when it has none;
// every separator line ends with a single LF. Bytes are written as stored,
// never recoded, so each "#! rmail"/"#! rnews" count states exactly the
// number of bytes that follow it.
//
//   1 mbox       the message's mbox entry ("From " line, then the text with
//                lines starting "From " quoted as ">From "), then an empty
//                line
//   2 rmail      "#! rmail %07d" with the text's length in bytes, then the
//                text
//   3 rnews      "#! rnews %07d" likewise
//   4 Ctrl-A     a line holding the single byte 0x01, then the text
//
// Format 0 is the cancelled choice of the export dialog: nothing happens.
enum ExportFormat {
    ExportCancelled = 0,
    ExportMbox = 1,
    ExportRmail = 2,
    ExportRnews = 3,
    ExportCtrlA = 4,
};

// Writes the listed messages of group (their article numbers read in group,
// whatever group a reference names), or with an empty list every live
// message in index order, to the file at path. append keeps what the file
// holds; otherwise the file's old content is replaced only once the new one
// is complete. counter counts every message exported or attempted, and
// every 50th sets the main window's progress bar. A message that cannot be
// read is left out ("Message does not exist" for a missing one). False when
// the group's index cannot be loaded (empty list), the file cannot be
// opened or written (after a warning; nothing of this call stays in the
// file), or the format is unknown.
bool exportGroupBatch(Group *group, const QString &path, bool append, int &counter, int format,
                      const QList<MessageRef> &articles);
