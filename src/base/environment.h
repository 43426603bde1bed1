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

// Milliseconds since some fixed moment; wraps after 49 days, so only
// differences of two readings mean anything.
uint32_t ReadTickCountMs();

// Blocks the one thread; no message is handled meanwhile.
void PauseMilliseconds(uint32_t milliseconds);

// False when the directory does not fit in capacity (buffer then holds "").
bool ReadCurrentDirectory(char* buffer, size_t capacity);
