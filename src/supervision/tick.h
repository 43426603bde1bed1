// One tick of the supervision timer: auto start, clock, warm-up, crash watch, scheduled restart.
#pragma once

#include <cstdint>

// Both live for the whole run; the tick owns them.
extern int32_t g_tickCounter;        // -1 at start, climbs to 10 (the warm-up)
extern int32_t g_crashCheckCounter;  // permanent-monitor ticks since the warm-up

const int32_t kWarmUpTicks = 10;
const int32_t kCrashCheckInterval = 5;

void OnSupervisionTick();

// Back to the values at process start (for the tests' fresh runs).
void ResetSupervisionCounters();
