// Layout of one restart log line.
#include "files/restart_log.h"

#include <cstring>

#include "base/format.h"

void FormatLogDate(int32_t year, int32_t month, int32_t day, char (&out)[kLogDateCapacity]) {
    FormatText(out, sizeof out, "%04d/%02d/%02d", static_cast<int>(year), static_cast<int>(month),
               static_cast<int>(day));
}

size_t FormatLogLine(const LocalTime& time, const char* message, char* buffer,
                     size_t capacity) {
    if (capacity == 0) return 0;
    buffer[0] = '\0';
    char date[kLogDateCapacity];
    FormatLogDate(time.year, time.month, time.day, date);
    char stamp[64];
    FormatText(stamp, sizeof stamp, "%s  %02d:%02d:%02d", date, time.hour, time.minute, time.second);
    // Room for the stamp, the blank, CR LF and the terminator comes first: a
    // long message is cut, never the line's end.
    const size_t frame = std::strlen(stamp) + 4;
    if (capacity < frame) return 0;
    size_t room = capacity - frame;
    if (room > kLogMessageMax) room = kLogMessageMax;
    FormatText(buffer, capacity, "%s %.*s\r\n", stamp, static_cast<int>(room), message);
    return std::strlen(buffer);
}
