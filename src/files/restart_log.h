// The restart log: one time-stamped line per event, appended to restartlog.txt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/environment.h"

const size_t kLogLineCapacity = 1024;
const size_t kLogMessageMax = 1000;

// "YYYY/MM/DD": the one form in which the program writes a date, in the log
// and in the data file.
const size_t kLogDateCapacity = 11;
void FormatLogDate(int32_t year, int32_t month, int32_t day, char (&out)[kLogDateCapacity]);

// Formats "YYYY/MM/DD  hh:mm:ss <message>\r\n" into buffer; a message longer
// than kLogMessageMax is cut so the line still ends in CR LF. Returns the length.
size_t FormatLogLine(const LocalTime& time, const char* message, char* buffer,
                     size_t capacity);

// Another instance holds the append lock for the length of one write; anyone
// holding it longer (a tool that locks the whole file) must not stop the
// supervision, so the wait is short and bounded, and the line is dropped after it.
const int kLockAttempts = 20;
const uint32_t kErrorLockViolation = 33;

enum class LockStep { AppendLocked, Retry, Drop, AppendUnlocked };

// After try number attempt (from 1) at the lock: locked, or the error it failed with.
LockStep NextLockStep(bool locked, uint32_t error, int attempt);

// Appends one whole line; a log that cannot be opened, or whose append lock
// another program holds for longer than a moment, loses the line silently.
// The program's own lines go through WriteRestartLog (log_messages.h).
void AppendRestartLogLine(const char* message);
