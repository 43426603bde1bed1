// The restart after an automatic close-down: one tick's look at it, and making it.
#pragma once

#include "base/environment.h"

// One tick's look at the scheduled restart; nothing is due before the warm-up.
// A restart whose launch failed is tried again every five ticks instead.
void CheckScheduledRestart(const LocalTime& now, bool warmUpPassed);

// A tick that did not get as far as the check: the next read has no read of
// the tick before to agree with.
void ForgetScheduleRead();

// Back to the state at process start (for the tests' fresh runs).
void ResetScheduledRestart();
