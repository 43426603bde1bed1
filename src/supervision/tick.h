// One tick of the supervision timer: auto start, clock, warm-up, crash watch, scheduled restart.
#pragma once

#include <cstdint>

const int32_t kWarmUpTicks = 10;
const int32_t kCrashCheckInterval = 5;

void OnSupervisionTick();

// Restart now started the server: the crash watch starts its warm-up again.
void OnServerStartedByHand();

// Back to the values at process start (for the tests' fresh runs).
void ResetSupervisionCounters();
