// The restart after an automatic close-down: one tick's look at it, and making it.
#pragma once

#include "base/environment.h"

// One tick's look at the scheduled restart; nothing is due before the warm-up.
// A restart whose launch failed is tried again every five ticks instead.
// universalNow: the same moment on the absolute clock.
void CheckScheduledRestart(const LocalTime& now, const LocalTime& universalNow, bool warmUpPassed);

// A tick that did not get as far as the check: the next read has no read of
// the tick before to agree with.
void ForgetScheduleRead();

// Windows asks whether the session may end, and the record of the owed
// restart may not be written yet: a read that agrees with the tick before's
// (or, with none, with a read made a moment before it) writes it now, before
// the answer, so that the restart outlives the session.
void RecordOwedRestartBeforeSessionEnds();

// Back to the state at process start (for the tests' fresh runs).
void ResetScheduledRestart();
