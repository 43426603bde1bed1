// One tick of the supervision timer: auto start, clock, warm-up, crash watch, scheduled restart.
#pragma once

#include <cstdint>

const int32_t kWarmUpTicks = 10;
const int32_t kCrashCheckInterval = 5;

void OnSupervisionTick();

// True once the tick counter has reached the warm-up.
bool WarmUpPassed();

// While Windows ends the session no server is started: not by the auto start,
// the crash watch, the scheduled restart or Restart now. The counters stay.
void HoldServerStarts(bool held);
bool ServerStartsHeld();

// Back to the values at process start (for the tests' fresh runs).
void ResetSupervisionCounters();
