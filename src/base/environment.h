// What the logic needs of the process environment: the clock, pauses, the current directory.
#pragma once

#include <cstddef>
#include <cstdint>

// Broken-down local time; dayOfWeek 0 is Sunday.
struct LocalTime {
    int year, month, day;
    int hour, minute, second;
    int dayOfWeek;
};

LocalTime ReadLocalTime();

// The same moment on the absolute clock (UTC), in the same form; dayOfWeek
// is 0 and unused.
LocalTime ReadUniversalTime();

// A moment of the absolute clock as this machine's zone shows it locally, and
// a local time to the absolute clock, each to the minute as the platform
// converts it; false when it cannot. A local time that the clocks repeat or
// skip comes back as the platform chooses: callers that care decide for
// themselves (due_moment.h).
bool UniversalToLocal(const LocalTime& universal, LocalTime* local);
bool LocalToUniversal(const LocalTime& local, LocalTime* universal);

// Milliseconds since some fixed moment; wraps after 49 days, so only
// differences of two readings mean anything.
uint32_t ReadTickCountMs();

// Pauses the one thread for that long, still answering what is sent to the
// program (a session's end, another program's message) and painting its
// windows, so that it never looks frozen. Nothing posted is taken meanwhile:
// no tick, click or taskkill's close comes inside a pause (a close or a press
// that is sent is put off by the app until the step is over).
void PauseAnswering(uint32_t milliseconds);

// False when the directory does not fit in capacity (buffer then holds "").
bool ReadCurrentDirectory(char* buffer, size_t capacity);
