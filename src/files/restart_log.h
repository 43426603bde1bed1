// The restart log: one time-stamped line per event, appended to restartlog.txt.
#pragma once

#include <cstddef>

#include "base/environment.h"

const size_t kLogLineCapacity = 1024;
const size_t kLogMessageMax = 1000;

// Formats "YYYY/MM/DD  hh:mm:ss <message>\r\n" into buffer; a message longer
// than kLogMessageMax is cut so the line still ends in CR LF. Returns the length.
size_t FormatLogLine(const LocalTime& time, const char* message, char* buffer,
                     size_t capacity);

// Appends one whole line; a log that cannot be opened, or whose append lock
// another program holds for longer than a moment, loses the line silently.
void WriteRestartLog(const char* message);
