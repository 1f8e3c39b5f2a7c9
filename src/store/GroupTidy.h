#pragma once

#include <QtGlobal>

// The daily tidy: once per calendar day (LastTidy, recorded before tidying so
// a failing tidy is not repeated the same day) or whenever forced, every
// group ages out its old messages and compacts its bins, empty folders inside
// the waste basket are deleted and the message-ID database is expired. False
// at the first group that fails; the others wait for the next tidy. A call
// while a tidy runs (the tidy lets events through) returns true at once.
bool runDailyTidy(bool force);

// True while the daily tidy or one group's tidy runs.
bool isTidyRunning();

// The tidy's clock, seconds since 1970 (64-bit, so it stays right after
// 2038); tests replace it to age messages without waiting. Null restores the
// system clock.
using TidyClock = qint64 (*)();
void setTidyClock(TidyClock clock);
qint64 tidyNow();
