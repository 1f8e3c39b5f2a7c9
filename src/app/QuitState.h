#pragma once

// Whether the process is on its way out. Once it is, nobody is left to
// answer a box: the box presenter reports instead of asking, and the
// start-up stops at its next step.

// A termination request (SIGTERM) arrived. Safe to call from a signal
// handler: it only sets a lock-free flag.
void noteTerminationRequest();

// True once a termination request arrived or the quit sequence began.
bool isQuitRequested();

// The quit sequence has begun; from here on every failure is reported, not
// shown in a box.
void noteQuitStarted();
bool isQuitting();

// Set while the primary main window asks whether running transfers may be
// aborted for the exit, and left set when the user chooses to exit: no
// transfer and no group-list fetch starts meanwhile.
extern bool exitPending;
