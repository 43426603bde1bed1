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

    // 64-bit sums: the parsed values may sit at the 32-bit limits. Only a
    // positive sum is divided, so plain division is floor division.
    int64_t minute = static_cast<int64_t>(close.minutes) + period.minutes;
    int64_t carriedHours = 0;
    if (minute > 59) {
        carriedHours = minute / 60;
        minute %= 60;
    }
    int64_t hour = static_cast<int64_t>(close.hours) + period.hours + carriedHours;
    // Without a close day the hour stays as it is: no clock reaches 24 or more,
    // so no restart is made on a day that cannot be known.
    if (hour >= 24 && schedule.day[0] != '\0') {
        AdvanceDay(schedule.day, sizeof schedule.day, static_cast<int32_t>(hour / 24));
        hour %= 24;
    }
    schedule.hour = Clamp32(hour);
    schedule.minute = Clamp32(minute);
    return schedule;
}
