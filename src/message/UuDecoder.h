#pragma once

#include "message/DecodedBinary.h"

#include <QByteArrayView>
#include <QList>

// The uuencoded files in the joined bodies of one or more messages, in
// order. A file runs from a "begin <mode> <name>" line to a line "end"; the
// mode is read past and never applied (a posted file is no reason to make
// anything executable). Inside a file, lines that are no uuencoded data are
// left out: the text of the posts between their parts. Lines written in
// the uuencode alphabet that still cannot be decoded (cut short, or a
// length character the line does not hold) are counted as damaged, and a
// file whose "end" line never comes is reported as possibly incomplete; the
// data is kept in both cases.
QList<DecodedBinary> decodeUuencodedFiles(QByteArrayView bytes);
