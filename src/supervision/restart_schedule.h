// The restart time and day from the close-down keys, as day names and a time of day.
#pragma once

#include <cstdint>

// Three-letter day name; upper case when upperCase is non-zero. dest holds 4.
void GetDayName(char* dest, int dayOfWeek, int upperCase);

struct ClockReading {
    int32_t hours, minutes;
};

// "hh:mm" split at the first ':'; without a colon the text is whole hours.
ClockReading ParseClockReading(const char* text);

struct RestartSchedule {
    char day[5];  // restart day, "" when the close day is unknown (the close-down's day is taken)
    int32_t hour, minute;
};

// closeDay is the LASTCLOSE text with "NONE" already turned into "".
RestartSchedule ComputeRestartSchedule(const char* closeDay, const char* closeTime,
                                       const char* restartPeriod);
