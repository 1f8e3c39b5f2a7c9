#pragma once

#include <QByteArray>
#include <QList>

// Clear-signed text (OpenPGP, RFC 4880 section 7) read line by line the way
// GnuPG reads it when it verifies, so that exactly the bytes GnuPG checked
// are treated as signed and every other byte is not.
//
// The armour lines count only as RFC 4880 section 6.2 writes them: five
// dashes, a label GnuPG knows, five dashes and nothing after them but white
// space. A line with anything else after the dashes is ordinary text. Only
// the first armour of the text matters: GnuPG reads that one, and when it
// is not a clear-signed message no text of this one is covered. Inside the
// signed text GnuPG ends the text at any line that starts with five
// dashes (signers dash-escape such lines), whatever follows them.

// A run of bytes of a text: where it starts and how many bytes it holds.
struct TextRange
{
    qsizetype start = 0;
    qsizetype length = 0;

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The signed text of clear-signed text: armour lines, armour headers and
// the signature go, dash-escaping is undone. Lines that are not part of the
// signed text (before, after, or smuggled into the signature's armour) are
// not covered by the signature: with markUnsigned they are put between the
// lines of unsignedTextStart() and unsignedTextEnd(), so they are never
// shown as signed, and each of their lines that starts with five dashes is
// dash-escaped ("- " in front, RFC 4880 section 7.1), so that no text the
// signer did not write can pass for a mark and close the unsigned run
// early. unsignedFound (when given) tells whether there were any such
// lines that are not blank. signedRanges (when given) receives the runs of
// the result that are signed text, in order, each from the first byte of a
// signed line to the last of the last line of its run: what a viewer shows
// as signed without reading the marks back. Text without any armour is
// left as it is and has no signed range.
QByteArray stripClearSignature(const QByteArray &text, bool markUnsigned = false,
                               bool *unsignedFound = nullptr,
                               QList<TextRange> *signedRanges = nullptr);
QByteArray unsignedTextStart();
QByteArray unsignedTextEnd();

// Whether any line of the text is an armour line GnuPG would read.
bool containsOpenPgpArmour(const QByteArray &text);
