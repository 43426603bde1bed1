// The restart after an automatic close-down: when it is due, and doing it.
#pragma once

#include <cstdint>

#include "base/environment.h"

// Three-letter day name; upper case when upperCase is non-zero. dest holds 4.
void GetDayName(char* dest, int dayOfWeek, int upperCase);

struct ClockReading {
    int32_t hours, minutes;
};

// "hh:mm" split at the first ':'; without a colon the text is whole hours.
ClockReading ParseClockReading(const char* text);

struct RestartSchedule {
    char day[5];  // restart day, "" when the close day is unknown (any day will do)
    int32_t hour, minute;
};

// closeDay is the LASTCLOSE text with "NONE" already turned into "".
RestartSchedule ComputeRestartSchedule(const char* closeDay, const char* closeTime,
                                       const char* restartPeriod);

// True once the time of day has reached the restart time.
bool IsRestartTimeReached(const LocalTime& now, const RestartSchedule& schedule);

// One tick's look at the scheduled restart; nothing is due before the warm-up.
// A restart whose launch failed is tried again every five ticks instead.
void CheckScheduledRestart(const LocalTime& now, bool warmUpPassed);

// A tick that did not get as far as the check: the next read has no read of
// the tick before to agree with.
void ForgetScheduleRead();

// Back to the state at process start (for the tests' fresh runs).
void ResetScheduledRestart();
