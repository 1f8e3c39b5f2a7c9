#pragma once

#include "filters/JunkClassifier.h"

// The junk filter's files as one store: "Senders" (the address lists),
// "Bayes" (the classifier's counts) and "BayesIgnore" (header names, one a
// line, whose lines give no tokens).
//
// "Bayes" is moved to "Bayes.crash" while it is read: a start that stops
// inside the read leaves the crash file behind, and the next start drops
// it and reads "Bayes.backup" instead. A complete read is copied to
// "Bayes.backup"; a damaged "Bayes" (ended early, failed to stream) never
// is, and the backup is read in its place. "Bayes" is always rewritten
// whole through "Bayes~".

// Start-up: the address lists, then the classifier and the ignored header
// names, then pruning to BayesMaxTokens. False ends the start-up.
bool loadJunkData();
// Writes "Senders" and, when the classifier changed, "Bayes". The periodic
// save and the quit sequence call it; force changes nothing, since both
// files are written only when they changed.
bool saveJunkData(bool force = false);
// Empties the token map and the six counters; the address lists stay.
void clearJunkData();
