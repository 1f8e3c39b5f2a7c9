#pragma once

#include <QByteArray>

class JunkClassifier;

// "Bayes", the classifier's counts, in QDataStream's Qt 4.8 encoding:
// big-endian integers; a string is its byte count as uint32 followed by its
// UTF-16 code units big-endian (0xFFFFFFFF for a null string).
//
//   offset  size  field
//   0       4     version: 2 when written (0 and 1 are read too)
//   4       4     good messages
//   8       4     junk messages
//   12      4     false negatives (junk first learnt as good)
//   16      4     false positives (good first learnt as junk)
//   20      4     junk found by the adaptive test
//   24      4     junk found by the basic test
//   28      4     number of tokens n
//   32      ...   n records in ascending token order: token (string),
//                 good (uint32), junk (uint32), day (uint32; versions 0
//                 and 1 have no day, and their tokens get day 0)

// The file's bytes for the classifier's state, version 2.
QByteArray junkClassifierBytes(const JunkClassifier &classifier);

enum class JunkFileState {
    Complete,
    // Ended early, failed to stream or of an unknown version: the counters
    // keep what was read, the token map stays empty.
    Damaged,
};

// Replaces the classifier's counters, tokens and version by the file's.
JunkFileState readJunkClassifier(const QByteArray &bytes, JunkClassifier &classifier);
