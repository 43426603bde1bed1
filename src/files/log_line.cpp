// Layout of one restart log line.
#include "files/restart_log.h"

#include <cstdio>

size_t FormatLogLine(const LocalTime& time, const char* message, char* buffer,
                     size_t capacity) {
    if (capacity == 0) return 0;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d  %02d:%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second);
    int length = std::snprintf(buffer, capacity, "%s %.*s\r\n", stamp,
                               static_cast<int>(kLogMessageMax), message);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    size_t written = static_cast<size_t>(length);
    return written < capacity ? written : capacity - 1;
}
