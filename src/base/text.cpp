// Bounded copying (a plain copy needs no formatter), ASCII case, day names.
#include "base/text.h"

#include <cstring>

namespace {
struct DayNames {
    const char* upper;
    const char* mixed;
};
const DayNames kDayNames[7] = {{"SUN", "Sun"}, {"MON", "Mon"}, {"TUE", "Tue"}, {"WED", "Wed"},
                               {"THU", "Thu"}, {"FRI", "Fri"}, {"SAT", "Sat"}};
}  // namespace

bool CopyText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return false;
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (i + 1 == capacity) {
            out[i] = '\0';
            return false;
        }
        out[i] = text[i];
    }
    out[i] = '\0';
    return true;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

const char* UpperDayName(int dayOfWeek) { return kDayNames[dayOfWeek].upper; }
const char* MixedDayName(int dayOfWeek) { return kDayNames[dayOfWeek].mixed; }

int DayOfUpperName(const char* name) {
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(name, kDayNames[i].upper) == 0) return i;
    return -1;
}
