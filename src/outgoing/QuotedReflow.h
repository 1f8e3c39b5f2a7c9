#pragma once

#include <QString>
#include <QStringView>

// The quoted text of a reply wrapped again so that each line, with its quote
// markers, fits width columns: the lines of a quoted paragraph are joined
// and broken anew. A paragraph ends where the quote depth changes, at a
// blank line and before an indented line (a code sample, a table), and those
// lines pass through unchanged.
//
// Quote markers are ">" and the configured QuotePrefix (without its
// trailing blanks), with or without a blank after them; each paragraph is
// written back with the markers its first line had, in their configured
// form: the QuotePrefix for the configured marker, "> " for ">". So a text
// quoted with "| " keeps its "| " and an older "> " quote inside it stays
// "> ". Every line of the result ends with LF; a text that ends with LF
// gives one more empty line. Width is meant to be above 0: with a smaller
// one every word takes a line of its own.
QString reflowQuotedText(const QString &text, int width);

// Where a line longer than column is broken, the rule hardWrap and the
// reflow share: the index of the last blank or tab at or before column,
// else of the first one after it; -1 when the line has none.
qsizetype lineBreakPosition(QStringView line, qsizetype column);
