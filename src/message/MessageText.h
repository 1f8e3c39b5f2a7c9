#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Small routines on raw message text (LF line ends, no CR), shared by the
// message object, the MIME parser, the codecs and the protocol engines.
// Everything here works on bytes: message text is never passed through a
// locale codec. Header names are compared ASCII case-insensitively.

// The bytes split at every LF: n LFs give n + 1 pieces. With
// dropTrailingEmpty, empty pieces at the end are removed. Empty bytes give
// an empty list.
QList<QByteArray> splitLines(const QByteArray &bytes, bool dropTrailingEmpty);

// The index of the first "\n\n" in text, or -1: text.indexOf("\n\n") by
// its line ends, a few steps for a header instead of a search of every
// byte.
qsizetype firstBlankLine(QByteArrayView text);

// Joins folded header lines: an LF followed by a blank or TAB, together with
// that one whitespace byte, becomes one blank, or nothing inside a double-
// quoted run (so a folded quoted display name closes up). Further blanks of
// the continuation line are kept. The quote state starts afresh with every
// header line, so an unbalanced quote (an inch mark in a Subject) cannot
// change how the headers after it unfold. Bytes without folding come back
// shared, without a copy. With a length, only the first length bytes are
// the block (read in place, never copied before unfolding).
QByteArray unfoldHeaderBlock(const QByteArray &bytes, qsizetype length = -1);

// The raw value of the first header called name in text: the search ends at
// the first empty line; continuation lines are joined with one blank; the
// value starts after the colon and the white space after it. "Name : v" is
// found too. Empty when absent.
QByteArray findRawHeader(QByteArrayView text, QByteArrayView name);

// Where the header lines of one header block start and where their colons
// stand, found in one pass: many names looked up in one block then cost a
// comparison of names each, not a walk over the block each. The index
// holds its own reference to the bytes, so they cannot change under it.
class HeaderLineIndex
{
public:
    explicit HeaderLineIndex(const QByteArray &block);
    // Indexes another block, keeping the memory of the last one's index.
    void reset(const QByteArray &block);
    const QByteArray &block() const { return m_block; }
    // findRawHeader(block(), name).
    QByteArray find(QByteArrayView name) const;

    // The same search telling apart the usual case, a value on one line,
    // which is then viewed in the block without a copy.
    enum class Found { Absent, OneLine, Continued };
    Found findOneLine(QByteArrayView name, QByteArrayView *value) const;

private:
    struct Line
    {
        qsizetype start;
        qsizetype colon; // the first colon of the line
        qsizetype nameEnd; // the colon, less the blanks and TABs before it
        qsizetype end; // the LF ending the line's first physical line, or the block's end
        bool continued; // continuation lines follow
    };
    // The first line holding the header, or null; the name must be one
    // isIndexableName accepts.
    const Line *lineOf(QByteArrayView name) const;

    QByteArray m_block;
    QList<Line> m_lines;
};

// Resolves quoted pairs inside double quotes (the backslash goes, the byte
// after it stays); the double quotes themselves are kept only with
// keepQuotes. A backslash outside quotes stays.
QByteArray unquoteHeaderValue(QByteArrayView bytes, bool keepQuotes);

// findRawHeader, then unquoteHeaderValue with unescape, then with
// stripComments every "(" up to the next ")" removed (no nesting, quotes not
// considered; an unclosed "(" removes the rest).
QByteArray headerField(QByteArrayView text, QByteArrayView name, bool stripComments, bool unescape,
                       bool keepQuotes);

// What headerField does to the raw value it found.
QByteArray cleanedHeaderValue(QByteArray value, bool stripComments, bool unescape, bool keepQuotes);

// headerField turned into text through the RFC 2047 decoder, trimmed.
QString decodedHeaderField(QByteArrayView text, QByteArrayView name, bool stripComments,
                           bool unescape, bool keepQuotes);
// The same, looked up in an index of the block.
QString decodedHeaderField(const HeaderLineIndex &index, QByteArrayView name, bool stripComments,
                           bool unescape, bool keepQuotes);

// Whether decodedHeaderField's value for the name can be read from the
// block's bytes as they stand. Plain: the value is ASCII on one line with
// no quote, parenthesis or encoded word, so that its decoded text, with or
// without comments, unquoting or quotes kept, is value's bytes (trimmed),
// viewed in the block. Absent: no such header, the empty text. Other: only
// decodedHeaderField has it.
enum class PlainHeaderValue { Absent, Plain, Other };
PlainHeaderValue plainHeaderValue(const HeaderLineIndex &index, QByteArrayView name,
                                  QByteArrayView *value);

// ASCII case-insensitive equality, for header names.
bool headerNamesEqual(QByteArrayView a, QByteArrayView b);
