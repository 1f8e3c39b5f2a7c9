#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QList>
#include <QString>

// Small functions over the operating system and byte arrays that the whole
// program shares. None of them shows a message: each reports by its result.

// The kinds specialFolderPath knows. On Linux the roaming and the local
// application data are the same place, $XDG_DATA_HOME: there is no roaming
// profile to keep apart from the machine's own data.
enum SpecialFolder {
    DocumentsFolder = 1,
    RoamingDataFolder = 2,
    LocalDataFolder = 3,
};

// The full path of the program file; false when the system gives none.
[[nodiscard]] bool executablePath(QString &out);

// name under the installation directory: the registry value "InstallDir"
// under HKEY_LOCAL_MACHINE "Software\drovantel\Tovrel" when it is set, else
// the data directory chosen at build time (the build tree's own copy while
// it exists, so tests and uninstalled builds find their icons). Surrounding
// double quotes are removed, "\" becomes "/" and one "/" separates the
// directory from name. Empty when no directory is known.
QString installDirectoryPath(const QString &name);

// The folder of a SpecialFolder kind, created when create is set and it is
// missing. Empty for an unknown kind or when the folder cannot be had.
QString specialFolderPath(int kind, bool create);

// Whole files. Text is UTF-8 (a byte-order mark selects its own encoding on
// reading); line ends are kept as they are. Reads give an empty result for a
// missing or unreadable file.
QString readTextFile(const QString &path);
QByteArray readBinaryFile(const QString &path);

// Atomic whole-file writes: the old content stays under the name until the
// new content is complete on disk. Permissions other than 0 are applied to
// the file afterwards; failing to apply them fails the call. True only when
// the new content is in place.
[[nodiscard]] bool writeTextFile(const QString &path, const QString &text,
                                 QFileDevice::Permissions permissions = {});
[[nodiscard]] bool writeBinaryFile(const QString &path, const QByteArray &data,
                                   QFileDevice::Permissions permissions = {});

// Gives source the name target in one rename(2): an existing target is
// replaced in the same step, never removed first, so a failure leaves both
// files as they were.
[[nodiscard]] bool renameFileReplacing(const QString &source, const QString &target);

// Byte-array searches; the case-insensitive forms read both sides as Latin-1.
bool byteArrayStartsWith(const QByteArray &bytes, QByteArrayView text,
                         Qt::CaseSensitivity cs = Qt::CaseSensitive);
qsizetype byteArrayIndexOf(const QByteArray &bytes, QByteArrayView text,
                           Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The pieces between separators, in order. Empty pieces between separators
// and a leading empty piece are kept; the empty piece after a trailing
// separator is not; empty input gives an empty list. An empty separator
// separates nothing: the input comes back as one piece.
QList<QByteArray> splitByteArray(const QByteArray &bytes, QByteArrayView separator);

// The items in order, with the separator before an item only when the result
// so far is not empty, so leading empty items add nothing.
QByteArray joinByteArrays(const QList<QByteArray> &items, QByteArrayView separator);

// bytes.reserve(size), and, for a block of many megabytes, a request that
// the system back it with huge pages. Memory fresh from the system is
// handed over a page at a time on first write, and for a message of tens
// of megabytes those faults cost more than the work done in the memory;
// huge pages take one fault per 2 MiB. Only the reserved room is advised,
// and only a hint: without huge pages the pages fault in as usual.
void reserveLargeBuffer(QByteArray &bytes, qsizetype size);
