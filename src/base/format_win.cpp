// The formatter over the system C library's _vsnprintf: the C++ headers would
// otherwise pull in a complete printf of their own, many times this program's
// size, for conversions it never uses.
#include <stdio.h>

#include "base/format.h"

bool FormatTextV(char* out, size_t capacity, const char* format, va_list args) {
    if (capacity == 0) return false;
    // _vsnprintf gives -1 for a cut text and leaves it unterminated, and
    // leaves a text of exactly capacity characters unterminated too.
    const int length = _vsnprintf(out, capacity, format, args);
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        out[capacity - 1] = '\0';
        return false;
    }
    return true;
}
