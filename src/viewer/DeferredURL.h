#pragma once

#include <QList>
#include <QString>

#include <functional>

// A URL the user kept for later, with a short description. Records live in
// one process-wide list, in the order they were added, kept in the "URLs"
// file of the configuration directory, in UTF-8:
//
//   escaped LF                     first line of files written by us
//   <url> TAB <description> LF     one line per record
//   end LF                         the last line of a complete file
//
// Fields are escaped (backslash, TAB, LF and CR as \\ \t \n \r), so a TAB,
// a line break or a line "end" in a URL or a description cannot split or
// cut the file. A file without the first line was written before fields
// were escaped and is read as it stands; older readers skip the line, as
// it holds no TAB. A copy of the last complete file lies beside it as
// "URLs.backup". A line without a TAB is skipped.
struct DeferredURL
{
    QString url;
    QString description;
    // Names the record for as long as it exists; never reused in a run.
    quint64 id = 0;

    // The records, oldest first.
    static QList<DeferredURL> &all();
    // Set by every change, cleared by a load and by a successful write.
    static bool &changed();
    // Appends a record; its id.
    static quint64 add(const QString &url, const QString &description);
    // The record of id, or null when it was removed.
    static DeferredURL *find(quint64 id);
    // False when the record is gone.
    static bool update(quint64 id, const QString &url, const QString &description);
    static bool remove(quint64 id);
    // Removes the record at index; false for an index out of range.
    static bool removeAt(int index);
    // Called after every change of the list (add, edit, removal, load):
    // the open "URLs" window follows the records with it.
    static void setChangeListener(std::function<void()> listener);
    // Replaces the records by those of the file (or of its backup when the
    // file is incomplete); a missing file leaves them as they are. False
    // after "Unable to read URLs file".
    static bool load(bool fromBackup);
    // Writes the records when they changed; false after "Unable to write
    // URLs file", leaving them marked as changed.
    static bool save();
    // A file's bytes read into records: complete is set when its "end" line
    // was seen.
    static QList<DeferredURL> parse(const QByteArray &bytes, bool &complete);
    static QByteArray serialise(const QList<DeferredURL> &records);
};
