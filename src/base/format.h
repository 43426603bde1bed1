// The program's one formatter: bounded printf-style text into a fixed buffer.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out, never past capacity, and always terminates a non-empty
// buffer, also when the text is cut. True when the whole text fitted.
// Only the plain conversions (%d, %02d, %s, %.*s) are meant for it: on
// Windows it runs over the system C library's formatter.
bool FormatText(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool FormatTextV(char* out, size_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
