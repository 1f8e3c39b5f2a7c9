#pragma once

#include <QString>

// The one rule for how deeply a line of message text is quoted, shared by
// the highlighter that colours quotes and the composer that counts them.
// Quote marks are "+", ":", ">", "]", "|" and "}", mixed freely with blanks
// and tabs within the first 20 characters; an attribution line ("... wrote:",
// "In article ...") counts as one level more than its marks. Depths above 4
// start again at 1, so a deep quote keeps cycling through the colours.

// The quote depth, 0 to 4, of the line that begins at start.
int quoteDepth(const QString &text, int start);
bool isQuotedLine(const QString &line);
// Whether the line that begins at start introduces a quote.
bool isAttributionLine(const QString &text, int start);
