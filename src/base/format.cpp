// The formatter's variadic face; FormatTextV comes from the platform's C library
// (format_win.cpp on Windows, format_host.cpp elsewhere).
#include "base/format.h"

bool FormatText(char* out, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool fitted = FormatTextV(out, capacity, format, args);
    va_end(args);
    return fitted;
}
