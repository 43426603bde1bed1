// Bounded copying: a plain copy needs no formatter.
#include "base/text.h"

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
