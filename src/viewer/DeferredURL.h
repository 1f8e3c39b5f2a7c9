#pragma once

#include <QList>
#include <QString>

// A URL the user kept for later, with a short description. Records live in
// one process-wide list, in the order they were added, kept in the "URLs"
// file of the configuration directory:
//
//   <url> TAB <description> LF     one line per record, nothing escaped
//   end LF                         the last line of a complete file
//
// A copy of the last complete file lies beside it as "URLs.backup". A line
// without a TAB is skipped; a TAB in a description cuts it there when the
// file is read again.
struct DeferredURL
{
    QString url;
    QString description;

    // The records, oldest first.
    static QList<DeferredURL> &all();
    // Set by every change, cleared by a load and by a successful write.
    static bool &changed();
    static void add(const QString &url, const QString &description);
    // Removes the record at index; false for an index out of range.
    static bool removeAt(int index);
    // Replaces the records by those of the file (or of its backup when the
    // file is incomplete); a missing file leaves them as they are. False
    // after "Unable to read URLs file".
    static bool load(bool fromBackup);
    // Writes the records when they changed; false after "Unable to write
    // URLs file", leaving them marked as changed.
    static bool save();
    // A file's text read into records: complete is set when its "end" line
    // was seen.
    static QList<DeferredURL> parse(const QString &text, bool &complete);
    static QByteArray serialise(const QList<DeferredURL> &records);
};
