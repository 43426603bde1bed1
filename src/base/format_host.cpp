// The formatter over the host's C library (native builds and tests).
#include "base/format.h"

#include <cstdio>

bool FormatTextV(char* out, size_t capacity, const char* format, va_list args) {
    if (capacity == 0) return false;
    const int length = std::vsnprintf(out, capacity, format, args);
    if (length < 0) {
        out[0] = '\0';
        return false;
    }
    return static_cast<size_t>(length) < capacity;
}
