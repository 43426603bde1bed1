// The restart time and day from the close-down keys: day names and the
// arithmetic of a close time plus a period.
#include "supervision/restart_schedule.h"

#include <cstring>

#include "base/decimal.h"
#include "base/text.h"

namespace {

// Moves an upper-case day name on by some days; any other text stays as it is.
void AdvanceDay(char* day, size_t capacity, int32_t days) {
    const int index = DayOfUpperName(day);
    if (index >= 0) CopyText(day, capacity, UpperDayName((index + days % 7) % 7));
}

// Floor division of a sum of up to three 32-bit terms by a positive divisor,
// term by term, in 32-bit arithmetic: a 64-bit division would link libgcc's
// long-division helpers into the 32-bit program (scripts/bench measures
// what they weigh).
struct Split {
    int32_t whole, rest;  // rest in [0, divisor)
};
Split SplitSum(int32_t a, int32_t b, int32_t c, int32_t divisor) {
    const int32_t terms[3] = {a, b, c};
    Split split = {0, 0};
    for (int32_t term : terms) {
        int32_t rest = term % divisor;
        split.whole += term / divisor;
        if (rest < 0) {
            rest += divisor;
            --split.whole;
        }
        split.rest += rest;
    }
    split.whole += split.rest / divisor;
    split.rest %= divisor;
    return split;
}

int32_t Clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

void GetDayName(char* dest, int dayOfWeek, int upperCase) {
    CopyText(dest, 4, upperCase ? UpperDayName(dayOfWeek) : MixedDayName(dayOfWeek));
}

ClockReading ParseClockReading(const char* text) {
    ClockReading reading = {ParseDecimal(text), 0};
    const char* colon = std::strchr(text, ':');
    if (colon != nullptr) reading.minutes = ParseDecimal(colon + 1);
    return reading;
}

RestartSchedule ComputeRestartSchedule(const char* closeDay, const char* closeTime,
                                       const char* restartPeriod) {
    const ClockReading close = ParseClockReading(closeTime);
    const ClockReading period = ParseClockReading(restartPeriod);
    RestartSchedule schedule;
    CopyText(schedule.day, sizeof schedule.day, closeDay);

    // 64-bit sums: the parsed values may sit at the 32-bit limits. A sum is
    // divided term by term, each term split into whole units and a rest.
    int64_t minute = static_cast<int64_t>(close.minutes) + period.minutes;
    int32_t carriedHours = 0;
    if (minute > 59) {
        const Split split = SplitSum(close.minutes, period.minutes, 0, 60);
        carriedHours = split.whole;
        minute = split.rest;
    }
    int64_t hour = static_cast<int64_t>(close.hours) + period.hours + carriedHours;
    // Without a close day the hour stays as it is: no clock reaches 24 or more,
    // so no restart is made on a day that cannot be known.
    if (hour >= 24 && schedule.day[0] != '\0') {
        const Split split = SplitSum(close.hours, period.hours, carriedHours, 24);
        AdvanceDay(schedule.day, sizeof schedule.day, split.whole);
        hour = split.rest;
    }
    schedule.hour = Clamp32(hour);
    schedule.minute = Clamp32(minute);
    return schedule;
}
