#pragma once

#include <QString>

// Text helpers of the outgoing side: the line analysis that runs before
// every send and every saved copy, hard wrapping, quoting a text for a
// reply and merging address lists. None of them keeps state.

// What the line analysis found in a body text. The pre-send checks read the
// counts and flags; the builders choose the transfer encoding from them.
struct LineAnalysis
{
    // Non-blank lines before the signature separator that are not quoted.
    int textLines = 0;
    // Lines before the separator whose quote depth is above zero.
    int quotedLines = 0;
    // Lines after the separator line "-- ", the separator not counted.
    int signatureLines = 0;
    bool hasTab = false;
    // Some character is above 127.
    bool has8Bit = false;
    // Some character is below 32 (tab excepted) or is 127.
    bool hasControlChar = false;
    // Some line is longer than 80 characters.
    bool hasLongLine = false;
    // Some line is longer than 1024 characters.
    bool hasVeryLongLine = false;
    // A quoted line came after more than one line of new text.
    bool replyAboveQuote = false;
};

// The line analysis of a body text with LF line ends. Empty lines at its end
// are not looked at; every other line, separator and signature included, is
// measured and scanned.
LineAnalysis analyseLines(const QString &text);

// Each line broken at the last blank or tab at or before column, or at the
// first one after it when there is none before (that blank or tab is
// dropped); a word longer than the column stays whole. Every line of the
// result ends with LF, so a text that ends with LF gains an empty last line.
// A column of 0 or less breaks nothing.
QString hardWrap(const QString &text, int column);

// The text quoted for a reply with the configured QuotePrefix on every line
// (LF and U+2029 both end a line), the signature left out unless QuoteSigs
// is on, and re-wrapped to width with AutoWrapCompose on. Width 0 means no
// re-wrapping. With QuoteText off the text comes back unchanged.
QString quoteText(const QString &text, int width);

// The addresses of list, each once at the place of its last occurrence
// (bare addresses compared without regard to case), less those whose bare
// address is one of remove's; joined with ", ".
QString subtractAddressList(const QString &list, const QString &remove);

// Whether a mailing list among the recipients or a newsgroup among the
// comma-separated newsgroups has a folder that forbids public archiving.
bool recipientsForbidArchiving(const QString &recipientText, const QString &newsgroupsText);
