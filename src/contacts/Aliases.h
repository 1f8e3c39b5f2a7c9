#pragma once

#include <QString>

// Alias expansion: what the user typed into an address field (nicknames,
// distribution lists, bare addresses) turned into a clean address list, by
// the aliases of the address-book entries.

enum class AliasLoopReport {
    ShowBox, // an information box over the active window, once per call
    Quiet, // for callers without a window (the filter engine)
};

// The list with every alias replaced: a file list by its file's lines, an
// entry by its address text, an inline list by its members' expansion;
// parts trimmed, empty parts dropped, joined by ", ". An alias that leads
// back to itself contributes nothing further; the box says so once per
// call. resetMarks clears the expansion marks of every entry first (every
// outside caller passes true).
QString expandAliases(const QString &text, bool resetMarks,
                      AliasLoopReport report = AliasLoopReport::ShowBox);

// The addresses of a list file, one per line, joined by ", "; empty for an
// empty path or a missing file, and empty after "Unable to expand
// distribution list" for a file that cannot be read. A file that is not
// valid UTF-8 is read as Windows-1252.
QString expandListFile(const QString &path);
