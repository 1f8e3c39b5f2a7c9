#pragma once

#include <QString>

// Replaces every "%" followed by two hexadecimal digits (either case) with
// the one character of that code (U+0000 to U+00FF). The text is read once
// from left to right, so a "%" produced by an escape never starts another
// escape ("%2541" gives "%41", not "A"). Any other "%" stays as it is.
// RFC 2231 parameter values use it: each resulting character stands for one
// byte, to be converted with the value's charset afterwards.
QString decodePercentEscapes(const QString &text);
