// The restart after an automatic close-down: when it is due, and doing it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/environment.h"
#include "files/data_file.h"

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

// One tick's look at the scheduled restart; nothing is due before the warm-up.
// A restart whose launch failed is tried again every five ticks instead.
void CheckScheduledRestart(const LocalTime& now, bool warmUpPassed);

// True when the read records a restart still owed: the crash watch then
// brings a backup monitor back for it. recordText gets the record.
bool IsRestartOwed(const DataFileRead& read, const LocalTime& now, char* recordText, size_t capacity);

// The owed restart is settled (the server started or found by hand, or an
// operator said no): its record leaves the data file. Not in the crash watch,
// which owes nothing of its own.
void SettleOwedRestart();

// A tick that did not get as far as the check: the next read has no read of
// the tick before to agree with.
void ForgetScheduleRead();

// Back to the state at process start (for the tests' fresh runs).
void ResetScheduledRestart();
