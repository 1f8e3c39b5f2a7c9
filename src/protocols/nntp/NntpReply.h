#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reading the parts of NNTP replies the news engine needs (RFC 3977). Every
// reader takes a line from a server that may be broken or hostile: what it
// cannot read counts as 0 or "no match", never as a number it made up.

// The three-digit code at the start of a reply line; -1 when the line does
// not start with one (RFC 3977 section 3.2), which every state treats as an
// unexpected reply.
int nntpReplyCode(const QByteArray &line);

// "211 count first last group": RFC 3977 section 6.1.1. Article numbers are
// up to 2^63 - 1; a number that is missing, negative, not decimal or too
// large reads as 0, so a garbage reply selects an empty range.
struct NntpGroupReply
{
    qint64 count = 0;
    qint64 first = 0;
    qint64 last = 0;
};
NntpGroupReply parseGroupReply(const QByteArray &line);

// One line of an XHDR reply, "<number> <value>": the first decimal number
// in the line followed by one blank and at least one more character. False
// for a line without one (or with a number beyond 2^63 - 1).
bool parseHeaderLine(const QByteArray &line, qint64 &number, QString &value);
